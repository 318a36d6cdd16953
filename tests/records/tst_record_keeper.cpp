// The calibration record as the window writes it, on the in-process
// simulator with the bench's database in a temporary folder: what each
// operation leaves in the database the moment it ends (and its plan before
// it starts), a board that changes, the look before write all, restoring the
// as-found values, and a store that cannot keep the evidence.

#include "support/app_fixture.h"

#include "model/parameters/parameter_operations.h"
#include "records/audit.h"
#include "records/record_keeper.h"
#include "records/record_store.h"
#include "records/users.h"
#include "ui/records/window_records.h"
#include "ui/records/write_all_preview.h"
#include "ui_transmitter_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSysInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using records::Record;

namespace {

const QString kVerified = QStringLiteral("写入并校验完毕。");
const QString kOperator = QStringLiteral("王五");

// The kinds of a record's events, without the write-ahead ones
// ("operation-started" and the points as they are measured), which the
// write-ahead tests check on their own.
QStringList kinds(const Record &record)
{
    QStringList list;
    for (const records::Event &e : record.events) {
        if (e.kind != QLatin1String(records::kind::OperationStarted)
            && e.kind != QLatin1String(records::kind::VerificationPoint)
            && e.kind != QLatin1String(records::kind::DacReading))
            list << e.kind;
    }
    return list;
}

// The n-th event that kinds() lists.
const records::Event &nth(const Record &record, int n)
{
    for (const records::Event &e : record.events) {
        if (e.kind != QLatin1String(records::kind::OperationStarted)
            && e.kind != QLatin1String(records::kind::VerificationPoint)
            && e.kind != QLatin1String(records::kind::DacReading) && n-- == 0)
            return e;
    }
    static const records::Event none;
    return none;
}

// Every kind, in order.
QStringList allKinds(const Record &record)
{
    QStringList list;
    for (const records::Event &e : record.events)
        list << e.kind;
    return list;
}

const records::Event *lastOf(const Record &record, const QString &kind)
{
    for (auto it = record.events.crbegin(); it != record.events.crend(); ++it) {
        if (it->kind == kind)
            return &*it;
    }
    return nullptr;
}

QString field(const records::Event *event, const char *key)
{
    return event ? event->data.value(QStringLiteral("fields")).toObject().value(QString::fromLatin1(key)).toString()
                 : QString();
}

} // namespace

class TestRecordKeeper : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void calibrationLeavesOneRecordAsItHappens();
    void anotherBoardAndANewConnectionEndTheRecord();
    void operationsBeforeTheFirstReadAllJoinItsRecord();
    void verificationRunsAreKeptAsTheyCome();
    void boardChangesNeedANamedOperator();
    void usersSignInBeforeBoardChanges();
    void identificationKeysTheRecord();
    void previewListsExactlyTheChanges();
    void previewDialogShowsTheChanges();
    void restoreWritesTheAsFoundValuesBack();
    void correctionNamesTheCorrectedRecord();
    void refusedServerAddressRefusesBoardChangingWork();
    void planIsStoredBeforeTheFirstWrite();
    void unwritableDatabaseRefusesBoardChangingWork();
    void unreachableServerQueuesOnTheBench();

private:
    void start(const records::StoreConfig &config);
    // Every record in the database, oldest first, read as another program would.
    QList<Record> stored() const;
    Ui::TransmitterPage &ui() { return *fx_->ctx().transmitterUi; }
    ui::WindowRecords &windowRecords() { return fx_->window().records(); }
    void connectAndRead();
    void setFlash(int address, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> dir_;
    QString dbPath_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<records::RecordStore> store_;
    std::unique_ptr<AppFixture> fx_;

    int operatorAsked_ = 0;
    QList<model::ParameterOperations::PendingChanges> previews_;
    ui::WriteAllPreview::Answer answer_;
};

void TestRecordKeeper::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    dbPath_ = dir_->filePath(QStringLiteral("records.sqlite"));
    settings_ = std::make_unique<QSettings>(dir_->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    records::StoreConfig config;
    config.localPath = dbPath_;
    start(config);
}

void TestRecordKeeper::start(const records::StoreConfig &config)
{
    fx_.reset();
    store_ = std::make_unique<records::RecordStore>(config);
    fx_ = std::make_unique<AppFixture>(AppFixture::Options{store_.get(), settings_.get()});
    operatorAsked_ = 0;
    previews_.clear();
    answer_ = {true, false};
    windowRecords().askOperatorName = [this] {
        ++operatorAsked_;
        return kOperator;
    };
    windowRecords().confirmWriteAll = [this](const model::ParameterOperations::PendingChanges &pending) {
        previews_ << pending;
        return answer_;
    };
}

