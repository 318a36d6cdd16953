/*
 * Drives the raw memory page against the simulated board through AppFixture and compares the
 * requests it traced. Reading all memory sends a power-off and enter-config pair, then block reads
 * four bytes apart, and fills the grid. A block without a reply stops the reading. The single-read
 * fields are parsed into one request, or into none when they cannot be read. The two mode buttons
 * enter and leave configuration mode. init gives each test a fresh fixture with a linked simulator
 * and an empty trace.
 */
#include "support/app_fixture.h"
#include "support/wire_texts.h"

#include "ui_raw_memory_page.h"

#include "board/board.h"
#include "tool_link/wait_service.h"

#include <QProgressBar>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

using wire::kEnterConfig;
using wire::kLeaveConfig;
using wire::kPowerOff;
// The status line expected when a block read gets no reply.
const QString kReadFailed = QStringLiteral("读取失败，不能连接变送器！");

QString cell(QTableWidget *grid, int address)
{
    // Rows and columns are offset by one from the address: for 0x93 (147), row 147/16+1 = 10 and
    // column 147%16+1 = 4.
    return grid->item(address / 16 + 1, address % 16 + 1)->text();
}

} // namespace

class TestRawMemoryPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readAllFillsGrid();
    void readAllStopsAtFailedBlock();
    void singleRead_data();
    void singleRead();
    void modeButtons();

private:
    Ui::RawMemoryPage &ui() { return *fx->ctx().rawUi; }
    std::unique_ptr<AppFixture> fx;
};

void TestRawMemoryPage::init()
{
    // A fresh fixture for each test, so neither the board's memory nor injected faults carry over.
    fx = std::make_unique<AppFixture>();
    fx->attachLink();
    // Clears what linking put in the trace, so requests() begins with the test's own clicks.
    fx->clearTrace();
}

void TestRawMemoryPage::cleanup()
{
    fx.reset();
}

void TestRawMemoryPage::readAllFillsGrid()
{
    sim::Vm8kpBoard &board = fx->sim().board();
    // Marks in the last bytes read and just beyond them.
    board.setRamByte(0x93, 0xAB);
    board.setRamByte(0x94, 0xCD);
    board.saveToFlash();
    const qint64 slept = fx->ctx().wait->sleptMs();

    ui().Command_rd_ram_all->click();

    QStringList expected{kPowerOff, kEnterConfig};
    // Addresses 0, 4, … 144 give 37 reads; N=3 returns four bytes each, so 0x00 to 0x93 are
    // covered.
    for (int a = 0; a <= 144; a += 4)
        expected << QStringLiteral("OWIRA=%1N=3").arg(a);
    QCOMPARE(fx->requests(), expected);
    QCOMPARE(fx->ctx().wait->sleptMs() - slept, qint64(70));

    QTableWidget *grid = ui().MSFlexGrid2;
    // Filled cells are upper-case hex with no leading zero, so a zero byte shows as "0".
    for (int a = 0; a <= 0x93; ++a) {
        if (a >= 0x65 && a < 0x6D)
            continue; // live values, measured anew on every read
        QCOMPARE(cell(grid, a), QString::number(board.ramByte(a), 16).toUpper());
    }
    QCOMPARE(cell(grid, 0x93), QStringLiteral("AB"));
    // 0x94 was never read and holds "0"; the unread cells at 0xF0 to 0xF3 show the same.
    QCOMPARE(cell(grid, 0x94), QStringLiteral("0")); // not read
    for (int a = 0xF0; a <= 0xF3; ++a)
        QCOMPARE(cell(grid, a), QStringLiteral("0"));
    QCOMPARE(fx->ctx().progress->maximum(), 149);
    // After the whole read the bar is back at 0, with its maximum set to 149.
    QCOMPARE(fx->ctx().progress->value(), 0);
    // The board stays in configuration mode.
    QVERIFY(board.inConfigMode());
}

