/*
 * Drives the read-all and write-all buttons of the application window against a simulated board.
 * Each test checks the exact requests sent, the bytes the board then holds in working and saved
 * memory, and what the window shows afterwards. Each test gets a fresh AppFixture from init, often
 * seeds the board's saved memory through setFlash, reads everything through readAll, then edits
 * controls and clicks write all. Request hooks on the simulator inject silence or ERR replies at
 * chosen requests. They check that a failure stops the sequence, leaves the controls and the board
 * as stated, and is never reported as success. The helpers in the anonymous namespace rebuild the
 * expected write and read-back requests from the write table.
 */
#include "support/app_fixture.h"
#include "support/wire_texts.h"

#include "board/board.h"
#include "model/board_model.h"
#include "text/number_text.h"

#include <QComboBox>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cstring>

namespace {

using wire::kEnterConfig;
using wire::kLeaveConfig;
using wire::kLinkTest;
using wire::kSave;

// A failed write's own text, and what the board holds after it.
const QString kWriteFailed = QStringLiteral("写入数据出错了");
// Appended to a failure when nothing reached the board; kNotSaved is appended instead when writes
// went out but no save followed.
const QString kNothingWritten = QStringLiteral("板卡未改变：没有写入任何参数。");
const QString kNotSaved = QStringLiteral("部分参数可能已写入，但没有保存：板卡断电重启后仍为原来保存的参数。");

// The board's write table: address and width of each field write.
struct WriteSpec {
    int address;
    int width;
};
// Order matters: write all sends one request per entry in this order, and the tests count writes
// by their position in it. The 21st write is to 0x8D and the 22nd is to 0x03.
const QList<WriteSpec> kWriteTable{
    {0x0C, 2}, {0x0E, 2}, {0x21, 4}, {0x35, 4}, {0x25, 4}, {0x39, 4}, {0x29, 4}, {0x3D, 4}, {0x2D, 4},
    {0x41, 4}, {0x31, 4}, {0x45, 4}, {0x71, 4}, {0x4D, 4}, {0x49, 4}, {0x19, 4}, {0x1D, 4}, {0x75, 4},
    {0x79, 4}, {0x7D, 4}, {0x8D, 1}, {0x03, 1}, {0x08, 1}, {0x09, 1}, {0x0A, 1}, {0x0B, 1}, {0x18, 1},
    {0x15, 1}, {0x16, 1}, {0x17, 1}, {0x14, 1}, {0x82, 1}, {0x84, 2}, {0x86, 2}, {0x59, 4}, {0x5D, 4},
    {0x51, 4}, {0x55, 4}, {0x8E, 4}, {0x88, 1}, {0x89, 1}, {0x94, 2}, {0x96, 2},
};

// "OWIWA=<a>N=<n>D=..": the decoded write of these bytes.
QString writeRequest(int address, const QByteArray &bytes)
{
    // Gives one field letter per byte, so a write described here carries at most four bytes.
    static const char *const kFields[] = {"D=", "E=", "F=", "G="};
    // N is the byte count minus one. Address 3 with the single byte 1 gives OWIWA=3N=0D=1, and
    // four bytes give N=3 with fields D= to G=.
    QString s = QStringLiteral("OWIWA=%1N=%2").arg(address).arg(bytes.size() - 1);
    for (int i = 0; i < bytes.size(); ++i)
        s += QLatin1String(kFields[i]) + QString::number(quint8(bytes[i]));
    return s;
}

// The blocks of four that hold a byte written by write all, in address order.
QList<int> writtenBlocks()
{
    QList<int> blocks;
    // Each byte address is rounded down to a multiple of four. {0x0C, 2} covers 0x0C and 0x0D,
    // both in block 12, while {0x21, 4} covers 0x21 to 0x24 and so adds blocks 32 and 36.
    for (const WriteSpec &spec : kWriteTable)
        for (int a = spec.address; a < spec.address + spec.width; ++a)
            if (!blocks.contains(a & ~3))
                blocks << (a & ~3);
    // Sorted so the list matches the verification's reads, which go in address order.
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

QByteArray floatBytes(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Turns the float's bit pattern into four big-endian bytes. The hex text is padded to eight
    // digits so that small patterns keep their leading zeros: 1.0f gives 3F 80 00 00, and 0.0f
    // gives 00 00 00 00.
    return QByteArray::fromHex(QByteArray::number(bits, 16).rightJustified(8, '0'));
}

} // namespace

class TestReadWriteAll : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Dropping the fixture after each test and building a new one in init keeps simulator memory,
    // hooks and traces from carrying over between tests.
    void cleanup() { app_.reset(); }