void TestRecordKeeper::cleanup()
{
    fx_.reset();
    store_.reset();
    settings_.reset();
    dir_.reset();
}

QList<Record> TestRecordKeeper::stored() const
{
    records::StoreConfig config;
    config.localPath = dbPath_;
    records::RecordStore reader(config);
    const records::Page page = reader.list({}, 0, 100);
    QList<Record> all;
    for (auto it = page.rows.crbegin(); it != page.rows.crend(); ++it) {
        if (auto record = reader.record(it->uuid))
            all << *record;
    }
    return all;
}

void TestRecordKeeper::connectAndRead()
{
    QVERIFY(fx_->connectThroughButtons());
    ui().Command_read_all->click();
    QCOMPARE(fx_->lastStatus(), QStringLiteral("数据读取更新完毕。"));
}

void TestRecordKeeper::setFlash(int address, const QByteArray &bytes)
{
    QByteArray flash = fx_->sim().board().flashImage();
    flash.replace(address, bytes.size(), bytes);
    QVERIFY(fx_->sim().board().loadFlash(flash));
}

// Read all, DAC calibration, a collected point and write all: one record,
// in the database as soon as each button's operation has ended, with the
// board's image as found and as left.
void TestRecordKeeper::calibrationLeavesOneRecordAsItHappens()
{
    QVERIFY(fx_->connectThroughButtons());
    QCOMPARE(stored().size(), 0);

    ui().Command_read_all->click();
    QCOMPARE(operatorAsked_, 1);
    QCOMPARE(settings_->value(QStringLiteral("records/operator")).toString(), kOperator);
    QList<Record> all = stored();
    QCOMPARE(all.size(), 1);
    const records::RecordHeader &h = all[0].header;
    QCOMPARE(h.boardId, QStringLiteral("100001"));
    QCOMPARE(h.boardId, ui().Text_id->text());
    QCOMPARE(h.productType, ui().ComboBox_type->currentText());
    QCOMPARE(h.toolVersion, QStringLiteral("KR21V1.04"));
    QCOMPARE(h.operatorName, kOperator);
    QCOMPARE(h.hostName, QSysInfo::machineHostName());
    QVERIFY(!h.programVersion.isEmpty());
    QCOMPARE(kinds(all[0]), QStringList{"as-found-image"});
    const QString gainFound = ui().Text_gain->text();
    const records::Event *found = &nth(all[0], 0);
    QCOMPARE(field(found, "gain"), gainFound);
    QCOMPARE(found->data.value(QStringLiteral("image")).toString().size(), 2 * 0x98);
    QCOMPARE(found->data.value(QStringLiteral("port")).toString(), QStringLiteral("SIM"));

    ui().Command_dac_jz->click();
    all = stored();
    QCOMPARE(kinds(all[0]), (QStringList{"as-found-image", "dac-calibration"}));
    const QJsonObject dac = nth(all[0], 1).data;
    QVERIFY(dac.value(QStringLiteral("ok")).toBool());
    QVERIFY(!dac.value(QStringLiteral("reading1")).toString().isEmpty());
    QVERIFY(!dac.value(QStringLiteral("bslBefore")).toString().isEmpty());
    QCOMPARE(dac.value(QStringLiteral("bslAfter")).toString(), ui().Text_ADACL->text());

    ui().Command_jz_en->click();
    ui().Command_cj_0->click();
    all = stored();
    QCOMPARE(kinds(all[0]), (QStringList{"as-found-image", "dac-calibration", "collect"}));
    const QJsonObject collect = nth(all[0], 2).data;
    QCOMPARE(collect.value(QStringLiteral("point")).toInt(), 1);
    QCOMPARE(collect.value(QStringLiteral("standard")).toString(), ui().Text_ds_0->text());
    QCOMPARE(collect.value(QStringLiteral("collected")).toString(), ui().Text_cj_0->text());

    ui().Text_gain->setText(QStringLiteral("1.2500"));
    ui().Command_write_all->click();
    QCOMPARE(fx_->lastStatus(), kVerified);
    all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(kinds(all[0]),
             (QStringList{"as-found-image", "dac-calibration", "collect", "write-all", "as-left-image"}));
    const records::Event *write = lastOf(all[0], QStringLiteral("write-all"));
    QVERIFY(write->data.value(QStringLiteral("ok")).toBool());
    QVERIFY(write->data.value(QStringLiteral("verified")).toBool());
    QCOMPARE(field(write, "gain"), QStringLiteral("1.2500"));
    const records::Event *left = lastOf(all[0], QStringLiteral("as-left-image"));
    QCOMPARE(field(left, "gain"), QStringLiteral("1.2500"));
    QCOMPARE(field(&nth(all[0], 0), "gain"), gainFound);
    for (int i = 0; i < all[0].events.size(); ++i)
        QCOMPARE(all[0].events[i].seq, i + 1);

    // The same board read again: its record goes on, nobody is asked again.
    ui().Command_read_all->click();
    QCOMPARE(operatorAsked_, 1);
    all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(kinds(all[0]).last(), QStringLiteral("read-all"));

    // Closing the window ends the record; everything before it is kept.
    fx_.reset();
    all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(kinds(all[0]), (QStringList{"as-found-image", "dac-calibration", "collect", "write-all", "as-left-image",
                                         "read-all", "ended"}));
    QCOMPARE(all[0].events.last().data.value(QStringLiteral("reason")).toString(),
             QString::fromLatin1(records::ending::ProgramEnd));
}

