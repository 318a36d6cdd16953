// The parameter file against the board model on the in-process simulator:
// a file of either version read from a board goes through JSON and back
// unchanged and is the same as that board; each version takes only its own
// keys.

#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/link/connection.h"
#include "model/parameters/parameter_file.h"
#include "model/parameters/parameter_operations.h"
#include "model/state/operator.h"
#include "sim/kr21_simulator.h"
#include "sim/simulated_link.h"
#include "tool_link/port_catalog.h"
#include "tool_link/wait_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace paramfile = model::paramfile;

// Each test starts from read_, one file taken from the simulated board in initTestCase, and
// changes only its own copy, so the rows cannot affect each other.
class TestParameterFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void throughJsonAndBack_data();
    void throughJsonAndBack();
    void eachVersionTakesItsOwnKeys_data();
    void eachVersionTakesItsOwnKeys();

private:
    // The simulated board that every link the port catalog opens talks to; read_ and the model's
    // state both come from it.
    sim::Kr21Simulator sim_;
    core::VirtualWaitService wait_;
    core::PortCatalog ports_;
    model::RecordingOperator op_;
    std::unique_ptr<model::BoardModel> model_;
    // Holds the file read from the board once; the tests copy it and set the copy's version.
    paramfile::File read_;
};

void TestParameterFile::initTestCase()
{
    // With system ports left out, the catalog offers only the special SIM entry added below, so
    // connectTo("SIM") goes through the simulator.
    ports_.setIncludeSystemPorts(false);
    // Each open of the SIM entry builds a new simulated link over sim_, timed by the wait service
    // wait_, and hands it back as a plain SerialLink that the model owns.
    ports_.addSpecialEntry(QStringLiteral("SIM"), [this](const QString &entry) {
        auto link = std::make_unique<sim::SimulatedLink>(sim_);
        link->setPortName(entry);
        link->setClock(&wait_);
        return std::unique_ptr<core::SerialLink>(std::move(link));
    });
    model_ = std::make_unique<model::BoardModel>(wait_, ports_, op_);
    model::BoardModel &m = *model_;
    bool read = false;
    QVERIFY(m.connection().connectTo(QStringLiteral("SIM")));
    // readAll runs through the model's runner, and its result is captured by reference; on failure
    // the operator's recorded messages become the failure text.
    m.runner().run([&] { read = m.parameters().readAll(); });
    QVERIFY2(read, qPrintable(op_.messages.join(QLatin1Char('\n'))));
    m.ammeterTimer().stop();
    // Builds the file from the freshly read model; it must carry the current format version and
    // the simulated board's id.
    read_ = paramfile::fromModel(m, QStringLiteral("KR21V1.04"), QDateTime::currentDateTimeUtc());
    QCOMPARE(read_.version, paramfile::kVersion);
    QCOMPARE(read_.boardId, QStringLiteral("100001"));
}

void TestParameterFile::throughJsonAndBack_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("calZeroKey"); // how the file names cal_zero
    // Version 2 keys fields by parameter name and version 1 by control name, so the field cal_zero
    // appears as Text_dsl in a version-1 file.
    QTest::newRow("version 2") << 2 << "cal_zero";
    QTest::newRow("version 1") << 1 << "Text_dsl";
}