    void readAllFillsImageGridAndControls();
    void readAllFillOrderKeepsBoardUnits();
    void readAllRaisesPointCount();
    void readAllFailure_data();
    void readAllFailure();

    void writeAllSendsTheTableAndSaves();
    void writeAllForcesOffsetAndZeroingToZero();
    void writeAllSendsUnknownCodesBack();
    void writeAllStopsAtFailedWrite();
    void writeAllStopsWithoutBoard();
    void writeAllRefusesBadField_data();
    void writeAllRefusesBadField();
    void writeAllKeepsUnknownDisplayCodes();
    void writeAllNeedsEnterConfig();
    void writeAllClearsStaleLiveValues();
    void writeAllVerification_data();
    void writeAllVerification();

private:
    // Finds a window widget by object name; the short wrappers below cover the widget types used
    // most.
    template <class T>
    T *w(const char *name)
    {
        return app_->find<T>(QString::fromLatin1(name));
    }
    QLineEdit *text(const char *name) { return w<QLineEdit>(name); }
    QComboBox *list(const char *name) { return w<QComboBox>(name); }
    void click(const char *name) { w<QPushButton>(name)->click(); }
    // Changes the board's saved memory (the power-off at the start of every
    // operation reloads the working memory from it).
    void setFlash(int address, const QByteArray &bytes);
    // Runs read all and requires the completion status, so the steps after it start from a fully
    // read board.
    void readAll();

    std::unique_ptr<AppFixture> app_;
};

void TestReadWriteAll::init()
{
    app_ = std::make_unique<AppFixture>();
    // Each test starts with a link attached but nothing read, so write all is still disabled until
    // a read succeeds.
    app_->attachLink();
}

void TestReadWriteAll::setFlash(int address, const QByteArray &bytes)
{
    QByteArray flash = app_->sim().board().flashImage();
    // Only the given bytes change, and loadFlash must accept the whole image back.
    flash.replace(address, bytes.size(), bytes);
    QVERIFY(app_->sim().board().loadFlash(flash));
}

void TestReadWriteAll::readAll()
{
    click("Command_read_all");
    QCOMPARE(app_->lastStatus(), QStringLiteral("数据读取更新完毕。"));
}