// A read all that finds another board ID ends the record and begins the
// next; connecting again ends it too. The operator is asked once, and a
// window on the same settings does not ask again.
void TestRecordKeeper::anotherBoardAndANewConnectionEndTheRecord()
{
    QVERIFY(!ui().Command_restore->isEnabled());
    connectAndRead();
    QVERIFY(ui().Command_restore->isEnabled());

    setFlash(0x8E, QByteArray::fromHex("000186A2")); // ID 100002
    ui().Command_read_all->click();
    QList<Record> all = stored();
    QCOMPARE(all.size(), 2);
    QCOMPARE(kinds(all[0]), (QStringList{"as-found-image", "ended"}));
    const QJsonObject ended = all[0].events.last().data;
    QCOMPARE(ended.value(QStringLiteral("reason")).toString(), QString::fromLatin1(records::ending::AnotherBoard));
    QCOMPARE(ended.value(QStringLiteral("nextBoardId")).toString(), QStringLiteral("100002"));
    QCOMPARE(all[1].header.boardId, QStringLiteral("100002"));
    QCOMPARE(kinds(all[1]), QStringList{"as-found-image"});
    QCOMPARE(windowRecords().keeper().asFoundFields().value(QStringLiteral("board_id")).toString(),
             QStringLiteral("100002"));
    QVERIFY(ui().Command_restore->isEnabled());
    QCOMPARE(operatorAsked_, 1);

    QVERIFY(fx_->connectThroughButtons());
    all = stored();
    QCOMPARE(kinds(all[1]), (QStringList{"as-found-image", "ended"}));
    QCOMPARE(all[1].events.last().data.value(QStringLiteral("reason")).toString(),
             QString::fromLatin1(records::ending::NewConnection));
    QVERIFY(!ui().Command_restore->isEnabled());

    records::StoreConfig config;
    config.localPath = dbPath_;
    start(config);
    connectAndRead();
    QCOMPARE(operatorAsked_, 0);
    all = stored();
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[2].header.operatorName, kOperator);
}

// A DAC calibration before the board was read still belongs to it: the
// calibration asks the board its ID first, which begins the record, and
// the read all after it joins the same record.
void TestRecordKeeper::operationsBeforeTheFirstReadAllJoinItsRecord()
{
    QVERIFY(fx_->connectThroughButtons());
    ui().Text_dbsl->setText(QStringLiteral("4.000"));
    ui().Text_dbsh->setText(QStringLiteral("20.000"));
    ui().Command_dac_jz->click();
    QList<Record> all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all[0].header.boardId, QStringLiteral("100001"));

    ui().Command_read_all->click();
    all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(kinds(all[0]), (QStringList{"dac-calibration", "as-found-image"}));
    QVERIFY(nth(all[0], 1).data.value(QStringLiteral("afterChanges")).toBool());
    QVERIFY(nth(all[0], 0).at <= nth(all[0], 1).at);
}