void TestParameterFile::throughJsonAndBack()
{
    QFETCH(int, version);
    QFETCH(QString, calZeroKey);
    paramfile::File file = read_;
    file.version = version;
    const QByteArray json = paramfile::toJson(file);
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), version);
    const QJsonObject fields = root.value(QStringLiteral("fields")).toObject();
    QVERIFY(fields.contains(calZeroKey));
    // Checks that the JSON holds exactly as many keys as the file has fields: the conversion adds
    // none and drops none.
    QCOMPARE(fields.size(), file.fields.size());
    // Checks that every field of the parameter table that the file holds sits under the key that
    // keyInFile gives for this version.
    for (const core::params::Field &field : core::params::fields()) {
        if (file.fields.contains(QString::fromLatin1(field.name)))
            QVERIFY2(fields.contains(paramfile::keyInFile(field, version)), field.name);
    }

    QStringList problems;
    // parse returns an empty result on failure and lists the reasons in problems, which then
    // become the failure text.
    const auto parsed = paramfile::parse(json, &problems);
    QVERIFY2(parsed, qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(parsed->version, version);
    QCOMPARE(parsed->boardId, file.boardId);
    // The keys must survive the round trip, and so must each entry's text, label, item and bytes.
    QCOMPARE(parsed->fields.keys(), file.fields.keys());
    for (auto it = file.fields.cbegin(); it != file.fields.cend(); ++it) {
        const paramfile::Entry &e = parsed->fields.value(it.key());
        QCOMPARE(e.text, it->text);
        QCOMPARE(e.label, it->label);
        QCOMPARE(e.item, it->item);
        QCOMPARE(e.bytes, it->bytes);
    }
    // The same as the board it was read from.
    QCOMPARE(paramfile::diff(*parsed, *model_).size(), 0);
    // refuseOtherBoard returns nothing for the board's own id and a reason for any other id, such
    // as 200002.
    QVERIFY(paramfile::refuseOtherBoard(*parsed, QStringLiteral("100001")).isEmpty());
    QVERIFY(!paramfile::refuseOtherBoard(*parsed, QStringLiteral("200002")).isEmpty());
}

void TestParameterFile::eachVersionTakesItsOwnKeys_data()
{
    // Each row renames the filter entry's key. A key from the other version is reported as
    // unknown, together with the key this version expects. An unrecognised key is reported, and
    // filter is then also missing. A live value is not accepted as a key.
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("key");     // the filter's key is renamed to this
    QTest::addColumn<QString>("problem"); // one of the problems named
    // clang-format off
    QTest::newRow("version 2, a control name")
        << 2 << "Text_lvbo" << "参数文件中有未知的字段 Text_lvbo（版本 2 的参数文件用 filter 作键）。";
    QTest::newRow("version 1, a parameter name")
        << 1 << "filter" << "参数文件中有未知的字段 filter（版本 1 的参数文件用 Text_lvbo 作键）。";
    QTest::newRow("version 2, unknown") << 2 << "filters" << "参数文件中有未知的字段 filters。";
    // Uses the same rename as the row before; this row checks that parse also reports the filter
    // field as missing.
    QTest::newRow("version 2, missing") << 2 << "filters" << "参数文件缺少字段 滤波系数（filter）。";
    QTest::newRow("version 1, missing") << 1 << "filter" << "参数文件缺少字段 滤波系数（Text_lvbo）。";
    QTest::newRow("version 2, a live value") << 2 << "live_adc" << "参数文件中有未知的字段 live_adc。";
    // clang-format on
}

void TestParameterFile::eachVersionTakesItsOwnKeys()
{
    QFETCH(int, version);
    QFETCH(QString, key);
    QFETCH(QString, problem);
    paramfile::File file = read_;
    file.version = version;
    QJsonObject root = QJsonDocument::fromJson(paramfile::toJson(file)).object();
    QJsonObject fields = root.value(QStringLiteral("fields")).toObject();
    const QString filterKey = paramfile::keyInFile(*core::params::findByName(QStringLiteral("filter")), version);
    QVERIFY(fields.contains(filterKey));
    // Takes the filter entry out under its own key and puts the same value back under the row's
    // key, so only the name changes.
    fields.insert(key, fields.take(filterKey));
    root.insert(QStringLiteral("fields"), fields);

    QStringList problems;
    // The edited document must be refused, and the row's message must be among the problems
    // listed.
    QVERIFY(!paramfile::parse(QJsonDocument(root).toJson(), &problems));
    QVERIFY2(problems.contains(problem), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestParameterFile)
#include "tst_parameter_file.moc"
