// The production procedure file: the example is a working procedure whose
// template the simulated default board already holds; every fault of a
// file is named, all of them at once; a template from a parameter file
// brings only configuration. And the stations a procedure runs on: found by
// their ports' identities, each port once.

#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/link/connection.h"
#include "model/parameters/parameter_file.h"
#include "model/parameters/parameter_operations.h"
#include "model/production/procedure.h"
#include "model/production/stations.h"
#include "model/state/operator.h"
#include "sim/kr21_simulator.h"
#include "sim/simulated_link.h"
#include "tool_link/port_catalog.h"
#include "tool_link/wait_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using model::production::IdSource;
using model::production::Procedure;
using model::production::StepKind;
namespace paramfile = model::paramfile;

namespace {

QJsonObject example()
{
    return QJsonDocument::fromJson(model::production::exampleProcedure()).object();
}

// Compact serialisation gives the bytes the parser reads. The key-twice cases below edit the
// example's original text instead, because a QJsonObject keeps only one value per key and so
// cannot express a duplicate.
QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The example with one step replaced (or removed, with an empty object).
QByteArray withStep(const QString &kind, const QJsonObject &step)
{
    // Steps of other kinds are kept in their places and a matching step is swapped in where it
    // stood, so the order holds. If no step of that kind exists, nothing is added and the example
    // comes back unchanged. If several match, each one is replaced.
    QJsonObject root = example();
    QJsonArray steps;
    for (const QJsonValue &s : root.value(QStringLiteral("steps")).toArray()) {
        if (s.toObject().value(QStringLiteral("step")).toString() != kind)
            steps << s;
        else if (!step.isEmpty())
            steps << step;
    }
    root.insert(QStringLiteral("steps"), steps);
    return json(root);
}

// The example with its steps in this order (by key).
QByteArray withOrder(const QStringList &order)
{
    // Steps are copied in the order of the given keys, and any step not named is dropped. A key
    // named twice copies its step twice: {"identify", "as-found", "as-found"} yields three steps
    // with as-found repeated. A key the example lacks contributes nothing.
    QJsonObject root = example();
    QJsonArray steps;
    const QJsonArray all = root.value(QStringLiteral("steps")).toArray();
    for (const QString &key : order) {
        for (const QJsonValue &s : all) {
            if (s.toObject().value(QStringLiteral("step")).toString() == key)
                steps << s;
        }
    }
    root.insert(QStringLiteral("steps"), steps);
    return json(root);
}

// The kind is inserted after the keys are copied, so a "step" entry among the keys is overwritten
// by the kind.
QJsonObject step(const QString &kind, const QJsonObject &keys)
{
    QJsonObject o = keys;
    o.insert(QStringLiteral("step"), kind);
    return o;
}

} // namespace

// initTestCase reads the simulated default board once into board_. That snapshot is what the
// example's template and the template taken from a parameter file are checked against. The station
// cases need no board and use only lists built in place, a temporary settings file and the working
// folder.
class TestProcedure : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exampleWorks();
    void badFilesNameEveryProblem_data();
    void badFilesNameEveryProblem();
    void everyProblemAtOnce();
    void stepValuesAreTaken();
    void templateFromParameterFile();
    void onlyRegularFiles();
    void stationsResolve_data();
    void stationsResolve();
    void stationsFromSettings();
    void relativePortPathGoesOutAbsolute();

private:
    // Each link opened through the "SIM" catalog entry is built on sim_ and clocked by wait_, so
    // both must outlive the model that uses the link.
    sim::Kr21Simulator sim_;
    core::VirtualWaitService wait_;
    core::PortCatalog ports_;
    model::RecordingOperator op_;
    // Created in initTestCase, only after the "SIM" entry has been added to ports_.
    std::unique_ptr<model::BoardModel> model_;
    // The simulated default board as read all finds it.
    paramfile::File board_;
};

void TestProcedure::initTestCase()
{
    // System ports are left out of the catalog. The special entry makes a simulated link for the
    // entry name connected to and times it with the virtual wait service.
    ports_.setIncludeSystemPorts(false);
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
    // readAll runs through the model's runner, and its result is carried out through the captured
    // flag. On failure the operator's recorded messages explain why.
    m.runner().run([&] { read = m.parameters().readAll(); });
    QVERIFY2(read, qPrintable(op_.messages.join(QLatin1Char('\n'))));
    m.ammeterTimer().stop();
    // The snapshot is taken from the model after the read. Its field texts are the reference
    // values for every template comparison below.
    board_ = paramfile::fromModel(m, QStringLiteral("KR21V1.04"), QDateTime::currentDateTimeUtc());
}