void TestReadWriteAll::readAllFillsImageGridAndControls()
{
    // Puts a distinctive byte at 0x8D so that the grid check below finds it as the hex text A.
    setFlash(0x8D, QByteArray::fromHex("0A"));
    QVERIFY(!w<QPushButton>("Command_write_all")->isEnabled());

    const qint64 sleptBefore = app_->wait().sleptMs();
    click("Command_read_all");
    // After POWER_OFF! and after EnterConfig; nothing else waits.
    QCOMPARE(app_->wait().sleptMs() - sleptBefore, 80 + 35);

    const QStringList requests = app_->requests();
    // Expects one power-off, EnterConfig, 38 four-byte block reads covering 0 to 0x97 (38 × 4 =
    // 0x98), and LeaveConfig.
    QCOMPARE(requests.size(), 1 + 1 + 38 + 1);
    QCOMPARE(requests.first(), QStringLiteral("POWER_OFF!"));
    QCOMPARE(requests.at(1), kEnterConfig);
    for (int b = 0; b < 38; ++b)
        QCOMPARE(requests.at(2 + b), QStringLiteral("OWIRA=%1N=3").arg(4 * b));
    QCOMPARE(requests.last(), kLeaveConfig);

    // The image holds the board's block; the grid shows no mailbox command.
    const core::BoardImage &image = app_->ctx().board->image();
    for (int a = 0; a < 0x98; ++a)
        QCOMPARE(image.byte(a), app_->sim().board().ramByte(a));
    auto *grid = app_->find<QTableWidget>(QStringLiteral("MSFlexGrid2"));
    // Byte a sits at row 1 + a / 16 and column 1 + a % 16, so 0x8D lands at row 9, column 14.
    for (int a = 0; a < 0xF0; ++a)
        QCOMPARE(grid->item(1 + a / 16, 1 + a % 16)->text(), core::numtext::hexText(image.byte(a)));
    // The grid must show 0 for 0xF0 to 0xF3 whatever the image holds.
    for (int a = 0xF0; a <= 0xF3; ++a)
        QCOMPARE(grid->item(16, 1 + a % 16)->text(), QStringLiteral("0"));
    QCOMPARE(grid->item(1 + 0x8D / 16, 1 + 0x8D % 16)->text(), QStringLiteral("A"));

    const sim::Vm8kpBoard &board = app_->sim().board();
    // These two expected texts depend on the simulator's stored floats, so they are formatted from
    // its memory rather than written out.
    auto floatText = [&](int a) { return core::numtext::floatText(double(board.ramFloat(a))); };
    const QList<std::pair<const char *, QString>> texts{
        {"Text_pga", "7"},
        {"Text_odr", "3"},
        {"Text_si", "0"},
        {"Text_vref", "3"},
        {"Text_ADACL", "4914"},
        {"Text_ADACH", "18741"},
        {"Text_fdp", "2"},
        {"Text_udp", "2"},
        {"Text_unit", "1"},
        {"Text_funit", "1"},
        {"Text_dsl", "0"},
        {"Text_dsh", "100"},
        {"Text_ds_0", "0"},
        {"Text_ds_1", "50"},
        {"Text_ds_2", "100"},
        {"Text_ds_3", "150"},
        {"Text_ds_4", "200"},
        {"Text_cj_0", "0"},
        {"Text_cj_1", "50000"},
        {"Text_cj_2", "100000"},
        {"Text_cj_3", "0"},
        {"Text_cj_4", "0"},
        {"Text_iul", "0"},
        {"Text_iuh", "100"},
        {"Text_gyhdsl", "0"},
        {"Text_gyhdsh", "100000"},
        {"Text_gyhcjl", floatText(0x59)},
        {"Text_gyhcjh", floatText(0x5D)},
        {"Text_gain", "1.0000"},
        {"Text_pianyi", "0"},
        {"Text_clear", "0"},
        {"Text_pingbi", "0"},
        {"Text_xf_en", "0"},
        {"Text_xfl", "3.800"},
        {"Text_xfh", "20.500"},
        {"Text_pvmod", "1"},
        {"Text_svmod", "0"},
        {"Text_lvbo", "10"},
        {"Text_id", "100001"},
        {"Text_dbsl", "4.000"},
        {"Text_dbsh", "20.000"},
        {"Text_AMP", "-------"},
    };
    for (const auto &[name, expected] : texts)
        QVERIFY2(
            text(name)->text() == expected,
            qPrintable(
                QStringLiteral("%1 shows \"%2\", not \"%3\"").arg(QLatin1String(name), text(name)->text(), expected)));
    const QList<std::pair<const char *, QString>> lists{
        {"ComboBox_type", "压力类型"}, {"ComboBox_pga", "128"},         {"ComboBox_odr", "20Hz"},
        {"ComboBox_si", "0.5mA"},      {"ComboBox_vref", "2.4"},        {"ComboBox_num", "3"},
        {"ComboBox_fdp", "000.00"},    {"ComboBox_udp", "000.00"},      {"ComboBox_uut", "Kpa"},
        {"ComboBox_fut", "Kpa"},       {"ComboBox_xfe", "关闭"},        {"ComboBox_pvmod", "压力/温度"},
        {"ComboBox_svmod", "百分比"},  {"ComboBox_outmod", "线性输出"},
    };
    for (const auto &[name, expected] : lists)
        QCOMPARE(list(name)->currentText(), expected);
    // The limit fields stay disabled, matching the limiting switch shown as 关闭 above.
    QVERIFY(!text("Text_xfl")->isEnabled());
    QVERIFY(!text("Text_xfh")->isEnabled());

    QVERIFY(w<QPushButton>("Command_write_all")->isEnabled());
    // After a successful read the bar is left empty, with a maximum of 150.
    QCOMPARE(app_->ctx().progress->maximum(), 150);
    QCOMPARE(app_->ctx().progress->value(), 0);
    QVERIFY(app_->ctx().timerAmp->isEnabled());
    // Read all leaves the ammeter timer running and the ADC timer stopped.
    QVERIFY(!app_->ctx().timerAdc->isEnabled());
    QCOMPARE(app_->statusTexts.first(), QStringLiteral("读取全部数据，请等待。"));
    QCOMPARE(app_->lastStatus(), QStringLiteral("数据读取更新完毕。"));
    QVERIFY(app_->messages.isEmpty());
}

void TestReadWriteAll::readAllFillOrderKeepsBoardUnits()
{
    // Sets the type, user unit and calibration unit away from their defaults. If filling one
    // control changed another, the test would show a unit other than the board's.
    setFlash(0x03, QByteArray::fromHex("01")); // temperature
    setFlash(0x17, QByteArray::fromHex("05")); // user unit PSI
    setFlash(0x18, QByteArray::fromHex("02")); // calibration unit Pa
    readAll();
    QCOMPARE(list("ComboBox_type")->currentText(), QStringLiteral("温度类型"));
    QCOMPARE(list("ComboBox_fut")->currentText(), QStringLiteral("Pa"));
    QCOMPARE(list("ComboBox_uut")->currentText(), QStringLiteral("PSI"));
    QCOMPARE(text("Text_funit")->text(), QStringLiteral("2"));
    QCOMPARE(text("Text_unit")->text(), QStringLiteral("5"));
}

