// "通信记录": the exchanges as a table over the ring, filter, pause, clear,
// CSV, and the window toggled from the status bar.

#include "support/app_fixture.h"

#include "tool_link/exchange_ring.h"
#include "ui/engineering/trace_view.h"
#include "ui/window/window_extras.h"
#include "ui_transmitter_page.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Builds a record whose time, key, bytes and duration are always the same, so every cell and CSV
// field can be predicted; only a Payload outcome gets a decoded text, so a timed-out record leaves
// decoded empty.
core::ExchangeRecord record(const QString &command,
                            core::ExchangeRecord::Outcome outcome = core::ExchangeRecord::Outcome::Payload,
                            const QString &result = QStringLiteral("OK"))
{
    core::ExchangeRecord r;
    // Eight o'clock plus 5 ms, which the time column renders as "08:00:00.005".
    r.at = QTime(8, 0, 0, 5);
    r.command = command;
    r.key = 1;
    // These byte arrays appear in the hex columns as space-separated upper-case pairs, "7D 56 57"
    // sent and "7B 4F 4B" received.
    r.sent = QByteArray::fromHex("7d5657");
    r.received = QByteArray::fromHex("7b4f4b");
    if (outcome == core::ExchangeRecord::Outcome::Payload)
        r.decoded = QStringLiteral("{OK7F}");
    r.outcome = outcome;
    r.result = result;
    // Shows as "17" both in the table's last column and in the took_ms CSV field.
    r.tookMs = 17;
    return r;
}

// Reads the display text of one column from the top row down, so a test can compare a whole column
// with an expected list in row order.
QStringList column(const ui::ExchangeTraceModel &model, int col)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, col).data().toString();
    return texts;
}

} // namespace

class TestTraceView : public QObject {
    Q_OBJECT
private slots:
    void rowsFollowTheRing();
    void cells();
    void filter_data();
    void filter();
    void pauseAndClear();
    void csv();
    void windowShowsTheOperationsExchanges();
    void portLatency();
};

void TestTraceView::rowsFollowTheRing()
{
    // Capacity 5, so after twelve appends only C7 to C11 can remain.
    core::ExchangeRing ring(5);
    ui::ExchangeTraceModel model(ring);
    // After every change signal the tester checks that the model's rows and signals agree, and it
    // fails the test through QtTest when they do not.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int i = 0; i < 3; ++i)
        ring.append(record(QStringLiteral("C%1").arg(i)));
    QCOMPARE(column(model, ui::ExchangeTraceModel::Command), (QStringList{"C0", "C1", "C2"}));

    // The spy starts only after the first three appends, so it counts only the removals that
    // overflowing the ring causes.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    for (int i = 3; i < 12; ++i)
        ring.append(record(QStringLiteral("C%1").arg(i)));
    // As many rows as the ring holds, the oldest gone from the top.
    QCOMPARE(column(model, ui::ExchangeTraceModel::Command), (QStringList{"C7", "C8", "C9", "C10", "C11"}));
    // Twelve records into five slots drop seven (C0 to C6), and each drop is its own rowsRemoved
    // emission.
    QCOMPARE(removed.size(), 7);
}