// A verification run's note goes into the record unchanged, and gives the
// record its verdict.
void TestRecordKeeper::verificationRunsAreKeptAsTheyCome()
{
    connectAndRead();
    const QJsonObject run{{QStringLiteral("as"), QStringLiteral("left")},
                          {QStringLiteral("passed"), true},
                          {QStringLiteral("tolerance"), 0.1},
                          {QStringLiteral("points"), QJsonArray{QJsonObject{{QStringLiteral("percent"), 50},
                                                                            {QStringLiteral("measured"), 12.001},
                                                                            {QStringLiteral("passed"), true}}}}};
    emit fx_->window().model().journal(QString::fromLatin1(records::kind::Verification), run);
    const QList<Record> all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(kinds(all[0]), (QStringList{"as-found-image", "verification"}));
    QCOMPARE(nth(all[0], 1).data, run);
    QCOMPARE(all[0].verdict, records::Verdict::Pass);
}

// Once the bench has users, the operator is the user who signs in with a
// password: asked as the window starts; a wrong password is refused and
// asked again, a cancel starts nothing; the free-text name is never asked.
void TestRecordKeeper::usersSignInBeforeBoardChanges()
{
    records::Users::setMinimalCostForTests(true);
    {
        records::Users users(dbPath_);
        QString error;
        QVERIFY2(users.add(QStringLiteral("alice"), records::Role::Operator, "pw", QStringLiteral("alice"), &error),
                 qPrintable(error));
    }
    records::StoreConfig config;
    config.localPath = dbPath_;
    start(config);
    using Answer = std::optional<std::pair<QString, QByteArray>>;
    QList<Answer> answers{std::nullopt, std::nullopt, std::make_pair(QStringLiteral("alice"), QByteArray("wrong")),
                          std::nullopt, std::make_pair(QStringLiteral("alice"), QByteArray("pw"))};
    QStringList problems;
    windowRecords().askSignIn = [&](const QString &problem) -> Answer {
        problems << problem;
        return answers.isEmpty() ? Answer() : answers.takeFirst();
    };
    QTRY_COMPARE_WITH_TIMEOUT(problems.size(), 1, 10000); // as the window starts: cancelled
    connectAndRead();                                     // reading: asked, cancelled
    QCOMPARE(problems.size(), 2);

    fx_->clearTrace();
    ui().Command_dac_jz->click();
    QCOMPARE(fx_->requests(), QStringList());
    QCOMPARE(fx_->lastStatus(), QStringLiteral("未登录，操作未开始，板卡未改变。"));
    QCOMPARE(problems.size(), 4);
    QVERIFY(!problems.at(3).isEmpty()); // the wrong password was refused visibly

    ui().Command_yjcs_en->click();
    QVERIFY(!fx_->requests().isEmpty());
    QCOMPARE(windowRecords().signedInUser(), QStringLiteral("alice"));
    QCOMPARE(windowRecords().keeper().operatorName(), QStringLiteral("alice"));
    QCOMPARE(operatorAsked_, 0);
}