void TestReadWriteAll::readAllRaisesPointCount()
{
    // Skipped while the context has no point-count handler.
    if (!app_->ctx().points)
        QSKIP("the number-of-points handler of the linearisation points is not built in yet");
    // A zero byte at 0x14 must come back as list index 1, and the first point's values must still
    // show.
    setFlash(0x14, QByteArray::fromHex("00"));
    setFlash(0x21, floatBytes(12.5f));
    setFlash(0x35, floatBytes(-3.25f));
    readAll();
    QCOMPARE(list("ComboBox_num")->currentIndex(), 1);
    QCOMPARE(text("Text_ds_0")->text(), QStringLiteral("12.5"));
    QCOMPARE(text("Text_cj_0")->text(), QStringLiteral("-3.25"));
}

void TestReadWriteAll::readAllFailure_data()
{
    // An empty payload makes the hooked read go unanswered; any other payload is sent as the reply
    // text.
    QTest::addColumn<QString>("payload"); // empty: the tool stays silent
    QTest::newRow("no reply") << QString();
    QTest::newRow("short reply") << QStringLiteral("1 2 3");
    QTest::newRow("number above 255") << QStringLiteral("1 2 3 256");
}

void TestReadWriteAll::readAllFailure()
{
    QFETCH(QString, payload);
    // Makes edits and starts the ADC timer before the failed read, to show what the failure leaves
    // alone and what it stops.
    text("Text_dsl")->setText(QStringLiteral("7"));
    list("ComboBox_pga")->setCurrentIndex(2);
    app_->ctx().timerAdc->start();

    // Hooks only the read of block 80 (0x50); every other request gets the simulator's normal
    // answer.
    app_->sim().setRequestHook([payload](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.text != QLatin1String("OWIRA=80N=3"))
            return std::nullopt;
        return payload.isEmpty() ? sim::HookAction::withFault(sim::Fault::NoReply) : sim::HookAction::reply(payload);
    });
    click("Command_read_all");

    QCOMPARE(app_->lastStatus(), QStringLiteral("读取失败，不能连接变送器！"));
    // A stopped read all does not leave the bar part-full as if it went on.
    QCOMPARE(app_->ctx().progress->value(), 0);
    QCOMPARE(app_->ctx().progress->maximum(), 150);
    QCOMPARE(text("Text_dsl")->text(), QStringLiteral("7"));
    QCOMPARE(list("ComboBox_pga")->currentText(), QStringLiteral("4"));
    QCOMPARE(text("Text_gain")->text(), QString());
    QVERIFY(!w<QPushButton>("Command_write_all")->isEnabled());
    // No LeaveConfig is sent: the read stops at the failed block, and no block from 84 onward is
    // asked for.
    QCOMPARE(app_->sim().trace().count(kLeaveConfig), 0);
    QVERIFY(!app_->requests().last().startsWith(QLatin1String("OWIRA=84")));
    QVERIFY(!app_->ctx().timerAdc->isEnabled());
    QVERIFY(app_->ctx().timerAmp->isEnabled());
    // The blocks before the failure are in the image, nothing of 0x50 or later.
    const core::BoardImage &image = app_->ctx().board->image();
    // 0x4C lies in the last block read before 0x50; 0x8D was never read, so it stays zero in the
    // image.
    QCOMPARE(image.byte(0x4C), app_->sim().board().ramByte(0x4C));
    QCOMPARE(image.byte(0x8D), quint8(0));
    QVERIFY(app_->messages.isEmpty());
}

