// How fast the history window and the certificates are where an operator
// feels it, on a bench database of 100,000 records:
//
// - opening the history window: from constructing it to the first page of
//   the list painted (first run and median of the repeats), and the same
//   after a filter (one board, failed);
// - opening one record below the list (tables, events, plot);
// - writing a record's PDF certificate (first one, with the fonts still to
//   load, and median).
//
// The records are written with the store's own statements in one
// transaction (as vm8kp-records-bench does), each with the events a real
// calibration leaves, its verification runs with five points and their
// readings; about one in a hundred corrects an earlier record.
//
//   vm8kp-history-bench [--records N] [--repeats N] [--db PATH] [--screenshot STEM]
//
// --db keeps (and reuses) the database at PATH. --screenshot saves pictures
// of the window and of a certificate instead of measuring. Without a display the
// benchmark runs on the offscreen platform.

#include "sample_history.h"

#include "records/certificate_content.h"
#include "records/print/certificate_pdf.h"
#include "records/record_sql.h"
#include "records/record_store.h"
#include "records/stats.h"
#include "text/translated.h"
#include "ui/records/history_model.h"
#include "ui/records/history_window.h"
#include "ui/records/record_view.h"
#include "ui/window/fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace records;

namespace {

constexpr double kOpenGoalMs = 300.0;
constexpr double kCertificateGoalMs = 500.0;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Notes the first paint of a widget after it was armed.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

bool waitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// From constructing the window to its list's first page painted.
double openWindow(RecordStore &store, qint64 *rows)
{
    QElapsedTimer clock;
    clock.start();
    ui::HistoryWindow window(store);
    const double built = double(clock.nsecsElapsed()) / 1e6;
    PaintWatch watch;
    window.table()->viewport()->installEventFilter(&watch);
    window.show();
    const double shown = double(clock.nsecsElapsed()) / 1e6;
    const bool painted = waitFor([&] { return watch.painted; });
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (qEnvironmentVariableIsSet("HISTORY_BENCH_DETAIL"))
        std::printf("      built %.1f, shown %.1f, painted %.1f ms\n", built, shown, ms);
    *rows = window.model().total();
    if (!painted)
        std::printf("  (the list was not painted within 10 s)\n");
    return ms;
}

// On an open window, from setting the filter to the list painted again.
double applyFilter(ui::HistoryWindow &window, const records::Filter &filter, qint64 *rows)
{
    PaintWatch watch;
    window.table()->viewport()->installEventFilter(&watch);
    QElapsedTimer clock;
    clock.start();
    window.model().setFilter(filter);
    waitFor([&] { return watch.painted; });
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    window.table()->viewport()->removeEventFilter(&watch);
    *rows = window.model().total();
    return ms;
}

void benchWindow(RecordStore &store, int repeats)
{
    std::printf("The history window (first run / median of %d), goal <= %.0f ms to open:\n", repeats, kOpenGoalMs);
    std::vector<double> times;
    qint64 rows = 0;
    for (int i = 0; i < repeats; ++i)
        times.push_back(openWindow(store, &rows));
    const double open = median(times);
    std::printf("    %-34s %8.1f / %7.1f ms  (%lld records)  goal %s\n", "opening to the first page painted",
                times.front(), open, rows, open <= kOpenGoalMs ? "met" : "NOT MET");

    ui::HistoryWindow window(store);
    window.show();
    waitFor([] { return true; });
    const QString board = store.list({}, 5000, 1).rows.value(0).header.boardId;
    struct Case {
        const char *name;
        records::Filter filter;
    };
    std::vector<Case> cases(3);
    cases[0].name = "filter: one board";
    cases[0].filter.boardId = board;
    cases[1].name = "filter: failed";
    cases[1].filter.verdict = Verdict::Fail;
    cases[2].name = "filter: none again";
    for (const Case &c : cases) {
        times.clear();
        for (int i = 0; i < repeats; ++i) {
            applyFilter(window, {}, &rows);
            times.push_back(applyFilter(window, c.filter, &rows));
        }
        std::printf("    %-34s %8.1f / %7.1f ms  (%lld records)\n", c.name, times.front(), median(times), rows);
    }

    times.clear();
    for (int row = 100; row < 100 + repeats * 4; ++row) {
        QElapsedTimer clock;
        clock.start();
        window.table()->selectRow(row);
        window.recordView()->repaint();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("    %-34s %8s   %7.1f ms\n", "opening a record below the list", "", median(times));
}

void benchCertificates(RecordStore &store, const QString &folder, int repeats)
{
    const Page page = store.list({}, 2000, repeats * 2);
    std::vector<double> times;
    qint64 size = 0;
    for (const Summary &s : page.rows) {
        const std::optional<Record> record = store.record(s.uuid);
        if (!record)
            continue;
        const QString path = folder + QStringLiteral("/certificate-%1.pdf").arg(times.size());
        QString error;
        QElapsedTimer clock;
        clock.start();
        // As the window and the command line issue it: the number from the
        // bench's database, the content, the PDF.
        std::optional<certificate::Options> options = certificate::issue(store, *record, QSettings(), &error);
        if (!options || !print::writePdf(certificate::build(*record, *options), path, &error)) {
            std::printf("  certificate: %s\n", qPrintable(error));
            return;
        }
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        size = QFileInfo(path).size();
    }
    if (times.empty())
        return;
    const double first = times.front();
    const double typical = median(std::vector<double>(times.begin() + 1, times.end()));
    std::printf("PDF certificate of a record (number, content, plot, PDF; %zu records, %.0f kB each):\n"
                "  first %.1f ms (fonts loaded), then median %.1f ms  (goal: <= %.0f ms: %s)\n",
                times.size(), double(size) / 1e3, first, typical, kCertificateGoalMs,
                std::max(first, typical) <= kCertificateGoalMs ? "met" : "NOT MET");
}

// Pictures to look at: the window with the newest record open, each of the
// record's tabs, and the first page of that record's certificate.
bool screenshots(RecordStore &store, const QString &stem)
{
    ui::HistoryWindow window(store);
    window.show();
    waitFor([&] { return window.isVisible(); });
    window.table()->selectRow(0);
    QCoreApplication::processEvents();
    bool ok = window.grab().save(stem + QStringLiteral("-window.png"));
    for (int tab = 1; tab < window.recordView()->tabs()->count(); ++tab) {
        window.recordView()->tabs()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        ok = window.grab().save(stem + QStringLiteral("-tab%1.png").arg(tab)) && ok;
    }
    if (!window.recordView()->record())
        return false;
    const core::trtext::SourceLanguage chinese;
    certificate::Options options;
    options.number = QStringLiteral("SAMPLE-000001");
    const std::unique_ptr<QTextDocument> doc = print::certificateDocument(
        certificate::build(*window.recordView()->record(), options));
    // A4 at 96 dpi less the certificate's margins.
    doc->setPageSize(QSizeF(210 - 36, 297 - 30) / 25.4 * 96);
    QImage page(doc->pageSize().toSize() * 2, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.scale(2, 2);
    doc->drawContents(&painter, QRectF(QPointF(0, 0), doc->pageSize()));
    painter.end();
    return page.save(stem + QStringLiteral("-certificate.png")) && ok;
}

} // namespace

// The line's yield over the whole history: every record's summary, a page
// at a time, and one query for the stations.
void benchStats(RecordStore &store, int repeats)
{
    std::vector<double> times;
    qsizetype rows = 0;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer clock;
        clock.start();
        QString error;
        const std::optional<QList<stats::Row>> gathered = stats::gatherRows(store, {}, &error);
        if (!gathered) {
            std::printf("  stats: %s\n", qPrintable(error));
            return;
        }
        const stats::Yield y = stats::computeYield(*gathered);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        rows = gathered->size();
        if (i == 0)
            std::printf("Yield over the history: %d boards, first-pass yield %.1f %%, %d retests\n", y.total.boards,
                        y.total.firstPassYield().value_or(0) * 100, y.total.retests);
    }
    std::printf("    %-34s %8.1f / %7.1f ms  (%lld records)\n", "counting the yield", times.front(), median(times),
                qint64(rows));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::installFontSubstitutions();
    ui::applyInterfaceFont(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Benchmark of the history window and the certificates."));
    parser.addHelpOption();
    QCommandLineOption recordsOption(QStringLiteral("records"), QStringLiteral("Records in the history."),
                                     QStringLiteral("N"), QStringLiteral("100000"));
    QCommandLineOption repeatsOption(QStringLiteral("repeats"), QStringLiteral("Repeats of each measurement."),
                                     QStringLiteral("N"), QStringLiteral("5"));
    QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("Keep the history database here."),
                                QStringLiteral("PATH"));
    QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                        QStringLiteral("Save pictures of the window and a certificate as "
                                                       "STEM-*.png instead of measuring."),
                                        QStringLiteral("STEM"));
    parser.addOptions({recordsOption, repeatsOption, dbOption, screenshotOption});
    parser.process(app);
    const int repeats = std::max(2, parser.value(repeatsOption).toInt());

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString path = parser.isSet(dbOption) ? parser.value(dbOption)
                                                : folder.filePath(QStringLiteral("history.sqlite"));
    if (!QFileInfo::exists(path)) {
        QElapsedTimer clock;
        clock.start();
        if (!bench::buildHistory(path, parser.value(recordsOption).toInt()))
            return 1;
        std::printf("(built %d records in %.1f s)\n", parser.value(recordsOption).toInt(),
                    double(clock.elapsed()) / 1e3);
    }

    QElapsedTimer clock;
    clock.start();
    StoreConfig config;
    config.localPath = path;
    // The key the sample history was signed with: another one is foreign.
    config.keyPath = path + QStringLiteral(".key");
    RecordStore store(config);
    std::printf("History on %s (%.1f MB), %lld records; opening the store: %.1f ms\n", qPrintable(path),
                double(QFileInfo(path).size()) / 1e6, store.list({}, 0, 0).total, double(clock.nsecsElapsed()) / 1e6);
    if (!store.lastError().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(store.lastError()));
        return 1;
    }

    if (parser.isSet(screenshotOption))
        return screenshots(store, parser.value(screenshotOption)) ? 0 : 1;
    benchWindow(store, repeats);
    benchCertificates(store, folder.path(), repeats);
    benchStats(store, repeats);
    return 0;
}