void TestProcedure::exampleWorks()
{
    const QByteArray bytes = model::production::exampleProcedure();
    QStringList problems;
    // The temporary folder is the base the parser resolves relative paths against; the certificate
    // output folder below is checked against it.
    const std::optional<Procedure> p = model::production::parseProcedure(bytes, QDir::tempPath(), &problems);
    QVERIFY2(p, qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(problems.isEmpty());

    // Every step, once, in the order a board goes through them.
    const QList<StepKind> order{StepKind::Identify,      StepKind::AsFound,       StepKind::DacCalibration,
                                StepKind::ApplyTemplate, StepKind::Normalisation, StepKind::Linearisation,
                                StepKind::WriteAll,      StepKind::AsLeft,        StepKind::Certificate,
                                StepKind::Label};
    // The count and order are checked together, and each kind's key must map back to the same
    // kind, so key names and enum values stay paired.
    QCOMPARE(p->steps.size(), order.size());
    for (int i = 0; i < order.size(); ++i) {
        QCOMPARE(p->steps.at(i).kind, order.at(i));
        QCOMPARE(model::production::stepFromKey(model::production::stepKey(order.at(i))), order.at(i));
    }
    QVERIFY(!p->name.isEmpty());
    // The digest is the lowercase hex SHA-256 of the exact bytes parsed, so any change to the
    // example's text changes it.
    QCOMPARE(p->sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // These indices rely on the order checked above: 1 is as-found, 7 as-left, 8 certificate and 9
    // label.
    QCOMPARE(p->steps.at(1).plan.as, model::Verification::As::Found);
    QCOMPARE(p->steps.at(7).plan.as, model::Verification::As::Left);
    QCOMPARE(p->steps.at(7).plan.points, (QList<double>{0, 50, 100}));
    // The example's relative "certificates" folder comes out absolute, joined to the base folder
    // passed to the parser.
    QCOMPARE(p->steps.at(8).outputDir, QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("certificates")));
    QCOMPARE(p->steps.at(9).format, QStringLiteral("pdf"));

    // The template changes nothing on the simulated default board.
    const QMap<QString, QString> fields = p->steps.at(3).templateFields;
    QVERIFY(!fields.isEmpty());
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QVERIFY2(board_.fields.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(it.value(), board_.fields.value(it.key()).text);
    }
}

void TestProcedure::badFilesNameEveryProblem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("named");

    QJsonObject root = example();
    // A value of Undefined type removes the key. Any other value, null included, is inserted and
    // replaces the example's own.
    auto top = [&](const QString &key, const QJsonValue &value) {
        QJsonObject o = root;
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
        return json(o);
    };

    // Both truncated JSON and a top-level array are reported under the word "JSON".
    QTest::newRow("not JSON") << QByteArray("{\"format\": ") << QStringLiteral("JSON");
    QTest::newRow("not an object") << QByteArray("[1]") << QStringLiteral("JSON");
    QTest::newRow("other format") << top(QStringLiteral("format"), QStringLiteral("vm8kp-parameters"))
                                  << QStringLiteral("vm8kp-procedure");
    QTest::newRow("later version") << top(QStringLiteral("version"), 2) << QStringLiteral("版本 2");
    // The version must be a JSON number. The string "1" is refused even though it reads as 1, and
    // the message quotes it as written.
    QTest::newRow("version as text") << top(QStringLiteral("version"), QStringLiteral("1"))
                                     << QStringLiteral("版本 \"1\"");
    QTest::newRow("unknown top key") << top(QStringLiteral("station"), QStringLiteral("A1"))
                                     << QStringLiteral("\"station\"");
    QTest::newRow("no name") << top(QStringLiteral("name"), QJsonValue()) << QStringLiteral("\"name\"");
    QTest::newRow("no steps") << top(QStringLiteral("steps"), QJsonArray()) << QStringLiteral("\"steps\"");
    // This edits the example's text. It works only while that text contains exactly this
    // substring; otherwise the bytes stay valid and the parse succeeds, failing the case.
    QTest::newRow("key twice at the top") << QByteArray(model::production::exampleProcedure())
                                                 .replace("\"version\": 1,", "\"version\": 1, \"version\": 1,")
                                          << QStringLiteral("\"version\"");
    // The path is zero-based: steps[2] is the dac-calibration step, third in the example's order.
    QTest::newRow("key twice in a step")
        << QByteArray(model::production::exampleProcedure()).replace("\"low\": 4,", "\"low\": 4, \"low\": 5,")
        << QStringLiteral("\"steps[2].low\"");
    QTest::newRow("unknown step") << withStep(QStringLiteral("write-all"), step(QStringLiteral("save"), {}))
                                  << QStringLiteral("\"save\"");
    // The second element is a bare string. The fragment names the step's position counted from
    // one, here 2.
    QTest::newRow("step not an object") << top(
        QStringLiteral("steps"), QJsonArray{step(QStringLiteral("identify"), {}), QStringLiteral("write-all")})
                                        << QStringLiteral("第 2 步");
    QTest::newRow("unknown key in a step")
        << withStep(QStringLiteral("write-all"), step(QStringLiteral("write-all"), {{QStringLiteral("verify"), true}}))
        << QStringLiteral("\"verify\"");
    // withOrder copies the same as-found step twice, so the only fault is the repetition.
    QTest::newRow("step twice") << withOrder(
        {QStringLiteral("identify"), QStringLiteral("as-found"), QStringLiteral("as-found")})
                                << QStringLiteral("只能出现一次");

    // Order.
    QTest::newRow("no identify") << withOrder({QStringLiteral("as-found"), QStringLiteral("as-left")})
                                 << QStringLiteral("\"identify\"");
    // Here identify exists but comes second; the fault is its position, not its absence.
    QTest::newRow("identify not first") << withOrder({QStringLiteral("as-found"), QStringLiteral("identify")})
                                        << QStringLiteral("第一步");
    // A step that changes the board before as-found is named, since as-found must see the board as
    // it came.
    QTest::newRow("as-found after a change")
        << withOrder({QStringLiteral("identify"), QStringLiteral("dac-calibration"), QStringLiteral("as-found")})
        << QStringLiteral("\"dac-calibration\"");
    // Linearisation collects values that no write-all follows, so the missing write-all is named.
    QTest::newRow("collects never saved")
        << withOrder({QStringLiteral("identify"), QStringLiteral("linearisation"), QStringLiteral("as-left")})
        << QStringLiteral("\"write-all\"");
    // Write-all before the template is faulted by naming the template step that comes too late.
    QTest::newRow("write-all before the template")
        << withOrder({QStringLiteral("identify"), QStringLiteral("write-all"), QStringLiteral("apply-template")})
        << QStringLiteral("\"apply-template\"");
    QTest::newRow("as-left before write-all")
        << withOrder({QStringLiteral("identify"), QStringLiteral("as-left"), QStringLiteral("write-all")})
        << QStringLiteral("\"as-left\"");
    // Normalisation placed after the linearisation points is faulted, with the message naming the
    // normalised value involved.
    QTest::newRow("normalisation after the points")
        << withOrder({QStringLiteral("identify"), QStringLiteral("linearisation"), QStringLiteral("normalisation"),
                      QStringLiteral("write-all")})
        << QStringLiteral("归一化值");
    QTest::newRow("label before as-left")
        << withOrder({QStringLiteral("identify"), QStringLiteral("label"), QStringLiteral("as-left")})
        << QStringLiteral("\"label\"");

    // Identify.
    const QString identify = QStringLiteral("identify");
    // withStep swaps the identify step in place, so it stays first and only its keys are at fault.
    auto id = [&](const QJsonObject &keys) { return withStep(identify, step(identify, keys)); };
    QTest::newRow("unknown ID source") << id({{QStringLiteral("source"), QStringLiteral("keyboard")}})
                                       << QStringLiteral("\"keyboard\"");
    QTest::newRow("range without last") << id(
        {{QStringLiteral("source"), QStringLiteral("range")}, {QStringLiteral("first"), 1000}})
                                        << QStringLiteral("\"last\"");
    QTest::newRow("range backwards") << id({{QStringLiteral("source"), QStringLiteral("range")},
                                            {QStringLiteral("first"), 2000},
                                            {QStringLiteral("last"), 1000}})
                                     << QStringLiteral("2000");
    // 2147483648 is one above the largest 32-bit signed integer, and the message quotes that
    // bound, 2147483647.
    QTest::newRow("range beyond the ID field") << id({{QStringLiteral("source"), QStringLiteral("range")},
                                                      {QStringLiteral("first"), 1},
                                                      {QStringLiteral("last"), 2147483648.0}})
                                               << QStringLiteral("2147483647");
    // A range bound with a fraction, here 1.5, is refused even though the other bound is whole.
    QTest::newRow("range not whole") << id({{QStringLiteral("source"), QStringLiteral("range")},
                                            {QStringLiteral("first"), 1.5},
                                            {QStringLiteral("last"), 10}})
                                     << QStringLiteral("整数");
    // Range bounds are allowed only with the range source; given with source "board", "first" is
    // named.
    QTest::newRow("range bounds for the board")
        << id({{QStringLiteral("source"), QStringLiteral("board")}, {QStringLiteral("first"), 1}})
        << QStringLiteral("\"first\"");

    // Verification.
    const QString asLeft = QStringLiteral("as-left");
    auto left = [&](const QJsonObject &keys) { return withStep(asLeft, step(asLeft, keys)); };
    // Points are percentages. 101 and -1 are refused, while 0 and 100 pass, as the example's own
    // as-left points {0, 50, 100} show.
    QTest::newRow("point above 100") << left({{QStringLiteral("points"), QJsonArray{0, 50, 101}}})
                                     << QStringLiteral("101");
    QTest::newRow("point below 0") << left({{QStringLiteral("points"), QJsonArray{-1, 50}}}) << QStringLiteral("-1");
    QTest::newRow("point as text") << left({{QStringLiteral("points"), QJsonArray{0, QStringLiteral("50")}}})
                                   << QStringLiteral("\"50\"");
    QTest::newRow("no points") << left({{QStringLiteral("points"), QJsonArray{}}}) << QStringLiteral("\"points\"");
    // A tolerance must be a number above zero: 0, -0.1 and the text "0.1" are each refused by key.
    QTest::newRow("tolerance 0") << left({{QStringLiteral("valueTolerance"), 0}})
                                 << QStringLiteral("\"valueTolerance\"");
    QTest::newRow("tolerance negative") << left({{QStringLiteral("currentTolerance"), -0.1}})
                                        << QStringLiteral("\"currentTolerance\"");
    QTest::newRow("tolerance as text") << left({{QStringLiteral("valueTolerance"), QStringLiteral("0.1")}})
                                       << QStringLiteral("\"valueTolerance\"");
    // Only symmetric tolerances are accepted here. This fault names the key, whereas unknown
    // decision rules and orders name the value.
    QTest::newRow("asymmetric tolerance") << left({{QStringLiteral("toleranceKind"), QStringLiteral("asymmetric")}})
                                          << QStringLiteral("\"toleranceKind\"");
    QTest::newRow("unknown decision rule")
        << left({{QStringLiteral("decisionRule"), QStringLiteral("strict")}}) << QStringLiteral("\"strict\"");
    QTest::newRow("unknown order") << left({{QStringLiteral("order"), QStringLiteral("down")}})
                                   << QStringLiteral("\"down\"");

    // DAC targets.
    const QString dac = QStringLiteral("dac-calibration");
    // Low above high is faulted by the message's name for the low current, not by the JSON key
    // "low".
    QTest::newRow("DAC low above high") << withStep(
        dac, step(dac, {{QStringLiteral("low"), 20}, {QStringLiteral("high"), 4}}))
                                        << QStringLiteral("电流L");
    // A high target of 40 lies outside what the DAC field can take, even though low is left at the
    // example's value.
    QTest::newRow("DAC beyond its field")
        << withStep(dac, step(dac, {{QStringLiteral("high"), 40}})) << QStringLiteral("电流H");

    // Linearisation and stability.
    const QString lin = QStringLiteral("linearisation");
    // Six, zero and one point are refused. The point_count case below sets five and is faulted
    // only for point_count, so 2 to 5 points pass.
    QTest::newRow("six points") << withStep(lin, step(lin, {{QStringLiteral("points"), 6}}))
                                << QStringLiteral("\"points\"");
    QTest::newRow("no point") << withStep(lin, step(lin, {{QStringLiteral("points"), 0}}))
                              << QStringLiteral("\"points\"");
    // The board needs two points at least.
    QTest::newRow("one point") << withStep(lin, step(lin, {{QStringLiteral("points"), 1}}))
                               << QStringLiteral("\"points\"");
    // A stability window of 1 or 601 readings is refused; 4 and 10 are accepted elsewhere in these
    // files.
    QTest::newRow("one reading") << withStep(
        lin, step(lin, {{QStringLiteral("stability"), QJsonObject{{QStringLiteral("readings"), 1}}}}))
                                 << QStringLiteral("\"readings\"");
    QTest::newRow("601 readings") << withStep(
        lin, step(lin, {{QStringLiteral("stability"), QJsonObject{{QStringLiteral("readings"), 601}}}}))
                                  << QStringLiteral("\"readings\"");
    QTest::newRow("band 0") << withStep(
        lin, step(lin, {{QStringLiteral("stability"), QJsonObject{{QStringLiteral("bandPercent"), 0}}}}))
                            << QStringLiteral("\"bandPercent\"");
    QTest::newRow("unknown stability key")
        << withStep(lin, step(lin, {{QStringLiteral("stability"), QJsonObject{{QStringLiteral("window"), 6}}}}))
        << QStringLiteral("\"window\"");

    // Template.
    const QString tpl = QStringLiteral("apply-template");
    auto fields = [&](const QJsonObject &f) { return withStep(tpl, step(tpl, {{QStringLiteral("fields"), f}})); };
    // Templates may not carry what the procedure itself produces or settles. That covers the
    // identified ID, DAC codes, collected values, normalisation collects, and what write-all
    // zeroes or leaves. Each one is named.
    QTest::newRow("template with the board's ID")
        << fields({{QStringLiteral("board_id"), QStringLiteral("5")}}) << QStringLiteral("board_id");
    QTest::newRow("template with a DAC code")
        << fields({{QStringLiteral("dac_code_low"), QStringLiteral("5000")}}) << QStringLiteral("dac_code_low");
    QTest::newRow("template with a collected value")
        << fields({{QStringLiteral("collected_2"), QStringLiteral("50000")}}) << QStringLiteral("collected_2");
    QTest::newRow("template with a normalisation collect")
        << fields({{QStringLiteral("norm_collected_full"), QStringLiteral("1")}})
        << QStringLiteral("norm_collected_full");
    QTest::newRow("template with what write all zeroes")
        << fields({{QStringLiteral("offset"), QStringLiteral("1")}}) << QStringLiteral("offset");
    QTest::newRow("template with what write all leaves")
        << fields({{QStringLiteral("output_mode"), QStringLiteral("1")}}) << QStringLiteral("output_mode");
    QTest::newRow("template with an unknown field")
        << fields({{QStringLiteral("colour"), QStringLiteral("1")}}) << QStringLiteral("colour");
    // 256 is one above the largest byte.
    QTest::newRow("template byte too large")
        << fields({{QStringLiteral("filter"), QStringLiteral("256")}}) << QStringLiteral("256");
    // A list field refuses a code that has no item, and the other list field refuses an index that
    // has no item.
    QTest::newRow("template list code without item")
        << fields({{QStringLiteral("adc_gain"), QStringLiteral("99")}}) << QStringLiteral("99");
    QTest::newRow("template list index without item")
        << fields({{QStringLiteral("product_type"), QStringLiteral("9")}}) << QStringLiteral("9");
    // The value has a letter among its digits, so it is not a number.
    QTest::newRow("template number not a number")
        << fields({{QStringLiteral("cal_full"), QStringLiteral("1O0")}}) << QStringLiteral("1O0");
    {
        // The board's number of points (index 2: three) against a linearisation of five.
        QJsonObject root = example();
        QJsonArray steps = root.value(QStringLiteral("steps")).toArray();
        for (int i = 0; i < steps.size(); ++i) {
            QJsonObject o = steps.at(i).toObject();
            if (o.value(QStringLiteral("step")) == tpl)
                o.insert(QStringLiteral("fields"), QJsonObject{{QStringLiteral("point_count"), QStringLiteral("2")}});
            else if (o.value(QStringLiteral("step")) == lin)
                o.insert(QStringLiteral("points"), 5);
            // JSON objects and arrays are values, so each edited step is written back and the
            // array is re-inserted into root.
            steps.replace(i, o);
        }
        root.insert(QStringLiteral("steps"), steps);
        QTest::newRow("template's points against the linearisation's") << json(root) << QStringLiteral("point_count");
    }
    // An empty fields object is refused, naming "fields".
    QTest::newRow("template empty") << fields({}) << QStringLiteral("\"fields\"");
    // Fields and file together are refused, naming "file".
    QTest::newRow("template fields and file") << withStep(
        tpl, step(tpl, {{QStringLiteral("fields"), QJsonObject{{QStringLiteral("filter"), QStringLiteral("10")}}},
                        {QStringLiteral("file"), QStringLiteral("t.json")}}))
                                              << QStringLiteral("\"file\"");
    // The missing file is named as written and is looked for relative to the base folder passed to
    // the parser.
    QTest::newRow("template file missing")
        << withStep(tpl, step(tpl, {{QStringLiteral("file"), QStringLiteral("no-such-template.json")}}))
        << QStringLiteral("no-such-template.json");

    // Documents.
    const QString label = QStringLiteral("label");
    QTest::newRow("label format") << withStep(label, step(label, {{QStringLiteral("format"), QStringLiteral("svg")}}))
                                  << QStringLiteral("\"svg\"");
    QTest::newRow("empty output") << withStep(label, step(label, {{QStringLiteral("output"), QString()}}))
                                  << QStringLiteral("\"output\"");
}

