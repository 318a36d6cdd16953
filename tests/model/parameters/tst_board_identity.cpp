// Every write knows its board: the window on the in-process simulator, with
// the board behind the tool swapped for another unit (its own ID and
// calibration) as an operator would on the bench. The board is identified
// before the first write of every operation; another board is said once,
// its values count as unknown, the look before write all lists everything
// and names both IDs, and a board's as-found values never go onto another.

#include "support/app_fixture.h"

#include "board/parameter_table.h"
#include "model/calibration/dac_calibration.h"
#include "model/calibration/linearisation_points.h"
#include "model/calibration/normalisation.h"
#include "model/link/reconnect.h"
#include "model/live/live_measurement.h"
#include "model/parameters/board_identity.h"
#include "model/parameters/parameter_operations.h"
#include "records/record_keeper.h"
#include "records/record_store.h"
#include "ui/records/window_records.h"
#include "ui/records/write_all_preview.h"
#include "ui_transmitter_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

const QString kIdA = QStringLiteral("100001");
const QString kIdB = QStringLiteral("200002");
const QString kAnotherBoard = QStringLiteral("另一块板卡：ID 100001 → 200002");

// The board's own values, apart from configuration.
const QStringList kPerUnit{"dac_code_low", "dac_code_high", "collected_1",         "collected_2",         "collected_3",
                           "collected_4",  "collected_5",   "norm_collected_zero", "norm_collected_full", "board_id"};

bool isBoardWrite(const QString &request)
{
    // The command mailbox (0xF0) carries commands, not parameters.
    return request.startsWith(QLatin1String("OWIWA=")) && !request.startsWith(QLatin1String("OWIWA=240N="));
}

// The board's parameters: its memory without the live values (0x61..0x6C,
// new at every read) and the mailbox, which every command changes.
QByteArray parameters(const sim::Vm8kpBoard::Memory &memory)
{
    QByteArray bytes(reinterpret_cast<const char *>(memory.data()), int(memory.size()));
    return bytes.left(0xF0).replace(0x61, 12, QByteArray(12, '\0'));
}

} // namespace

class TestBoardIdentity : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void writeAllAfterReconnectToAnotherBoard();
    void sameBoardAgainKeepsTheComparison();
    void anotherBoardIsAskedAboutEvenWhenTheQuestionIsOff();
    void everyWriteIdentifiesTheBoardFirst_data();
    void everyWriteIdentifiesTheBoardFirst();
    void unreadableBoardStopsTheWriteBeforeAnything();
    void restoreRefusesAnotherBoardsAsFoundValues();
    void previewNamesBothBoardsAndMarksTheirOwnValues();

private:
    Ui::TransmitterPage &ui() { return *fx_->ctx().transmitterUi; }
    model::BoardModel &model() { return fx_->model(); }
    void connectAndRead();
    // Another unit behind the tool, connected again through the buttons.
    void reconnectTo(sim::Vm8kpBoard board);
    // The tool unplugged, plugged in again with another unit behind it, and
    // the window's own reconnect.
    void reconnectBySelfTo(sim::Vm8kpBoard board);
    int boardWrites() const;
    QList<records::Record> stored() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<records::RecordStore> store_;
    std::unique_ptr<AppFixture> fx_;

    struct Identified {
        QJsonObject data;
        int requestsBefore = 0;
    };
    QList<Identified> identified_;
    QList<model::ParameterOperations::PendingChanges> previews_;
    int requestsAtPreview_ = -1;
    ui::WriteAllPreview::Answer answer_{false, false};
};

void TestBoardIdentity::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    settings_ = std::make_unique<QSettings>(dir_->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    records::StoreConfig config;
    config.localPath = dir_->filePath(QStringLiteral("records.sqlite"));
    store_ = std::make_unique<records::RecordStore>(config);
    fx_ = std::make_unique<AppFixture>(AppFixture::Options{store_.get(), settings_.get()});
    identified_.clear();
    previews_.clear();
    requestsAtPreview_ = -1;
    answer_ = {false, false};
    fx_->window().records().askOperatorName = [] { return QStringLiteral("王五"); };
    fx_->window().records().confirmWriteAll = [this](const model::ParameterOperations::PendingChanges &pending) {
        previews_ << pending;
        requestsAtPreview_ = int(fx_->requests().size());
        return answer_;
    };
    connect(&model(), &model::BoardModel::journal, this, [this](const QString &kind, const QJsonObject &data) {
        if (kind == QLatin1String("board-identified"))
            identified_.append({data, int(fx_->requests().size())});
    });
}