void TestReadWriteAll::writeAllSendsTheTableAndSaves()
{
    readAll();
    const QByteArray before = app_->sim().board().flashImage();
    // Makes four edits of different kinds: a scaled 16-bit value, a float with more digits than
    // single precision keeps, a negative id and a list index.
    text("Text_xfl")->setText(QStringLiteral("4"));
    text("Text_gyhdsl")->setText(QStringLiteral("1.2345678"));
    text("Text_id")->setText(QStringLiteral("-1"));
    list("ComboBox_odr")->setCurrentIndex(5);
    app_->clearTrace();
    QSignalSpy progress(app_->ctx().progress, &QProgressBar::valueChanged);

    const qint64 sleptBefore = app_->wait().sleptMs();
    click("Command_write_all");
    QVERIFY(app_->messages.isEmpty());
    // Into configuration mode, before the save, and into it again to verify.
    QCOMPARE(app_->wait().sleptMs() - sleptBefore, 80 + 35 + 50 + 80 + 35);

    // What the board should now hold: its own bytes, with the edits.
    QByteArray expected = before;
    // Text_xfl 4 is stored as 4000, which is 0x0FA0 in two bytes.
    expected.replace(0x84, 2, QByteArray::fromHex("0FA0"));
    // 1.2345678 is stored as the nearest single, 3F9E0653.
    expected.replace(0x51, 4, QByteArray::fromHex("3F9E0653"));
    // An id of -1 goes out as four bytes of 0xFF.
    expected.replace(0x8E, 4, QByteArray::fromHex("FFFFFFFF"));
    expected[0x09] = 5;

    // Floats travel as their 7-significant-digit text: a board value with
    // more digits comes back as the single nearest to that text.
    for (const WriteSpec &spec : kWriteTable) {
        // 0x8E is the four-byte id, not a float, so it is left as it is.
        if (spec.width == 4 && spec.address != 0x8E) {
            float f;
            // The board holds floats big-endian. Each one is replaced by the single that its
            // 7-digit text gives back.
            const quint32 bits = qFromBigEndian<quint32>(expected.constData() + spec.address);
            std::memcpy(&f, &bits, sizeof f);
            expected.replace(spec.address, 4, floatBytes(core::numtext::normaliseFloat(f)));
        }
    }
    // The link test follows EnterConfig before any write.
    QStringList sequence{QStringLiteral("POWER_OFF!"), kEnterConfig, kLinkTest};
    for (const WriteSpec &spec : kWriteTable)
        sequence << writeRequest(spec.address, expected.mid(spec.address, spec.width));
    sequence << kSave;
    // The verification: a power cycle, every block that holds a written
    // byte read back once, and out of configuration mode.
    sequence << QStringLiteral("POWER_OFF!") << kEnterConfig;
    // Reads each block that holds a written byte once, in address order, rather than all 38
    // blocks.
    for (int block : writtenBlocks())
        sequence << QStringLiteral("OWIRA=%1N=3").arg(block);
    sequence << kLeaveConfig;
    QCOMPARE(app_->requests(), sequence);

    const sim::Vm8kpBoard &board = app_->sim().board();
    for (int a = 0; a < 0x98; ++a) {
        // Skips 0x61 to 0x6C, which hold live values.
        if (a >= 0x61 && a <= 0x6C)
            continue; // live values
        QVERIFY2(board.flashByte(a) == quint8(expected[a]), qPrintable(QString::number(a, 16)));
    }
    QCOMPARE(board.commandCount(sim::Vm8kpBoard::Command::SaveParameters), 1);

    // The bar reaches 100 and is then reset to 0, so the last two changes are checked.
    QVERIFY(progress.size() >= 2);
    QCOMPARE(progress.at(progress.size() - 2).first().toInt(), 100);
    QCOMPARE(progress.last().first().toInt(), 0);
    QVERIFY(app_->statusTexts.contains(QStringLiteral("保存数据。")));
    QCOMPARE(app_->lastStatus(), QStringLiteral("写入并校验完毕。"));
    QVERIFY(!w<QGroupBox>("Frame9")->isEnabled());
    QVERIFY(w<QPushButton>("Command_write_all")->isEnabled());
}

void TestReadWriteAll::writeAllForcesOffsetAndZeroingToZero()
{
    // Sets nonzero offset and zeroing values, and an output-mode byte of 7 at 0x8A, which write
    // all must not send.
    setFlash(0x75, floatBytes(1.5f));
    setFlash(0x79, floatBytes(-2.0f));
    setFlash(0x8A, QByteArray::fromHex("07"));
    readAll();
    QCOMPARE(text("Text_pianyi")->text(), QStringLiteral("1.5"));
    QCOMPARE(text("Text_clear")->text(), QStringLiteral("-2"));

    click("Command_write_all");
    QCOMPARE(text("Text_pianyi")->text(), QStringLiteral("0"));
    QCOMPARE(text("Text_clear")->text(), QStringLiteral("0"));
    // Write all sends zero for both values and also shows zero in their fields.
    QCOMPARE(app_->sim().board().flashFloat(0x75), 0.0f);
    QCOMPARE(app_->sim().board().flashFloat(0x79), 0.0f);
    // The output mode is the board's own.
    QCOMPARE(app_->sim().board().flashByte(0x8A), quint8(7));
    // 0x8A is address 138; no write to it appears in the trace.
    QCOMPARE(app_->sim().trace().count(QStringLiteral("OWIWA=138N=")), 0);
}