void TestProcedure::badFilesNameEveryProblem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, named);
    // A fresh, empty temporary folder is the base, so no relative template file can exist there by
    // accident.
    QTemporaryDir dir;
    QStringList problems;
    QVERIFY(!model::production::parseProcedure(bytes, dir.path(), &problems));
    QVERIFY(!problems.isEmpty());
    // Only a fragment match is needed on all problems joined. On failure the full list is printed.
    QVERIFY2(problems.join(QLatin1Char('\n')).contains(named), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestProcedure::everyProblemAtOnce()
{
    // Three faults in three places: each named, none hiding another.
    QJsonObject root = example();
    // Three faults are placed in three places: an unknown top-level key, an as-found point at 150,
    // and board_id in the template.
    root.insert(QStringLiteral("colour"), QStringLiteral("red"));
    QJsonArray steps = root.value(QStringLiteral("steps")).toArray();
    QJsonObject asFound = steps.at(1).toObject();
    asFound.insert(QStringLiteral("points"), QJsonArray{0, 150});
    steps.replace(1, asFound);
    QJsonObject tpl = steps.at(3).toObject();
    tpl.insert(QStringLiteral("fields"), QJsonObject{{QStringLiteral("board_id"), QStringLiteral("7")}});
    steps.replace(3, tpl);
    root.insert(QStringLiteral("steps"), steps);

    QStringList problems;
    QVERIFY(!model::production::parseProcedure(json(root), QString(), &problems));
    // Exactly three problems are expected. The parser keeps going after each fault and adds no
    // follow-on problems.
    QCOMPARE(problems.size(), 3);
    // Top-level problems come first, then step problems in step order. Each step problem carries
    // its position counted from one and its key: index 1 gives 2 (as-found), index 3 gives 4
    // (apply-template).
    QVERIFY(problems.at(0).contains(QStringLiteral("colour")));
    QVERIFY(problems.at(1).contains(QStringLiteral("第 2 步（as-found）")));
    QVERIFY(problems.at(2).contains(QStringLiteral("第 4 步（apply-template）")));
}

void TestProcedure::stepValuesAreTaken()
{
    QJsonObject root = example();
    // A minimal procedure of five steps, without as-found, template, certificate or label, shows
    // those steps are optional.
    root.insert(
        QStringLiteral("steps"),
        QJsonArray{
            step(QStringLiteral("identify"), {{QStringLiteral("source"), QStringLiteral("range")},
                                              {QStringLiteral("first"), 200000},
                                              {QStringLiteral("last"), 200099}}),
            step(QStringLiteral("dac-calibration"), {{QStringLiteral("low"), 3.9}, {QStringLiteral("high"), 20.5}}),
            step(QStringLiteral("linearisation"),
                 {{QStringLiteral("points"), 2},
                  {QStringLiteral("stability"), QJsonObject{{QStringLiteral("readings"), 10},
                                                            {QStringLiteral("bandPercent"), 0.05},
                                                            {QStringLiteral("timeoutS"), 60}}}}),
            step(QStringLiteral("write-all"), {}),
            step(QStringLiteral("as-left"), {{QStringLiteral("points"), QJsonArray{10, 90}},
                                             {QStringLiteral("valueTolerance"), 0.25},
                                             {QStringLiteral("currentTolerance"), 0.02},
                                             {QStringLiteral("toleranceKind"), QStringLiteral("absolute")},
                                             {QStringLiteral("decisionRule"), QStringLiteral("guard-band")},
                                             {QStringLiteral("order"), QStringLiteral("up-down")}})});
    QStringList problems;
    const std::optional<Procedure> p = model::production::parseProcedure(json(root), QString(), &problems);
    QVERIFY2(p, qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(!p->has(StepKind::AsFound));
    QVERIFY(p->has(StepKind::AsLeft));

    const auto &id = p->steps.at(0);
    QCOMPARE(id.idSource, IdSource::Range);
    QCOMPARE(id.idFirst, 200000);
    QCOMPARE(id.idLast, 200099);
    // Indices follow this five-step list, so the DAC step is at 1 and as-left at 4.
    QCOMPARE(p->steps.at(1).dacLow, 3.9);
    QCOMPARE(p->steps.at(1).dacHigh, 20.5);
    const auto &lin = p->steps.at(2);
    QCOMPARE(lin.points, 2);
    // "readings" becomes the stability window, and "timeoutS" becomes the settle timeout kept on
    // the step itself.
    QCOMPARE(lin.stability.window, 10);
    QCOMPARE(lin.stability.bandPercent, 0.05);
    QCOMPARE(lin.settleTimeoutS, 60);
    const auto &plan = p->steps.at(4).plan;
    QCOMPARE(plan.points, (QList<double>{10, 90}));
    // An absolute tolerance kind with a single value yields a symmetric spec of that size for both
    // value and current.
    QCOMPARE(plan.valueSpec(), model::verify::Tolerance::symmetric(model::verify::Tolerance::Kind::Absolute, 0.25));
    QCOMPARE(plan.currentSpec(), model::verify::Tolerance::symmetric(model::verify::Tolerance::Kind::Absolute, 0.02));
    QCOMPARE(plan.decisionRule, model::verify::DecisionRule::GuardBand);
    QCOMPARE(plan.procedure, model::verify::Procedure::UpDown);
}

void TestProcedure::templateFromParameterFile()
{
    // A parameter file read from a board, beside the procedure: the
    // template takes its configuration and leaves the board's own values.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The procedure sits in a subfolder. That way "../template.json" resolves against the
    // procedure file's own folder, which is the temporary folder.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("line")));
    paramfile::File read = board_;
    // The filter is set to 12 so the template's value can be seen to come from the file rather
    // than from the board.
    read.fields[QStringLiteral("filter")].text = QStringLiteral("12");
    {
        QFile f(dir.filePath(QStringLiteral("template.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(paramfile::toJson(read));
    }
    const QString path = dir.filePath(QStringLiteral("line/procedure.json"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(withStep(
            QStringLiteral("apply-template"),
            step(QStringLiteral("apply-template"), {{QStringLiteral("file"), QStringLiteral("../template.json")}})));
    }
    QStringList problems;
    const std::optional<Procedure> p = model::production::readProcedure(path, &problems);
    QVERIFY2(p, qPrintable(problems.join(QLatin1Char('\n'))));
    const auto &step = p->steps.at(3);
    QCOMPARE(step.kind, StepKind::ApplyTemplate);
    // The step keeps the path as written, while its fields come from the file.
    QCOMPARE(step.templateFile, QStringLiteral("../template.json"));
    QCOMPARE(step.templateFields.value(QStringLiteral("filter")), QStringLiteral("12"));
    QCOMPARE(step.templateFields.value(QStringLiteral("cal_full")),
             board_.fields.value(QStringLiteral("cal_full")).text);
    // The board's own values are dropped from the template: ID, DAC codes, collected and
    // normalisation values, and what write-all zeroes or leaves.
    for (const char *own : {"board_id", "dac_code_low", "dac_code_high", "collected_1", "norm_collected_zero", "offset",
                            "zeroing", "output_mode"})
        QVERIFY2(!step.templateFields.contains(QLatin1String(own)), own);

    // A file that is no parameter file is named with its problem.
    {
        QFile f(dir.filePath(QStringLiteral("template.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file now claims parameter version 2. Reading the procedure fails and names the
        // template by the path written in the procedure.
        f.write("{\"format\": \"vm8kp-parameters\", \"version\": 2}");
    }
    QVERIFY(!model::production::readProcedure(path, &problems));
    QVERIFY2(problems.join(QLatin1Char('\n')).contains(QStringLiteral("../template.json")),
             qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestProcedure::onlyRegularFiles()
{
    QTemporaryDir dir;
    QStringList problems;
    // A folder, a missing file and an oversized file are each refused. The reused list holds
    // exactly one problem after each call, so each call leaves only its own problem.
    QVERIFY(!model::production::readProcedure(dir.path(), &problems));
    QCOMPARE(problems.size(), 1);
    QVERIFY(!model::production::readProcedure(dir.filePath(QStringLiteral("none.json")), &problems));
    QCOMPARE(problems.size(), 1);
    QFile big(dir.filePath(QStringLiteral("big.json")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // A 2 MiB file of zero bytes is refused for its size before any parse could matter.
    QVERIFY(big.resize(2 * 1024 * 1024));
    big.close();
    QVERIFY(!model::production::readProcedure(big.fileName(), &problems));
    QCOMPARE(problems.size(), 1);
}

void TestProcedure::stationsResolve_data()
{
    QTest::addColumn<QStringList>("given");
    // "name=port identity" per station, or the problems' fragments.
    QTest::addColumn<QStringList>("stations");
    QTest::addColumn<QStringList>("problems");

    const QString usb0 = QStringLiteral("/dev/ttyUSB0");
    const QString usb1 = QStringLiteral("/dev/ttyUSB1");
    // A1's remembered port is USB0, but its identity BBB is now on USB1. The identity wins, so A1
    // gets USB1.
    QTest::newRow("a station on the port its tool is on now")
        << QStringList{QStringLiteral("A1")} << QStringList{QStringLiteral("A1=/dev/ttyUSB1 usb:0403:6001:BBB")}
        << QStringList{};
    // Giving the port USB1 finds the configured station whose identity is there and takes its
    // name, A1.
    QTest::newRow("its port takes the station's name")
        << QStringList{usb1} << QStringList{QStringLiteral("A1=/dev/ttyUSB1 usb:0403:6001:BBB")} << QStringList{};
    // USB0 is the remembered port of A1 and A3, but neither identity is on it now. It becomes a
    // station named after its own path.
    QTest::newRow("a port of no station")
        << QStringList{usb0} << QStringList{QStringLiteral("/dev/ttyUSB0=/dev/ttyUSB0 usb:0403:6001:AAA")}
        << QStringList{};
    // P1 has no identity and is found by its path. Its empty identity is why the expected text
    // ends in a space.
    QTest::newRow("a station by its port path")
        << QStringList{QStringLiteral("P1")} << QStringList{QStringLiteral("P1=/dev/ttyS0 ")} << QStringList{};
    QTest::newRow("several") << QStringList{QStringLiteral("A1"), usb0, QStringLiteral("/dev/ttyS0")}
                             << QStringList{QStringLiteral("A1=/dev/ttyUSB1 usb:0403:6001:BBB"),
                                            QStringLiteral("/dev/ttyUSB0=/dev/ttyUSB0 usb:0403:6001:AAA"),
                                            QStringLiteral("P1=/dev/ttyS0 ")}
                             << QStringList{};

    QTest::newRow("not connected") << QStringList{QStringLiteral("A2")} << QStringList{}
                                   << QStringList{QStringLiteral("A2（usb:0403:6001:CCC）未连接")};
    // A3's identity DDD is absent. Its remembered port USB0 exists but carries another identity,
    // so it is not used.
    QTest::newRow("the old port of an unplugged tool is not it")
        << QStringList{QStringLiteral("A3")} << QStringList{} << QStringList{QStringLiteral("A3（usb:0403:6001:DDD）")};
    QTest::newRow("a station twice") << QStringList{QStringLiteral("A1"), QStringLiteral("A1")} << QStringList{}
                                     << QStringList{QStringLiteral("A1 给出了不止一次")};
    // A1 resolves to USB1, so giving USB1 as well would put two stations on one port.
    QTest::newRow("a station and its port")
        << QStringList{QStringLiteral("A1"), usb1} << QStringList{} << QStringList{QStringLiteral("同一个端口")};
    QTest::newRow("neither station nor port")
        << QStringList{QStringLiteral("Z9")} << QStringList{} << QStringList{QStringLiteral("Z9 既不是")};
    QTest::newRow("a station without port")
        << QStringList{QStringLiteral("X")} << QStringList{} << QStringList{QStringLiteral("X 在设置中既没有")};
    // Two configured stations share the name D, so the name alone cannot pick one; the message
    // gives the count, 2.
    QTest::newRow("one name, two stations")
        << QStringList{QStringLiteral("D")} << QStringList{} << QStringList{QStringLiteral("2 个名为 D")};
    QTest::newRow("none") << QStringList{} << QStringList{} << QStringList{QStringLiteral("没有给出工作站")};
    // A1 resolves. A2 and Z9 each give one problem, in the order given, and nothing is returned.
    QTest::newRow("every problem") << QStringList{QStringLiteral("A2"), QStringLiteral("A1"), QStringLiteral("Z9")}
                                   << QStringList{} << QStringList{QStringLiteral("A2"), QStringLiteral("Z9")};
}

void TestProcedure::stationsResolve()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, stations);
    QFETCH(QStringList, problems);
    using model::production::ConfiguredStation;
    const QList<ConfiguredStation> configured{
        {QStringLiteral("A1"), QStringLiteral("usb:0403:6001:BBB"), QStringLiteral("/dev/ttyUSB0")},
        {QStringLiteral("A2"), QStringLiteral("usb:0403:6001:CCC"), QString()},
        {QStringLiteral("A3"), QStringLiteral("usb:0403:6001:DDD"), QStringLiteral("/dev/ttyUSB0")},
        {QStringLiteral("P1"), QString(), QStringLiteral("/dev/ttyS0")},
        {QStringLiteral("X"), QString(), QString()},
        {QStringLiteral("D"), QStringLiteral("usb:1:2:3"), QString()},
        {QStringLiteral("D"), QStringLiteral("usb:1:2:4"), QString()},
    };
    const QList<core::portid::Port> ports{
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("usb:0403:6001:AAA"), QString()},
        {QStringLiteral("/dev/ttyUSB1"), QStringLiteral("usb:0403:6001:BBB"), QString()},
        {QStringLiteral("/dev/ttyS0"), QString(), QString()},
    };
    QStringList found;
    const auto specs = model::production::resolveStations(given, configured, ports, &found);
    // With no expected problems, the specs must resolve, and their name, port and identity must
    // match in order. Otherwise nothing resolves, and each problem must contain its fragment in
    // the same order.
    if (problems.isEmpty()) {
        QVERIFY2(specs, qPrintable(found.join(QLatin1Char('\n'))));
        QStringList got;
        for (const auto &s : *specs)
            got << QStringLiteral("%1=%2 %3").arg(s.name, s.port, s.portIdentity);
        QCOMPARE(got, stations);
        return;
    }
    QVERIFY(!specs);
    QCOMPARE(found.size(), problems.size());
    for (int i = 0; i < problems.size(); ++i)
        QVERIFY2(found.at(i).contains(problems.at(i)), qPrintable(found.join(QLatin1Char('\n'))));
}

// A port given relative to the working folder ("line/A1", a simulator's
// link) reaches the serial port as an absolute path: a name without a
// leading slash would be taken for one under /dev.
void TestProcedure::relativePortPathGoesOutAbsolute()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("line")));
    // The port is an ordinary file created under the temporary folder.
    QFile tty(dir.filePath(QStringLiteral("line/A1")));
    QVERIFY(tty.open(QIODevice::WriteOnly));
    tty.close();
    const QString before = QDir::currentPath();
    // The working folder is restored right after resolving, before any check, so a failing check
    // cannot leave it changed for later cases.
    QVERIFY(QDir::setCurrent(dir.path()));
    const QList<core::portid::Port> ports{{QStringLiteral("line/A1"), QString(), QString()}};
    QStringList found;
    const auto specs = model::production::resolveStations({QStringLiteral("line/A1")}, {}, ports, &found);
    QDir::setCurrent(before);
    QVERIFY2(specs, qPrintable(found.join(QLatin1Char('\n'))));
    QCOMPARE(specs->first().name, QStringLiteral("line/A1"));
    // The relative entry keeps its text as the name, but its port is made absolute against the
    // working folder at resolution time.
    QCOMPARE(specs->first().port, QFileInfo(dir.filePath(QStringLiteral("line/A1"))).absoluteFilePath());
}

void TestProcedure::stationsFromSettings()
{
    // Stored and read back; a station on a path the system does not list
    // (a pseudo-terminal of the simulator) is found while the path exists.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An ordinary file stands at a path the system's port list does not include.
    const QString pty = dir.filePath(QStringLiteral("pts-7"));
    QVERIFY(QFile(pty).open(QIODevice::WriteOnly));
    // An INI file in the temporary folder keeps these stations out of the user's settings.
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QList<model::production::ConfiguredStation> stored{
        {QStringLiteral("B1"), QString(), pty},
        {QStringLiteral("B2"), QStringLiteral("usb:0403:6001:NOT-HERE"), QString()},
    };
    // Stations are stored and read back in order, with name, port and identity each preserved.
    model::production::storeStations(settings, stored);
    const auto read = model::production::configuredStations(settings);
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.at(0).name, QStringLiteral("B1"));
    QCOMPARE(read.at(0).port, pty);
    QCOMPARE(read.at(1).identity, QStringLiteral("usb:0403:6001:NOT-HERE"));

    QStringList problems;
    // This overload takes the stations from the settings; B1 is found by its stored path alone.
    const auto specs = model::production::resolveStations({QStringLiteral("B1")}, settings, &problems);
    QVERIFY2(specs, qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(specs->size(), 1);
    QCOMPARE(specs->first().name, QStringLiteral("B1"));
    QCOMPARE(specs->first().port, pty);
    // B2's identity is not connected, so adding it makes the whole resolution fail with one
    // problem that names B2.
    QVERIFY(!model::production::resolveStations({QStringLiteral("B1"), QStringLiteral("B2")}, settings, &problems));
    QCOMPARE(problems.size(), 1);
    QVERIFY(problems.first().contains(QStringLiteral("B2")));
    // Once the file is gone, B1's path no longer exists and B1 no longer resolves.
    QFile::remove(pty);
    QVERIFY(!model::production::resolveStations({QStringLiteral("B1")}, settings, &problems));
}

// The slots run in declaration order without a GUI application, so initTestCase has read the board
// before any case uses board_.
QTEST_GUILESS_MAIN(TestProcedure)
#include "tst_procedure.moc"