void TestBoardIdentity::cleanup()
{
    fx_.reset();
    store_.reset();
    settings_.reset();
    dir_.reset();
}

void TestBoardIdentity::connectAndRead()
{
    QVERIFY(fx_->connectThroughButtons());
    ui().Command_read_all->click();
    QCOMPARE(fx_->lastStatus(), QStringLiteral("数据读取更新完毕。"));
}

void TestBoardIdentity::reconnectTo(sim::Vm8kpBoard board)
{
    fx_->sim().swapBoard(std::move(board));
    QVERIFY(fx_->connectThroughButtons());
    fx_->clearTrace();
    fx_->messages.clear();
    identified_.clear();
}

void TestBoardIdentity::reconnectBySelfTo(sim::Vm8kpBoard board)
{
    model::Reconnect &reconnect = model().reconnect();
    QCOMPARE(reconnect.state(), model::Reconnect::State::Watching);
    fx_->ctx().timerAmp->setInterval(300);
    fx_->ctx().timerAmp->start();
    fx_->sim().faults().set(sim::Fault::PortGone);
    for (int i = 0; i < model::Reconnect::kSilentTicksForLoss && fx_->ctx().timerAmp->isEnabled(); ++i)
        fx_->ctx().timerAmp->fire();
    QCOMPARE(reconnect.state(), model::Reconnect::State::Reconnecting);
    fx_->sim().swapBoard(std::move(board));
    fx_->sim().faults().clear(sim::Fault::PortGone);
    reconnect.retryTimer().fire();
    QCOMPARE(reconnect.state(), model::Reconnect::State::Watching);
    fx_->ctx().timerAmp->stop();
    fx_->clearTrace();
    fx_->messages.clear();
    identified_.clear();
}

int TestBoardIdentity::boardWrites() const
{
    const QStringList requests = fx_->requests();
    return int(std::count_if(requests.cbegin(), requests.cend(), isBoardWrite));
}

QList<records::Record> TestBoardIdentity::stored() const
{
    records::StoreConfig config;
    config.localPath = dir_->filePath(QStringLiteral("records.sqlite"));
    records::RecordStore reader(config);
    QList<records::Record> all;
    for (const auto &row : reader.list({}, 0, 100).rows) {
        if (auto record = reader.record(row.uuid))
            all << *record;
    }
    return all;
}

// The tool comes back with board B where A was: Ctrl+S asks the board its
// ID first, says once that it is another board, and the look lists every
// field with B's values unknown, naming both IDs. Declined, nothing reaches
// B; B's record is B's own.
void TestBoardIdentity::writeAllAfterReconnectToAnotherBoard()
{
    connectAndRead();
    QCOMPARE(ui().Text_id->text(), kIdA);
    reconnectBySelfTo(sim::Vm8kpBoard::another(kIdB.toInt()));
    const QByteArray flashB = fx_->sim().board().flashImage();
    const QByteArray ramB = parameters(fx_->sim().board().ram());

    ui().Command_write_all->click(); // Ctrl+S runs the same
    QCOMPARE(previews_.size(), 1);
    // The board was asked before the look: its ID's blocks (0x8C, 0x90).
    QVERIFY(requestsAtPreview_ > 0);
    const QStringList asked = fx_->requests().mid(0, requestsAtPreview_);
    QVERIFY2(asked.contains(QStringLiteral("OWIRA=140N=3")) && asked.contains(QStringLiteral("OWIRA=144N=3")),
             qPrintable(asked.join(QLatin1Char(' '))));
    QCOMPARE(identified_.size(), 1);
    QCOMPARE(identified_[0].data.value(QStringLiteral("boardId")).toString(), kIdB);
    QCOMPARE(identified_[0].data.value(QStringLiteral("previousBoardId")).toString(), kIdA);
    QVERIFY(identified_[0].data.value(QStringLiteral("changed")).toBool());
    QCOMPARE(fx_->messages, QStringList{kAnotherBoard});

    const auto &pending = previews_[0];
    QVERIFY(!pending.known);
    QCOMPARE(pending.previousBoardId, kIdA);
    QCOMPARE(pending.boardId, kIdB);
    QCOMPARE(pending.changes.size(), qsizetype(core::params::writeAllOrder().size()));
    QStringList own;
    for (const auto &change : pending.changes) {
        QVERIFY(change.board.isEmpty());
        if (change.perUnit)
            own << change.key;
    }
    QCOMPARE(own, kPerUnit);

    // Declined: B is as it was, in RAM and in flash.
    QCOMPARE(boardWrites(), 0);
    QCOMPARE(fx_->sim().board().flashImage(), flashB);
    QCOMPARE(parameters(fx_->sim().board().ram()), ramB);
    QCOMPARE(fx_->lastStatus(), QStringLiteral("全部写入保存已取消，板卡未改变。"));

    // Said once: the next Ctrl+S asks again, without a word about the board.
    ui().Command_write_all->click();
    QCOMPARE(previews_.size(), 2);
    QVERIFY(!previews_[1].known);
    QCOMPARE(fx_->messages, QStringList{kAnotherBoard});

    // Read, B is the board compared with.
    ui().Command_read_all->click();
    QCOMPARE(ui().Text_id->text(), kIdB);
    ui().Command_write_all->click();
    QCOMPARE(previews_.size(), 3);
    QVERIFY(previews_[2].known);
    QVERIFY(previews_[2].changes.isEmpty());
    QVERIFY(previews_[2].previousBoardId.isEmpty());

    // A's record holds nothing of B.
    fx_->window().records().end();
    int recordsOfA = 0;
    for (const records::Record &record : stored()) {
        if (record.header.boardId != kIdA)
            continue;
        ++recordsOfA;
        for (const records::Event &event : record.events) {
            const QString id = event.data.value(QStringLiteral("boardId")).toString();
            QVERIFY2(id.isEmpty() || id == kIdA, qPrintable(event.kind));
            QVERIFY(event.kind != QLatin1String("write-all"));
        }
    }
    QCOMPARE(recordsOfA, 1);
}