void TestRawMemoryPage::readAllStopsAtFailedBlock()
{
    fx->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.text == QLatin1String("OWIRA=80N=3"))
            return sim::HookAction::withFault(sim::Fault::NoReply);
        return std::nullopt;
    });

    ui().Command_rd_ram_all->click();

    // Blocks at 0, 4, … 80 give 21 reads; nothing is sent after the one that gets no reply.
    QCOMPARE(fx->sim().trace().count(QStringLiteral("OWIR")), 21); // 0 … 80
    QCOMPARE(fx->requests().last(), QStringLiteral("OWIRA=80N=3"));
    QCOMPARE(fx->lastStatus(), kReadFailed);
    // Stopped, not half-way: the bar is back at 0.
    QCOMPARE(fx->ctx().progress->value(), 0);
    // The blocks read so far are in the image; the grid is not refilled.
    QCOMPARE(fx->ctx().board->image().byte(0), fx->sim().board().ramByte(0));
    // The 20 blocks before the failure cover bytes 0 to 79, and those bytes are in the image.
    QCOMPARE(fx->ctx().board->image().byte(79), fx->sim().board().ramByte(79));
    // "00" is the text the grid starts with, unlike the "0" a read writes, so the grid was not
    // filled.
    QCOMPARE(cell(ui().MSFlexGrid2, 0), QStringLiteral("00"));
}

void TestRawMemoryPage::singleRead_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("sent"); // empty: nothing
    QTest::addColumn<QString>("shown");

    // clang-format off
    QTest::newRow("defaults") << "0" << "3" << false << "OWIRA=0N=3" << "86 77 56 0";
    // The four bytes set at address 16 by the test: 0xFA shows as 250.
    QTest::newRow("address 16") << "16" << "3" << false << "OWIRA=16N=3" << "1 2 3 250";
    // 2.5 becomes address 2 and 0.5 becomes N=0, so one byte is read: the 56 that the defaults row
    // shows third.
    QTest::newRow("halves to even") << "2.5" << "0.5" << false << "OWIRA=2N=0" << "56";
    // The request is sent, but with no reply the field shows "Err".
    QTest::newRow("exchange fails") << "0" << "3" << true << "OWIRA=0N=3" << "Err";
    // Refused before anything is sent, so the field keeps "old".
    QTest::newRow("address beyond 16 bits") << "40000" << "3" << false << "" << "old";
    // clang-format on
    // The same reading as every other field: a number with more after it is no number.
    // clang-format off
    QTest::newRow("address not a number") << "12abc" << "3" << false << "" << "old";
    QTest::newRow("count empty") << "0" << "" << false << "" << "old";
    // clang-format on
}

void TestRawMemoryPage::singleRead()
{
    QFETCH(QString, address);
    QFETCH(QString, count);
    QFETCH(bool, fails);
    QFETCH(QString, sent);
    QFETCH(QString, shown);

    // Known bytes at address 16, for the "address 16" row.
    fx->sim().board().setRamBytes(16, QByteArray("\x01\x02\x03\xFA", 4));
    if (fails)
        fx->sim().faults().set(sim::Fault::NoReply);
    ui().Text_ad->setText(address);
    ui().Text_num->setText(count);
    ui().Text_data->setText(QStringLiteral("old"));
    const auto imageBefore = fx->ctx().board->image().bytes();

    ui().Command_rd->click();

    QCOMPARE(ui().Text_data->text(), shown);
    const QStringList requests = fx->requests();
    QCOMPARE(requests.isEmpty() ? QString() : requests.first(), sent);
    // Refused input shows a message and sends nothing. A request sent, even one that fails, shows
    // no message.
    QCOMPARE(fx->messages.isEmpty(), !sent.isEmpty());
    // A single read does not change the board image, and the grid keeps its starting "00".
    QVERIFY(fx->ctx().board->image().bytes() == imageBefore);
    QCOMPARE(cell(ui().MSFlexGrid2, 0), QStringLiteral("00"));
}

void TestRawMemoryPage::modeButtons()
{
    ui().Command_jh->click();
    QVERIFY(fx->sim().board().inConfigMode());
    ui().Command_js->click();
    QVERIFY(!fx->sim().board().inConfigMode());
    // Entering configuration mode sends power-off and then the enter word; leaving sends only the
    // leave word.
    QCOMPARE(fx->requests(), (QStringList{kPowerOff, kEnterConfig, kLeaveConfig}));
}

QTEST_MAIN(TestRawMemoryPage)
#include "tst_raw_memory_page.moc"