// Reading may go on without a name; an operation that changes the board
// does not start without one, and a name with control characters is
// refused and asked again.
void TestRecordKeeper::boardChangesNeedANamedOperator()
{
    QStringList answers{QString(), QString(), QStringLiteral("王\x01五"), QString(), kOperator};
    QStringList asked;
    windowRecords().askOperatorName = [&] {
        asked << QString();
        return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    connectAndRead();
    QCOMPARE(asked.size(), 1);

    for (int attempt = 0; attempt < 2; ++attempt) {
        fx_->clearTrace();
        fx_->messages.clear();
        ui().Command_dac_jz->click();
        QCOMPARE(fx_->requests(), QStringList());
        QCOMPARE(fx_->lastStatus(), QStringLiteral("未输入操作员姓名，操作未开始，板卡未改变。"));
    }
    // The second attempt was refused a name with a control character first.
    QCOMPARE(fx_->messages.size(), 1);
    QVERIFY(fx_->messages.at(0).contains(QStringLiteral("控制字符")));
    QCOMPARE(settings_->value(QStringLiteral("records/operator")).toString(), QString());

    ui().Command_yjcs_en->click();
    QVERIFY(!fx_->requests().isEmpty());
    QCOMPARE(settings_->value(QStringLiteral("records/operator")).toString(), kOperator);
    QCOMPARE(asked.size(), 5);

    // The name given is a change of the bench's configuration, in its audit
    // trail: the refused ones are not.
    const QList<records::AuditEntry> trail = records::auditTrail(*store_, QDateTime(), QDateTime());
    QCOMPARE(trail.size(), 1);
    QCOMPARE(trail[0].setting, QStringLiteral("records/operator"));
    QCOMPARE(trail[0].oldValue, QString());
    QCOMPARE(trail[0].newValue, kOperator);
    QCOMPARE(trail[0].operatorName, kOperator);
}

// The board identified before an operation relies on it keys the record
// from then on (no read all needed); another board ends it and begins the
// next.
void TestRecordKeeper::identificationKeysTheRecord()
{
    QVERIFY(fx_->connectThroughButtons());
    model::BoardModel &m = fx_->window().model();
    auto identified = [&m](const char *id, const char *previous) {
        m.note(QStringLiteral("board-identified"), {{QStringLiteral("boardId"), QLatin1String(id)},
                                                    {QStringLiteral("productType"), QStringLiteral("压力类型")},
                                                    {QStringLiteral("previousBoardId"), QLatin1String(previous)},
                                                    {QStringLiteral("changed"), *previous != '\0'}});
    };
    identified("7", "");
    m.note(QStringLiteral("verification"), {{QStringLiteral("as"), QStringLiteral("check")},
                                            {QStringLiteral("completed"), true},
                                            {QStringLiteral("passed"), true}});
    identified("7", "7");
    identified("8", "7");
    windowRecords().end();

    QList<Record> all = stored();
    QCOMPARE(all.size(), 2);
    // Begun within the same moment: in the order of their boards.
    std::sort(all.begin(), all.end(),
              [](const Record &a, const Record &b) { return a.header.boardId < b.header.boardId; });
    QCOMPARE(all[0].header.boardId, QStringLiteral("7"));
    QCOMPARE(all[0].header.productType, QStringLiteral("压力类型"));
    QCOMPARE(kinds(all[0]), (QStringList{"verification", "ended"}));
    QCOMPARE(nth(all[0], 1).data.value(QStringLiteral("reason")).toString(), QStringLiteral("another-board"));
    QCOMPARE(all[1].header.boardId, QStringLiteral("8"));
    QCOMPARE(kinds(all[1]), QStringList{"ended"});
}

// Write all shows exactly the fields it changes, with the board's and the
// new texts; cancelling sends nothing; "不再提示" is kept in the settings.
void TestRecordKeeper::previewListsExactlyTheChanges()
{
    // Connected again, the board is asked its ID first; the same board is
    // compared with what was read from it, and nothing is written unasked.
    connectAndRead();
    QVERIFY(fx_->connectThroughButtons());
    ui().Text_gain->setText(QStringLiteral("1.5000"));
    answer_ = {false, false};
    fx_->clearTrace();
    ui().Command_write_all->click();
    QCOMPARE(previews_.size(), 1);
    QVERIFY(previews_[0].known);
    QCOMPARE(previews_[0].changes.size(), 1);
    QCOMPARE(fx_->requests().filter(QStringLiteral("OWIWA=")).filter(QStringLiteral("OWIWA=240N=")),
             fx_->requests().filter(QStringLiteral("OWIWA=")));
    previews_.clear();
    answer_ = {true, false};

    ui().Command_read_all->click();
    QCOMPARE(fx_->lastStatus(), QStringLiteral("数据读取更新完毕。"));
    const QString gain = ui().Text_gain->text();
    const QString pga = ui().ComboBox_pga->currentText();

    // Nothing changes: said so, and written all the same.
    ui().Command_write_all->click();
    QCOMPARE(previews_.size(), 1);
    QVERIFY(previews_[0].known);
    QVERIFY(previews_[0].changes.isEmpty());
    QCOMPARE(fx_->lastStatus(), kVerified);

    ui().Text_gain->setText(QStringLiteral("1.5000"));
    ui().ComboBox_pga->setCurrentIndex(ui().ComboBox_pga->currentIndex() == 2 ? 3 : 2);
    const QString newPga = ui().ComboBox_pga->currentText();
    // A text that means the same value is no change.
    ui().Text_dsl->setText(ui().Text_dsl->text() + QStringLiteral("0"));

    answer_ = {false, false};
    fx_->clearTrace();
    ui().Command_write_all->click();
    QCOMPARE(previews_.size(), 2);
    QStringList keys;
    for (const auto &c : previews_[1].changes)
        keys << c.key;
    QCOMPARE(keys, (QStringList{"gain", "adc_gain"}));
    QCOMPARE(previews_[1].changes[0].board, gain);
    QCOMPARE(previews_[1].changes[0].written, QStringLiteral("1.5000"));
    QCOMPARE(previews_[1].changes[1].board, pga);
    QCOMPARE(previews_[1].changes[1].written, newPga);
    QCOMPARE(fx_->requests(), QStringList());
    QCOMPARE(fx_->lastStatus(), QStringLiteral("全部写入保存已取消，板卡未改变。"));

    answer_ = {true, true};
    ui().Command_write_all->click();
    QCOMPARE(previews_.size(), 3);
    QCOMPARE(fx_->lastStatus(), kVerified);
    QCOMPARE(settings_->value(QStringLiteral("safety/confirmWriteAll")).toBool(), false);

    // Written: the board now holds these, and the question is off.
    QVERIFY(fx_->window().model().parameters().pendingChanges().changes.isEmpty());
    ui().Text_gain->setText(QStringLiteral("1.7500"));
    ui().Command_write_all->click();
    QCOMPARE(previews_.size(), 3);
    QCOMPARE(fx_->lastStatus(), kVerified);
}

void TestRecordKeeper::previewDialogShowsTheChanges()
{
    model::ParameterOperations::PendingChanges pending;
    {
        ui::WriteAllPreview unread(pending);
        QVERIFY(!unread.table());
        QVERIFY(unread.heading()->text().contains(QStringLiteral("尚未读取")));
    }
    pending.known = true;
    {
        ui::WriteAllPreview nothing(pending);
        QVERIFY(!nothing.table());
        QVERIFY(nothing.heading()->text().contains(QStringLiteral("不会改变")));
        QCOMPARE(nothing.dontAskAgain()->text(), QStringLiteral("不再提示"));
    }
    pending.changes = {
        {QStringLiteral("gain"), QStringLiteral("增益系数"), QStringLiteral("1.0000"), QStringLiteral("1.5000")},
        {QStringLiteral("adc_gain"), QStringLiteral("放大倍数"), QStringLiteral("64"), QStringLiteral("128")}};
    ui::WriteAllPreview dialog(pending);
    QTableWidget *table = dialog.table();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const auto &c = pending.changes[row];
        QCOMPARE(table->item(row, 0)->text(), c.label);
        QCOMPARE(table->item(row, 1)->text(), c.board);
        QCOMPARE(table->item(row, 2)->text(), c.written);
    }
    QVERIFY(dialog.heading()->text().contains(QStringLiteral("2")));
}