// The same board connected again is still the board read: the look compares
// with it and nothing is said about another board.
void TestBoardIdentity::sameBoardAgainKeepsTheComparison()
{
    connectAndRead();
    ui().Text_gain->setText(QStringLiteral("1.5000"));
    reconnectTo(sim::Vm8kpBoard::another(kIdA.toInt(), 0));
    ui().Command_write_all->click();
    QCOMPARE(previews_.size(), 1);
    QVERIFY(previews_[0].known);
    QCOMPARE(previews_[0].changes.size(), 1);
    QCOMPARE(previews_[0].changes[0].key, QStringLiteral("gain"));
    QVERIFY(previews_[0].previousBoardId.isEmpty());
    QCOMPARE(identified_.size(), 1);
    QVERIFY(!identified_[0].data.value(QStringLiteral("changed")).toBool());
    QVERIFY(fx_->messages.isEmpty());
    QCOMPARE(boardWrites(), 0);
}

// "不再提示" is for the board the operator read, not for another one.
void TestBoardIdentity::anotherBoardIsAskedAboutEvenWhenTheQuestionIsOff()
{
    settings_->setValue(QStringLiteral("safety/confirmWriteAll"), false);
    connectAndRead();
    ui().Command_write_all->click();
    QVERIFY(previews_.isEmpty());
    reconnectTo(sim::Vm8kpBoard::another(kIdB.toInt()));
    const QByteArray flashB = fx_->sim().board().flashImage();
    ui().Command_write_all->click();
    QCOMPARE(previews_.size(), 1);
    QCOMPARE(previews_[0].previousBoardId, kIdA);
    QCOMPARE(boardWrites(), 0);
    QCOMPARE(fx_->sim().board().flashImage(), flashB);
}

void TestBoardIdentity::everyWriteIdentifiesTheBoardFirst_data()
{
    using Op = std::function<void(model::BoardModel &)>;
    QTest::addColumn<bool>("calibrationMode");
    QTest::addColumn<Op>("operation");
    QTest::newRow("write all") << false << Op([](model::BoardModel &m) { m.parameters().writeAll(); });
    QTest::newRow("apply parameters") << false << Op([](model::BoardModel &m) { m.parameters().applyParameters(); });
    QTest::newRow("DAC calibration") << false << Op([](model::BoardModel &m) { m.dac().calibrate(); });
    QTest::newRow("collect") << true << Op([](model::BoardModel &m) { m.points().collect(0); });
    QTest::newRow("normalisation") << true << Op([](model::BoardModel &m) { m.normalisation().collectLow(); });
}