void TestTraceView::cells()
{
    // A default ring; two records fit in it.
    core::ExchangeRing ring;
    ui::ExchangeTraceModel model(ring);
    ring.append(
        record(QStringLiteral("OWIRA=8N=3"), core::ExchangeRecord::Outcome::Payload, QStringLiteral("1 2 3 4")));
    ring.append(
        record(QStringLiteral("VER"), core::ExchangeRecord::Outcome::TimedOut, QStringLiteral("Err (time-out)")));

    // Expected text per column, in column order: time, command, payload, sent hex, received hex,
    // result, took ms.
    const QStringList ok = {"08:00:00.005", "OWIRA=8N=3", "1 2 3 4", "7D 56 57", "7B 4F 4B", "OK", "17"};
    // A timed-out record shows an empty payload even though its result text is set, and its result
    // column shows the time-out word instead of that text.
    const QStringList silent = {"08:00:00.005", "VER", "", "7D 56 57", "7B 4F 4B", "超时", "17"};
    // The loop runs to ColumnCount, so both expected lists must hold exactly that many entries.
    for (int c = 0; c < ui::ExchangeTraceModel::ColumnCount; ++c) {
        QCOMPARE(model.index(0, c).data().toString(), ok.at(c));
        QCOMPARE(model.index(1, c).data().toString(), silent.at(c));
    }
    // The details that have no column of their own.
    QVERIFY(model.index(1, 0).data(Qt::ToolTipRole).toString().contains(QLatin1String("Err (time-out)")));
}

// Each row gives a filter text and the commands that stay visible, in ring order.
void TestTraceView::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("commands");
    // Empty text hides nothing.
    QTest::newRow("everything") << "" << QStringList{"VER", "OWIRA=8N=3", "A_ADP"};
    // Lower-case input still matches the upper-case command, so matching ignores case.
    QTest::newRow("command, any case") << "owir" << QStringList{"OWIRA=8N=3"};
    // Only the VER record's result, which fills its payload column, contains this text.
    QTest::newRow("payload") << "KR21" << QStringList{"VER"};
    // The displayed result word of the timed-out record matches, not only the stored result text.
    QTest::newRow("result word") << "超时" << QStringList{"A_ADP"};
    // This text occurs only in the failed record's result, which has no column of its own and
    // appears in the tooltip, yet the filter still finds it.
    QTest::newRow("reason of a failure") << "time-out" << QStringList{"A_ADP"};
    // Lower-case spaced hex matches the sent column; every record has the same bytes, so all three
    // stay.
    QTest::newRow("bytes in hex") << "7d 56" << QStringList{"VER", "OWIRA=8N=3", "A_ADP"};
    QTest::newRow("nothing") << "xyz" << QStringList{};
}

void TestTraceView::filter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, commands);
    core::ExchangeRing ring;
    ui::ExchangeTraceModel model(ring);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ring.append(record(QStringLiteral("VER"), core::ExchangeRecord::Outcome::Payload, QStringLiteral("KR21V1.04")));
    // The filter is set after the first append and before the other two, so both an existing row
    // and new arrivals must pass through it.
    model.setFilterText(text);
    ring.append(
        record(QStringLiteral("OWIRA=8N=3"), core::ExchangeRecord::Outcome::Payload, QStringLiteral("1 2 3 4")));
    ring.append(
        record(QStringLiteral("A_ADP"), core::ExchangeRecord::Outcome::TimedOut, QStringLiteral("Err (time-out)")));
    // Entries before and after the filter was set are judged alike.
    QCOMPARE(column(model, ui::ExchangeTraceModel::Command), commands);
    // Clearing the filter brings all three rows back.
    model.setFilterText(QString());
    QCOMPARE(model.rowCount(), 3);
}