// "恢复校准前参数" puts back what the first read all found, with the look
// and the read-back; declined, the form gets its texts back and nothing is
// sent.
void TestRecordKeeper::restoreWritesTheAsFoundValuesBack()
{
    connectAndRead();
    const QByteArray flashFound = fx_->sim().board().flashImage();
    const QString gain = ui().Text_gain->text();
    const QString pga = ui().ComboBox_pga->currentText();
    ui().Text_gain->setText(QStringLiteral("1.5000"));
    ui().ComboBox_pga->setCurrentIndex(ui().ComboBox_pga->currentIndex() == 2 ? 3 : 2);
    const QString newPga = ui().ComboBox_pga->currentText();
    ui().Command_write_all->click();
    QCOMPARE(fx_->lastStatus(), kVerified);
    QVERIFY(fx_->sim().board().flashImage() != flashFound);
    QVERIFY(ui().Command_restore->isEnabled());

    answer_ = {false, false};
    ui().Text_gain->setText(QStringLiteral("2.0000"));
    fx_->clearTrace();
    ui().Command_restore->click();
    QCOMPARE(fx_->requests(), QStringList());
    QCOMPARE(ui().Text_gain->text(), QStringLiteral("2.0000"));
    QCOMPARE(ui().ComboBox_pga->currentText(), newPga);
    QCOMPARE(fx_->lastStatus(), QStringLiteral("恢复校准前参数已取消，板卡未改变。"));

    answer_ = {true, false};
    previews_.clear();
    ui().Text_gain->setText(QStringLiteral("1.5000"));
    ui().Command_restore->click();
    QCOMPARE(previews_.size(), 1);
    QCOMPARE(previews_[0].changes.size(), 2);
    QCOMPARE(previews_[0].changes[0].key, QStringLiteral("gain"));
    QCOMPARE(previews_[0].changes[0].board, QStringLiteral("1.5000"));
    QCOMPARE(previews_[0].changes[0].written, gain);
    QCOMPARE(previews_[0].changes[1].board, newPga);
    QCOMPARE(previews_[0].changes[1].written, pga);
    QCOMPARE(fx_->lastStatus(), kVerified);
    QCOMPARE(ui().Text_gain->text(), gain);
    QCOMPARE(ui().ComboBox_pga->currentText(), pga);
    // The gain (0x71..0x74) and the amplification code (0x08) are on the
    // board's flash as they were found.
    const QByteArray flash = fx_->sim().board().flashImage();
    QCOMPARE(flash.mid(0x71, 4), flashFound.mid(0x71, 4));
    QCOMPARE(flash.at(0x08), flashFound.at(0x08));

    const QList<Record> all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(kinds(all[0]),
             (QStringList{"as-found-image", "write-all", "as-left-image", "write-all", "as-left-image"}));
    QVERIFY(!nth(all[0], 1).data.contains(QStringLiteral("restoresAsFound")));
    QVERIFY(nth(all[0], 3).data.value(QStringLiteral("restoresAsFound")).toBool());
    QCOMPARE(field(&nth(all[0], 4), "gain"), gain);
}