// Whatever writes, the board is identified before its first write, and
// another board is said once.
void TestBoardIdentity::everyWriteIdentifiesTheBoardFirst()
{
    using Op = std::function<void(model::BoardModel &)>;
    QFETCH(bool, calibrationMode);
    QFETCH(Op, operation);

    connectAndRead();
    reconnectTo(sim::Vm8kpBoard::another(kIdB.toInt()));
    if (calibrationMode) {
        ui().Command_jz_en->click();
        QVERIFY(fx_->ctx().calibration->isOn());
        fx_->clearTrace();
    }
    QVERIFY(model().runner().run([&] { operation(model()); }));
    QCOMPARE(identified_.size(), 1);
    QCOMPARE(identified_[0].data.value(QStringLiteral("boardId")).toString(), kIdB);
    QVERIFY(identified_[0].data.value(QStringLiteral("changed")).toBool());
    const QStringList before = fx_->requests().mid(0, identified_[0].requestsBefore);
    QVERIFY2(std::none_of(before.cbegin(), before.cend(), isBoardWrite), qPrintable(before.join(QLatin1Char(' '))));
    // In calibration mode the board is not power-cycled for it: that would
    // drop the points collected and not yet saved.
    QCOMPARE(before.contains(QStringLiteral("POWER_OFF!")), !calibrationMode);
    QCOMPARE(fx_->messages.count(kAnotherBoard), 1);
    QCOMPARE(fx_->statusTexts.count(kAnotherBoard), 1);
}

// A board that cannot be asked its ID is written nothing, and the look
// never shows.
void TestBoardIdentity::unreadableBoardStopsTheWriteBeforeAnything()
{
    connectAndRead();
    reconnectTo(sim::Vm8kpBoard::another(kIdB.toInt()));
    fx_->sim().faults().set(sim::Fault::BoardAbsent);
    ui().Command_write_all->click();
    QVERIFY(previews_.isEmpty());
    QCOMPARE(boardWrites(), 0);
    QCOMPARE(fx_->messages.size(), 1);
    QVERIFY2(fx_->messages[0].contains(QStringLiteral("无法确认板卡ID，没有写入任何参数。")),
             qPrintable(fx_->messages[0]));
    QVERIFY(identified_.isEmpty());
}

// "恢复校准前参数" writes a board's as-found values back onto that board
// only.
void TestBoardIdentity::restoreRefusesAnotherBoardsAsFoundValues()
{
    connectAndRead();
    QVERIFY(ui().Command_restore->isEnabled());
    fx_->sim().swapBoard(sim::Vm8kpBoard::another(kIdB.toInt()));
    // As after a connection that kept the record open: the board is unknown.
    model().identity().reset();
    const QByteArray flashB = fx_->sim().board().flashImage();
    fx_->clearTrace();
    fx_->messages.clear();
    answer_ = {true, false};

    ui().Command_restore->click();
    QVERIFY(previews_.isEmpty());
    QCOMPARE(boardWrites(), 0);
    QCOMPARE(fx_->sim().board().flashImage(), flashB);
    QCOMPARE(fx_->messages.size(), 2);
    QCOMPARE(fx_->messages[0], kAnotherBoard);
    QVERIFY2(fx_->messages[1].contains(kIdA) && fx_->messages[1].contains(kIdB)
                 && fx_->messages[1].contains(QStringLiteral("板卡未改变")),
             qPrintable(fx_->messages[1]));
    QCOMPARE(ui().Text_id->text(), kIdA);
}

void TestBoardIdentity::previewNamesBothBoardsAndMarksTheirOwnValues()
{
    model::ParameterOperations::PendingChanges pending;
    pending.boardId = kIdB;
    pending.previousBoardId = kIdA;
    pending.changes = {{QStringLiteral("filter"), QStringLiteral("滤波系数"), QString(), QStringLiteral("10"), false},
                       {QStringLiteral("board_id"), QStringLiteral("ID"), QString(), kIdA, true}};
    ui::WriteAllPreview dialog(pending);
    QVERIFY(dialog.heading()->text().contains(kAnotherBoard));
    QTableWidget *table = dialog.table();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("未知"));
    QCOMPARE(table->item(0, 3)->text(), QString());
    QCOMPARE(table->item(1, 2)->text(), kIdA);
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("本板"));
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("WriteAllPreview_perUnitNote")));
}

QTEST_MAIN(TestBoardIdentity)
#include "tst_board_identity.moc"