void TestReadWriteAll::writeAllSendsUnknownCodesBack()
{
    // The lists have no item for these codes, so they stay at index -1. Write all must still send
    // the raw codes back: 0x03 as 3, 0x18 as 24 and 0x0A as 10.
    setFlash(0x03, QByteArray::fromHex("FF"));
    setFlash(0x18, QByteArray::fromHex("FF"));
    setFlash(0x0A, QByteArray::fromHex("09"));
    readAll();
    QCOMPARE(list("ComboBox_type")->currentIndex(), -1);
    QCOMPARE(list("ComboBox_fut")->currentIndex(), -1);
    QCOMPARE(text("Text_funit")->text(), QStringLiteral("255"));
    QCOMPARE(list("ComboBox_si")->currentIndex(), -1);

    click("Command_write_all");
    QVERIFY(app_->messages.isEmpty());
    QVERIFY(app_->requests().contains(QStringLiteral("OWIWA=3N=0D=255")));
    QVERIFY(app_->requests().contains(QStringLiteral("OWIWA=24N=0D=255")));
    QVERIFY(app_->requests().contains(QStringLiteral("OWIWA=10N=0D=9")));
    QCOMPARE(app_->sim().board().flashByte(0x18), quint8(0xFF));
}

void TestReadWriteAll::writeAllStopsAtFailedWrite()
{
    readAll();
    list("ComboBox_type")->setCurrentIndex(1);
    text("Text_lvbo")->setText(QStringLiteral("20"));
    const QByteArray flashBefore = app_->sim().board().flashImage();
    // Write 22 is the product type (the mailbox write comes first).
    app_->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.keyword == QLatin1String("OWIW") && r.keywordIndex == 22)
            return sim::HookAction::reply(QStringLiteral("ERR"));
        return std::nullopt;
    });
    app_->clearTrace();
    // The spy records every journal event the model emits during write all; the write-all event is
    // then looked up by its name.
    QSignalSpy journal(&app_->model(), &model::BoardModel::journal);

    click("Command_write_all");

    // The message says what the board holds now.
    QCOMPARE(app_->messages, QStringList{kWriteFailed + QLatin1Char('\n') + kNotSaved});
    // So does the record's event: the failure as the operator read it.
    const auto written = std::find_if(journal.cbegin(), journal.cend(), [](const QList<QVariant> &args) {
        return args.at(0).toString() == QLatin1String("write-all");
    });
    QVERIFY(written != journal.cend());
    const QJsonObject event = written->at(1).toJsonObject();
    QCOMPARE(event.value(QStringLiteral("ok")).toBool(), false);
    QCOMPARE(event.value(QStringLiteral("failure")).toString(), app_->messages.first());
    const QStringList requests = app_->requests();
    // The ERR answers the 22nd write in table order, {0x03, 1}. The trace ends there, after
    // POWER_OFF!, EnterConfig and the link test.
    QCOMPARE(requests.last(), QStringLiteral("OWIWA=3N=0D=1"));
    QCOMPARE(requests.size(), 3 + 22);
    QCOMPARE(app_->sim().trace().count(kSave), 0);
    const sim::Vm8kpBoard &board = app_->sim().board();
    // 0x8D is the 21st write: it was taken into working memory but never saved, so flash is
    // unchanged.
    QCOMPARE(board.ramByte(0x8D), quint8(20)); // write 21 stays, unsaved
    QCOMPARE(board.ramByte(0x03), quint8(0));  // the board did not take write 22
    QCOMPARE(board.flashImage(), flashBefore);
    // Nothing looks like success: the status says why, the bar is empty.
    QCOMPARE(app_->lastStatus(), kWriteFailed + QLatin1Char(' ') + kNotSaved);
    QCOMPARE(app_->ctx().progress->value(), 0);
    // The image holds the bytes of the failed write too.
    QCOMPARE(app_->ctx().board->image().byte(0x03), quint8(1));
}

void TestReadWriteAll::writeAllStopsWithoutBoard()
{
    readAll();
    // Sets the bar part-full first, so the check below shows that the failure resets it.
    app_->ctx().progress->setValue(40);
    app_->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        // Silences the block-0 read. The expected requests stop right after the link test, so no
        // write follows it.
        if (r.text == QLatin1String("OWIRA=0N=3"))
            return sim::HookAction::withFault(sim::Fault::NoReply);
        return std::nullopt;
    });
    app_->clearTrace();
    click("Command_write_all");
    QCOMPARE(app_->messages,
             QStringList{QStringLiteral("无法读取板卡数据，请检查板卡接线。本次操作将停止执行。\n") + kNothingWritten});
    QCOMPARE(app_->requests(), (QStringList{QStringLiteral("POWER_OFF!"), kEnterConfig, kLinkTest}));
    QCOMPARE(app_->ctx().progress->value(), 0);
}