void TestTraceView::pauseAndClear()
{
    // Capacity 4, so the fifth append evicts A.
    core::ExchangeRing ring(4);
    ui::TraceView view(ring);
    // The view's own model; pause and clear below go through the view's buttons, found by object
    // name.
    ui::ExchangeTraceModel &model = view.model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ring.append(record(QStringLiteral("A")));
    ring.append(record(QStringLiteral("B")));

    // The first click pauses.
    view.findChild<QPushButton *>(QStringLiteral("Trace_pause"))->click();
    QVERIFY(model.isPaused());
    // Appending C, D and E into a ring of four evicts A, so the ring holds B to E while the table
    // holds only B.
    for (const char *c : {"C", "D", "E"})
        ring.append(record(QString::fromLatin1(c)));
    // Nothing new shows; what the ring let go leaves the table all the same.
    QCOMPARE(column(model, ui::ExchangeTraceModel::Command), QStringList{"B"});
    // The three records appended while paused are counted; the eviction of A is not.
    QCOMPARE(model.missedWhilePaused(), 3);

    // The second click resumes: the held-back records appear at once and the count returns to
    // zero.
    view.findChild<QPushButton *>(QStringLiteral("Trace_pause"))->click();
    QCOMPARE(column(model, ui::ExchangeTraceModel::Command), (QStringList{"B", "C", "D", "E"}));
    QCOMPARE(model.missedWhilePaused(), 0);

    // Clear empties the ring itself, not only the table.
    view.findChild<QPushButton *>(QStringLiteral("Trace_clear"))->click();
    QVERIFY(ring.isEmpty());
    QCOMPARE(model.rowCount(), 0);
    // After a clear, new records show again as usual.
    ring.append(record(QStringLiteral("F")));
    QCOMPARE(column(model, ui::ExchangeTraceModel::Command), QStringList{"F"});
}