void TestRecordKeeper::correctionNamesTheCorrectedRecord()
{
    connectAndRead();
    fx_->window().records().end();
    QList<Record> all = stored();
    QCOMPARE(all.size(), 1);
    const QString corrected = all[0].uuid;

    records::Event note;
    note.kind = QStringLiteral("note");
    note.data = {{QStringLiteral("text"), QStringLiteral("标准源读数记错")}};
    QString error;
    records::RecordKeeper &keeper = windowRecords().keeper();
    const QString uuid = keeper.correct(corrected, QStringLiteral("wrong standard"), {note}, &error);
    QVERIFY2(!uuid.isEmpty(), qPrintable(error));
    QVERIFY(keeper.correct(QStringLiteral("0b5a0e2c-0000-4000-8000-000000000000"), QStringLiteral("typo"), {}, &error)
                .isEmpty());
    QVERIFY(!error.isEmpty());

    all = stored();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[0].events.size(), 2); // untouched: as-found image, ended
    QCOMPARE(all[1].uuid, uuid);
    QCOMPARE(all[1].header.correctsRecord, corrected);
    QCOMPARE(all[1].header.boardId, all[0].header.boardId);
    QCOMPARE(kinds(all[1]), (QStringList{"correction", "note", "ended"}));
    records::StoreConfig config;
    config.localPath = dbPath_;
    records::RecordStore reader(config);
    const records::Page page = reader.list({}, 0, 10);
    const auto old = std::find_if(page.rows.cbegin(), page.rows.cend(),
                                  [&](const records::Summary &s) { return s.uuid == corrected; });
    QVERIFY(old != page.rows.cend());
    QCOMPARE(old->correctedBy, uuid);
}

// A server address with a password is refused with the store's reason in the
// status line; reading goes on, work that changes the board is refused: its
// record could not reach the server.
void TestRecordKeeper::refusedServerAddressRefusesBoardChangingWork()
{
    records::StoreConfig config;
    config.localPath = dbPath_;
    config.serverUrl = QStringLiteral("postgresql://op:secret@db.example/records");
    start(config);
    QCoreApplication::processEvents();
    const QString status = fx_->window().statusPanel()->text();
    QVERIFY2(status.startsWith(QStringLiteral("校准记录：")) && status.contains(QStringLiteral("password")),
             qPrintable(status));
    QVERIFY(!status.contains(QStringLiteral("secret")));

    // Reading works; writing is refused where the operator looks, and
    // nothing is written to the board.
    connectAndRead();
    int writes = 0;
    fx_->sim().setRequestHook([&writes](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.keyword == QLatin1String("OWIW"))
            ++writes;
        return std::nullopt;
    });
    fx_->messages.clear();
    ui().Command_write_all->click();
    ui().Command_dac_jz->click();
    fx_->sim().setRequestHook({});
    QCOMPARE(writes, 0);
    QCOMPARE(fx_->messages.size(), 2);
    for (const QString &message : std::as_const(fx_->messages)) {
        QVERIFY2(message.contains(QStringLiteral("password")) && !message.contains(QStringLiteral("secret")),
                 qPrintable(message));
    }
    // The record says the write all was refused, and why.
    const QList<Record> all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(kinds(all[0]), (QStringList{"as-found-image", "write-all"}));
    QCOMPARE(nth(all[0], 1).data.value(QStringLiteral("ok")).toBool(), false);
    QVERIFY(nth(all[0], 1).data.value(QStringLiteral("failure")).toString().contains(QStringLiteral("password")));
}