void TestReadWriteAll::writeAllRefusesBadField_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("gain not a number") << QStringList{"Text_gain"} << QStringList{"abc"}
                                       << "增益系数: \"abc\" 不是有效的数值，未写入。";
    QTest::newRow("number with more after it")
        << QStringList{"Text_gain"} << QStringList{"12abc"} << "增益系数: \"12abc\" 不是有效的数值，未写入。";
    QTest::newRow("filter empty") << QStringList{"Text_lvbo"} << QStringList{""} << "滤波系数: 没有填写数值，未写入。";
    // The scaled 16-bit fields take -32.768 to 32.767, so 40 here and 33 below are out of range.
    QTest::newRow("limit out of range") << QStringList{"Text_xfl"} << QStringList{"40"}
                                        << "限幅零位: \"40\" 超出范围（-32.768 ~ 32.767），未写入。";
    QTest::newRow("DAC target out of range")
        << QStringList{"Text_dbsh"} << QStringList{"33"} << "电流H: \"33\" 超出范围（-32.768 ~ 32.767），未写入。";
    // One message names every field that does not convert.
    QTest::newRow("three fields") << QStringList{"Text_ds_1", "Text_xfh", "Text_id"} << QStringList{"x", "99", "1.5.5"}
                                  << "标准值(第2点): \"x\" 不是有效的数值，未写入。\n"
                                     "限幅满度: \"99\" 超出范围（-32.768 ~ 32.767），未写入。\n"
                                     "ID: \"1.5.5\" 不是有效的数值，未写入。";
}

// A field that does not convert is refused before anything is sent: the
// board is not even put into configuration mode, and no half-written
// parameter set is left on it.
void TestReadWriteAll::writeAllRefusesBadField()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    readAll();
    // Field names and typed texts are paired by index.
    for (int i = 0; i < fields.size(); ++i)
        app_->find<QLineEdit>(fields.at(i))->setText(typed.at(i));
    app_->clearTrace();

    click("Command_write_all");

    QCOMPARE(app_->messages, QStringList{message});
    QVERIFY(app_->requests().isEmpty());
    // The status shows the same text with line breaks turned into spaces.
    QCOMPARE(app_->lastStatus(), QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    QVERIFY(w<QPushButton>("Command_write_all")->isEnabled());
    // The operation guard is released, so another write can start.
    QCOMPARE(app_->ctx().guard->busy(), false);
}

// A display code the list has no item for survives a second read all (when
// the list already shows a selection) and goes back to the board unchanged.
void TestReadWriteAll::writeAllKeepsUnknownDisplayCodes()
{
    readAll();
    // After a normal read the list shows index 1. The second read must drop it to -1 rather than
    // keep the stale selection.
    QCOMPARE(list("ComboBox_pvmod")->currentIndex(), 1);
    setFlash(0x88, QByteArray::fromHex("FF"));
    setFlash(0x89, QByteArray::fromHex("07"));
    readAll();
    QCOMPARE(list("ComboBox_pvmod")->currentIndex(), -1);
    QCOMPARE(text("Text_pvmod")->text(), QStringLiteral("255"));
    QCOMPARE(text("Text_svmod")->text(), QStringLiteral("7"));
    app_->clearTrace();

    click("Command_write_all");

    QVERIFY2(app_->messages.isEmpty(), qPrintable(app_->messages.join('\n')));
    // 136 and 137 are 0x88 and 0x89: both raw codes go back unchanged, and the save still follows.
    QVERIFY(app_->requests().contains(QStringLiteral("OWIWA=136N=0D=255")));
    QVERIFY(app_->requests().contains(QStringLiteral("OWIWA=137N=0D=7")));
    QCOMPARE(app_->sim().trace().count(kSave), 1);
    QCOMPARE(app_->lastStatus(), QStringLiteral("写入并校验完毕。"));
}

// The board must take EnterConfig before anything is written to it.
void TestReadWriteAll::writeAllNeedsEnterConfig()
{
    readAll();
    app_->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.text == kEnterConfig)
            return sim::HookAction::reply(QStringLiteral("ERR"));
        return std::nullopt;
    });
    app_->clearTrace();
    click("Command_write_all");
    QCOMPARE(app_->messages, QStringList{kWriteFailed + QLatin1Char('\n') + kNothingWritten});
    QCOMPARE(app_->requests(), (QStringList{QStringLiteral("POWER_OFF!"), kEnterConfig, kLinkTest}));
    QCOMPARE(app_->lastStatus(), kWriteFailed + QLatin1Char(' ') + kNothingWritten);
}