void TestTraceView::csv()
{
    core::ExchangeRing ring;
    ui::TraceView view(ring);
    // A comma in the command and quotes in the result exercise CSV quoting.
    core::ExchangeRecord quoted = record(QStringLiteral("W_A_DSL=1,5"), core::ExchangeRecord::Outcome::Payload,
                                         QStringLiteral("say \"hi\""));
    // A result that starts with "=" exercises the guard against spreadsheet formulas.
    core::ExchangeRecord formula = record(QStringLiteral("VER"), core::ExchangeRecord::Outcome::Payload,
                                          QStringLiteral("=1+2"));
    // Only this record has stale bytes; they are exported as "00 FF".
    formula.stale = QByteArray::fromHex("00ff");
    ring.append(quoted);
    ring.append(formula);
    ring.append(
        record(QStringLiteral("A_ADP"), core::ExchangeRecord::Outcome::TimedOut, QStringLiteral("Err (time-out)")));
    // Typing into the filter box filters the export too: both payload records show OK in their
    // result column, while the timed-out record has OK in no shown text and is left out.
    view.findChild<QLineEdit *>(QStringLiteral("Trace_filter"))->setText(QStringLiteral("OK"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.csv"));
    QString why;
    // saveCsv returns false and writes a reason through the pointer; the reason is printed if the
    // save fails.
    QVERIFY2(view.saveCsv(path, &why), qPrintable(why));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // The file starts with the three-byte UTF-8 byte order mark, which is cut off before the lines
    // are split.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    // Splitting on '\n' leaves an empty last element after the final newline; trimmed() later
    // removes any '\r'.
    const QList<QByteArray> lines = csv.mid(3).split('\n');
    // The header, the two rows the filter shows, and the end of the last line.
    QCOMPARE(lines.size(), 4);
    // The header has fields beyond the table's columns: key, stale_hex, decoded, detail and
    // truncated are exported too.
    QCOMPARE(lines.at(0).trimmed(), QByteArray("time,command,payload,sent_hex,received_hex,result,took_ms,key,"
                                               "stale_hex,decoded,detail,truncated"));
    // Fields that contain a comma or a quote are wrapped in double quotes with the inner quotes
    // doubled; detail repeats the result text, and truncated is 0.
    QCOMPARE(lines.at(1).trimmed(),
             QByteArray("08:00:00.005,\"W_A_DSL=1,5\",\"say \"\"hi\"\"\",7D 56 57,7B 4F 4B,OK,17,1,,{OK7F},"
                        "\"say \"\"hi\"\"\",0"));
    // A reply is never taken for a spreadsheet formula.
    QCOMPARE(lines.at(2).trimmed(),
             QByteArray("08:00:00.005,VER,'=1+2,7D 56 57,7B 4F 4B,OK,17,1,00 FF,{OK7F},'=1+2,0"));

    // A path inside a directory that does not exist makes saveCsv fail and leaves a non-empty
    // reason.
    QVERIFY(!view.saveCsv(dir.filePath(QStringLiteral("missing/dir/trace.csv")), &why));
    QVERIFY(!why.isEmpty());
}

// The window's button opens the trace window, which shows each frame the
// operations sent, once.
void TestTraceView::windowShowsTheOperationsExchanges()
{
    AppFixture fx;
    // The fixture's window runs against the simulator's link from here on.
    fx.attachLink();
    ui::WindowExtras &extras = fx.window().extras();
    QToolButton *button = fx.find<QToolButton>(QStringLiteral("traceViewButton"));
    QVERIFY(button);
    QVERIFY(!button->isChecked());
    // No trace view exists before the button's first click.
    QVERIFY(!extras.traceView());

    // Emptying the trace first leaves the table holding only the exchanges of the read-all below.
    fx.clearTrace();
    fx.ctx().transmitterUi->Command_read_all->click();
    const QStringList requests = fx.requests();
    // Read-all sends more than thirty requests, enough to show every frame in order.
    QVERIFY(requests.size() > 30);

    // The click creates the view and shows it as a separate top-level window.
    button->click();
    ui::TraceView *view = extras.traceView();
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QVERIFY(view->isWindow());
    // The simulator's link has no latency to tell.
    QCOMPARE(view->latencyShown(), QStringLiteral("端口延迟: 未知"));
    const ui::ExchangeTraceModel &model = view->model();
    // Same count and same order as the requests, so each frame appears exactly once.
    QCOMPARE(model.rowCount(), requests.size());
    QCOMPARE(column(model, ui::ExchangeTraceModel::Command), requests);
    // Picks one block read by its command and checks that it succeeded and has a payload.
    const int firstBlock = int(requests.indexOf(QStringLiteral("OWIRA=0N=3")));
    QVERIFY(firstBlock >= 0);
    QCOMPARE(model.index(firstBlock, ui::ExchangeTraceModel::Result).data().toString(), QStringLiteral("OK"));
    QVERIFY(!model.index(firstBlock, ui::ExchangeTraceModel::Payload).data().toString().isEmpty());

    // New exchanges come in while the window is open.
    fx.sim().faults().set(sim::Fault::NoReply);
    // With the NoReply fault the simulator does not answer, so this exchange ends as a time-out
    // and appears as a new last row while the window is open.
    fx.ctx().exchange->Comm_Send(QStringLiteral("VER"), 400);
    QCOMPARE(model.rowCount(), requests.size() + 1);
    QCOMPARE(model.index(model.rowCount() - 1, ui::ExchangeTraceModel::Result).data().toString(),
             QStringLiteral("超时"));

    // Closing the window unchecks the button; the next click shows the same view pointer again.
    view->close();
    QVERIFY(!button->isChecked());
    button->click();
    QVERIFY(view->isVisible());
}

void TestTraceView::portLatency()
{
    core::ExchangeRing ring(5);
    ui::TraceView view(ring);
    // With no latency source the label shows the unknown text.
    QCOMPARE(view.latencyShown(), QStringLiteral("端口延迟: 未知"));
    QString latency = QStringLiteral("1 ms (低延迟)");
    // The lambda captures the string by reference, so later changes to it are seen at the next
    // refresh.
    view.setLatencySource([&latency] { return latency; });
    // Setting a source refreshes the label at once.
    QCOMPARE(view.latencyShown(), QStringLiteral("端口延迟: 1 ms (低延迟)"));
    // Another port (or none): shown once the table changes.
    latency.clear();
    ring.append(record(QStringLiteral("VER")));
    // An empty latency text falls back to unknown; the refresh comes from the table's change,
    // possibly later, so the check waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(view.latencyShown(), QStringLiteral("端口延迟: 未知"), 10000);
}

QTEST_MAIN(TestTraceView)
#include "tst_trace_view.moc"