// The plan of a write all is in the database before the first byte of it
// reaches the board: a program killed at that moment leaves it.
void TestRecordKeeper::planIsStoredBeforeTheFirstWrite()
{
    connectAndRead();
    std::optional<QStringList> atFirstWrite;
    QJsonObject plan;
    fx_->sim().setRequestHook([&](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.keyword == QLatin1String("OWIW") && !atFirstWrite) {
            const QList<Record> all = stored();
            atFirstWrite = all.isEmpty() ? QStringList() : allKinds(all.constLast());
            if (!all.isEmpty()) {
                for (const records::Event &e : all.constLast().events) {
                    if (e.kind == QLatin1String(records::kind::OperationStarted))
                        plan = e.data;
                }
            }
        }
        return std::nullopt;
    });
    ui().Command_write_all->click();
    fx_->sim().setRequestHook({});
    QCOMPARE(fx_->lastStatus(), kVerified);
    QVERIFY(atFirstWrite);
    QCOMPARE(*atFirstWrite, (QStringList{"as-found-image", "operation-started"}));
    QCOMPARE(plan.value(QStringLiteral("operation")).toString(), QStringLiteral("write-all"));
    QVERIFY(!plan.value(QStringLiteral("fields")).toObject().isEmpty());
}

// The bench's database cannot even be made: reading still works (its
// items wait in memory, counted in the status bar), but work that changes
// the board is refused with the cause until the database can be written.
void TestRecordKeeper::unwritableDatabaseRefusesBoardChangingWork()
{
    const QString blocker = dir_->filePath(QStringLiteral("blocked"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    dbPath_ = blocker + QStringLiteral("/records.sqlite");
    records::StoreConfig config;
    config.localPath = dbPath_;
    start(config);

    connectAndRead();
    fx_->messages.clear();
    ui().Command_dac_jz->click();
    ui().Command_write_all->click();
    QCOMPARE(fx_->messages.size(), 2);
    for (const QString &message : std::as_const(fx_->messages))
        QVERIFY2(message.contains(QStringLiteral("could not be created")), qPrintable(message));
    QVERIFY(std::any_of(fx_->statusTexts.cbegin(), fx_->statusTexts.cend(),
                        [](const QString &s) { return s.startsWith(QStringLiteral("校准记录：")); }));
    const int waiting = store_->unsaved();
    // Header, as-found image, the refused write all; and the operator's name,
    // given as the record began, as a change of the configuration (header,
    // the change, its end).
    QCOMPARE(waiting, 3 + 3);
    QLabel *queue = fx_->window().records().queuePanel();
    QVERIFY(queue->isVisibleTo(&fx_->window()));
    QVERIFY(queue->text().endsWith(QString::number(waiting)));

    QVERIFY(QFile::remove(blocker));
    QVERIFY(QDir().mkpath(blocker));
    store_->retryNow();
    QCOMPARE(store_->unsaved(), 0);
    QVERIFY(!queue->isVisibleTo(&fx_->window()));
    ui().Command_write_all->click();
    QCOMPARE(fx_->lastStatus(), kVerified);
    const QList<Record> all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(kinds(all[0]), (QStringList{"as-found-image", "write-all", "write-all", "as-left-image"}));
    QCOMPARE(nth(all[0], 1).data.value(QStringLiteral("ok")).toBool(), false);
    QCOMPARE(nth(all[0], 2).data.value(QStringLiteral("ok")).toBool(), true);
}

// Nothing listens where the server should be: the records are on the bench
// at once, and the status bar counts what waits to be sent.
void TestRecordKeeper::unreachableServerQueuesOnTheBench()
{
    records::StoreConfig config;
    config.localPath = dbPath_;
    config.serverUrl = QStringLiteral("postgresql://op@127.0.0.1:1/records");
    start(config);
    QVERIFY(store_->usesServer());

    connectAndRead();
    ui().Command_write_all->click();
    QCOMPARE(fx_->lastStatus(), kVerified);
    QVERIFY(fx_->messages.isEmpty());
    QCOMPARE(store_->unsaved(), 0);
    const int waiting = store_->pendingForward();
    // Header, as-found image, its plan, write all, as-left image; and the
    // operator's name as a change of the configuration (header, the change,
    // its end).
    QCOMPARE(waiting, 5 + 3);
    QLabel *queue = fx_->window().records().queuePanel();
    QVERIFY(queue->isVisibleTo(&fx_->window()));
    QVERIFY(queue->text().endsWith(QString::number(waiting)));
    const QList<Record> all = stored();
    QCOMPARE(all.size(), 1);
    QCOMPARE(kinds(all[0]), (QStringList{"as-found-image", "write-all", "as-left-image"}));
}

QTEST_MAIN(TestRecordKeeper)
#include "tst_record_keeper.moc"