// The live values describe the calibration the board had before.
void TestReadWriteAll::writeAllClearsStaleLiveValues()
{
    readAll();
    // The live values typed in by hand, and the one read all filled, must all be emptied by the
    // write.
    text("Text_adc")->setText(QStringLiteral("100000"));
    text("Text_dsp")->setText(QStringLiteral("50.00"));
    text("Text_gyh")->setText(QStringLiteral("50000.0"));
    QVERIFY(!text("Text_mv")->text().isEmpty());
    app_->clearTrace();

    click("Command_write_all");

    for (const char *name : {"Text_adc", "Text_dsp", "Text_gyh", "Text_mv"})
        QVERIFY2(text(name)->text().isEmpty(), name);
    QCOMPARE(w<QProgressBar>("ProgressBar_MV")->value(), 0);
    QCOMPARE(w<QLabel>("Lable_bfb")->text(), QStringLiteral("0%"));
    // Clearing derived nothing from the board: no read among the writes.
    const QStringList requests = app_->requests();
    // Only one OWIR request, the link test, comes before the save.
    QCOMPARE(int(requests.mid(0, requests.indexOf(kSave)).filter(QStringLiteral("OWIR")).size()), 1);
}

void TestReadWriteAll::writeAllVerification_data()
{
    // Chooses which part of the write fails: a flash that drops the write to 0x8D, a save with no
    // answer, or the fifth read-back going silent.
    QTest::addColumn<QString>("fault"); // "flash-drop", "save-silent", "readback-silent"
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    // With a silent save no read-back is tried. A silent fifth read stops after five reads. A
    // dropped flash byte still has every written block read.
    QTest::addColumn<int>("readBacks");

    // Each message says what the board holds: saved but different, perhaps
    // saved, saved but not read back.
    const QString differs = QStringLiteral("新参数已保存，但读回的数据与写入的不一致。");
    const QString unconfirmed = QStringLiteral(
        "保存命令没有得到确认：板卡可能已保存新参数，也可能仍为原来保存的参数，请重新读取核对。");
    const QString notReadBack = QStringLiteral("新参数已保存，但无法读回核对。");
    // clang-format off
    QTest::newRow("flash drops a byte") << "flash-drop"
                                        << "校验失败：板卡保存的数据与写入的不一致。\n" + differs + "\n滤波系数: 写入 20，读回 10"
                                        << "校验失败：板卡保存的数据与写入的不一致。 " + differs
                                        << int(writtenBlocks().size());
    QTest::newRow("save not answered") << "save-silent" << kWriteFailed + "\n" + unconfirmed
                                       << kWriteFailed + " " + unconfirmed << 0;
    QTest::newRow("read-back times out") << "readback-silent" << "校验失败：无法读回板卡数据。\n" + notReadBack
                                         << "校验失败：无法读回板卡数据。 " + notReadBack << 5;
    // clang-format on
}

// Write all counts as done only when a power-cycled board gives back what
// was written; anything else is said, and never as success.
void TestReadWriteAll::writeAllVerification()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(QString, status);
    QFETCH(int, readBacks);

    readAll();
    text("Text_lvbo")->setText(QStringLiteral("20"));
    if (fault == "flash-drop") {
        // The flash keeps the old value at 0x8D, so the read-back shows 10 against the 20 written.
        app_->sim().faults().settings().flashDropAddress = 0x8D;
        app_->sim().faults().set(sim::Fault::FlashDropsWrite);
    }
    // The hook lambda is not mutable and is copied into the simulator, so its state lives behind
    // shared pointers that every copy can change.
    auto saved = std::make_shared<bool>(false);
    auto reads = std::make_shared<int>(0);
    app_->sim().setRequestHook([fault, saved, reads](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.text == kSave) {
            *saved = true;
            if (fault == "save-silent")
                return sim::HookAction::withFault(sim::Fault::NoReply);
        }
        // The fifth block read after the save times out.
        if (fault == "readback-silent" && *saved && r.keyword == QLatin1String("OWIR") && ++*reads == 5)
            return sim::HookAction::withFault(sim::Fault::NoReply);
        return std::nullopt;
    });
    app_->clearTrace();

    click("Command_write_all");

    QCOMPARE(app_->messages, QStringList{message});
    QCOMPARE(app_->lastStatus(), status);
    QVERIFY(!app_->statusTexts.contains(QStringLiteral("写入并校验完毕。")));
    const QStringList requests = app_->requests();
    const int save = int(requests.indexOf(kSave));
    // The save must have been sent in every case; reads are counted only after it.
    QVERIFY(save > 0);
    QCOMPARE(int(requests.mid(save).filter(QStringLiteral("OWIR")).size()), readBacks);
    // The window keeps the operator's values for a second try.
    QCOMPARE(text("Text_lvbo")->text(), QStringLiteral("20"));
    // Write all stays enabled and the bar is empty, ready for another attempt.
    QVERIFY(w<QPushButton>("Command_write_all")->isEnabled());
    QCOMPARE(app_->ctx().progress->value(), 0);
}

QTEST_MAIN(TestReadWriteAll)
#include "tst_read_write_all.moc"
