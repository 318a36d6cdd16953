// How fast the calibration records are where an operator feels it:
//
// - recording one event on the bench's SQLite database (hash-chained and signed, each one committed,
//   fully synced, before the call returns): median, 95th percentile, worst;
// - opening a page of the history on a database of 100,000 records, for the
//   filters the history page offers (first page, a deep page, one board, one
//   operator, a month, failed, no verification, and together), first run and
//   median of the repeats, plus opening one record with its events;
// - checking every record of those 100,000 (records check: hash chains,
//   signatures, marks);
// - store and forward: events recorded while the factory server is away, then
//   sent when it is back (a throw-away PostgreSQL server started here, as the
//   tests do): items per second until the queue is empty.
//
// The 100,000 records are written with the store's own statements in one
// transaction (one commit each would take hours of fsyncs), with the events a real
// calibration leaves: images, DAC calibration, collects, verification runs
// with their readings, the end.
//
//   vm8kp-records-bench [--records N] [--events N] [--forward N] [--db PATH] [--no-server]
//
// --db keeps (and reuses) the history database at PATH.

#include "sample_history.h"

#include "records/chain.h"
#include "records/record_sql.h"
#include "records/record_store.h"
#include "records/server_setup.h"
#include "records/temporary_postgres.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace records;

namespace {

// Each goal is compared with one figure only: the append goal with the median time per event, the
// page goal with the slowest median over all filter cases, and the check goal with the wall time
// of one full check.
constexpr double kAppendGoalMs = 5.0;
constexpr double kPageGoalMs = 300.0;
constexpr double kCheckGoalS = 60.0;

// Picks the nearest rank after sorting a copy, so the caller's order is kept. For example, 20
// values at p = 0.95 give index size_t(0.95 × 19 + 0.5) = 18, the second largest. p = 1.0 gives
// the largest value, and an empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Times single appends on a fresh store in the throw-away folder, all into one record. It then
// times, without the database, the hash-chain link and signature that each append includes.
void benchAppend(const QString &folder, int count)
{
    StoreConfig config;
    config.localPath = folder + QStringLiteral("/append.sqlite");
    config.keyPath = folder + QStringLiteral("/append.key");
    RecordStore store(config);
    // The fixed seed makes the generated events the same on every run, so runs compare like with
    // like.
    QRandomGenerator random(3);
    RecordHeader header;
    header.boardId = QStringLiteral("VM8KP-00001");
    header.operatorName = QStringLiteral("bench");
    // Every event below goes into this one record, so its chain keeps growing through the whole
    // measurement.
    QString uuid = store.beginRecord(header);
    std::vector<double> times;
    times.reserve(size_t(count));
    QElapsedTimer clock;
    // The condition is checked only after a whole batch of calibration events, so more than count
    // events can be timed. A count of 0, or a non-number given to --events, times none, and the
    // percentiles then print 0.
    while (int(times.size()) < count) {
        for (const Event &e :
             bench::calibrationEvents(random, QStringLiteral("VM8KP-00001"), QDateTime::currentDateTimeUtc(), true)) {
            // The clock restarts for each event, so making the events is not timed, only
            // store.append.
            clock.start();
            store.append(uuid, e);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    const double median = percentile(times, 0.5);
    std::printf("Recording an event (SQLite, hash-chained and signed, committed and synced each): %d events\n"
                "  median %.2f ms, p95 %.2f ms, worst %.2f ms  (goal: median <= %.0f ms: %s)\n",
                int(times.size()), median, percentile(times, 0.95), percentile(times, 1.0), kAppendGoalMs,
                median <= kAppendGoalMs ? "met" : "NOT MET");
    // The error is only reported after the timings, so appends that failed are still counted in
    // the figures above.
    if (!store.lastError().isEmpty())
        std::printf("  error: %s\n", qPrintable(store.lastError()));

    // Of that, the link itself: canonical text, SHA-256 over the previous
    // hash and it, the signature.
    QString error;
    // Loads the key file the store just used, or makes one if it is missing. If neither works, the
    // link timing is skipped without a message.
    const std::optional<detail::BenchKey> key = detail::BenchKey::loadOrCreate(config.keyPath, &error);
    if (!key)
        return;
    const QList<Event> events = bench::calibrationEvents(random, QStringLiteral("VM8KP-00001"),
                                                         QDateTime::currentDateTimeUtc(), true);
    std::vector<double> links;
    // The chain starts from a hash over an empty previous value and the text "header". Each link
    // after that hashes the previous hash together with the event's canonical text.
    QByteArray previous = detail::chainHash({}, "header");
    for (int i = 0; i < count; ++i) {
        // The one batch of events is reused in a cycle, so count links can be timed from a single
        // batch.
        const Event &e = events[i % events.size()];
        clock.start();
        // Sequence numbers start at 1 and follow the loop index, as if every event were appended
        // to the same record in turn.
        const QByteArray text = detail::eventChainText(i + 1, e.kind, e.at.toMSecsSinceEpoch(),
                                                       detail::dataText(e.data));
        previous = detail::chainHash(previous, text);
        const QByteArray signature = key->sign(previous);
        links.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The signature is made only to be timed. Marking it unused keeps it without a compiler
        // warning.
        Q_UNUSED(signature)
    }
    std::printf("  of which the hash-chain link and its signature: median %.3f ms\n", percentile(links, 0.5));
}

// Opens the history database and times the opening. It then times a 50-row page with its total
// count for each filter case, repeated, and finally opening single records with their events.
void benchHistory(const QString &path, int repeats)
{
    QElapsedTimer clock;
    clock.start();
    StoreConfig config;
    config.localPath = path;
    config.keyPath = path + QStringLiteral(".key");
    RecordStore store(config);
    std::printf("History on %s (%.1f MB)\n  opening the store: %.1f ms\n", qPrintable(path),
                double(QFileInfo(path).size()) / 1e6, double(clock.nsecsElapsed()) / 1e6);

    // A page of one row from the start gives the total for the "last page" offset and a real board
    // id for the board filter. On an empty history value(0) yields a default Summary, so the board
    // id is empty.
    const Page all = store.list({}, 0, 1);
    const QString someBoard = all.rows.value(0).header.boardId;
    struct Case {
        const char *name;
        Filter filter;
        int offset;
    };
    // Builds a Filter by letting the lambda set its fields, so each case can be written inline in
    // the constant list below.
    auto filter = [](std::function<void(Filter &)> set) {
        Filter f;
        set(f);
        return f;
    };
    // The month filter covers [1 March 2025, 1 April 2025) in UTC, whatever range the sample
    // history happens to span.
    const QDateTime month(QDate(2025, 3, 1), QTime(0, 0), QTimeZone::utc());
    const std::vector<Case> cases = {
        {"first page, no filter", {}, 0},
        {"page at offset 50,000", {}, 50000},
        {"last page", {}, int(all.total) - 50},
        {"one board", filter([&](Filter &f) { f.boardId = someBoard; }), 0},
        {"one operator", filter([](Filter &f) { f.operatorName = QStringLiteral("operator-7"); }), 0},
        {"one month", filter([&](Filter &f) {
             f.from = month;
             f.to = month.addMonths(1);
         }),
         0},
        {"failed", filter([](Filter &f) { f.verdict = Verdict::Fail; }), 0},
        {"failed, page at offset 5,000", filter([](Filter &f) { f.verdict = Verdict::Fail; }), 5000},
        {"passed", filter([](Filter &f) { f.verdict = Verdict::Pass; }), 0},
        {"no verification", filter([](Filter &f) { f.verdict = Verdict::None; }), 0},
        {"operator + month + passed", filter([&](Filter &f) {
             f.operatorName = QStringLiteral("operator-7");
             f.from = month;
             f.to = month.addMonths(1);
             f.verdict = Verdict::Pass;
         }),
         0},
    };
    std::printf("  a page of 50 rows with its total count (first run / median of %d), goal <= %.0f ms:\n", repeats,
                kPageGoalMs);
    double worst = 0;
    for (const Case &c : cases) {
        std::vector<double> times;
        qint64 total = 0;
        int rows = 0;
        QString error;
        // The same query runs every time. The first run is printed on its own and is also included
        // in the median, so any cold-cache cost shows in both.
        for (int i = 0; i < repeats; ++i) {
            clock.start();
            const Page page = store.list(c.filter, c.offset, 50);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            total = page.total;
            rows = int(page.rows.size());
            error = page.error;
        }
        const double median = percentile(times, 0.5);
        // Only the medians are compared, so a single slow first run does not decide whether the
        // goal is met.
        worst = std::max(worst, median);
        std::printf("    %-30s %8.1f / %7.1f ms  (%lld matching, %d shown)%s%s\n", c.name, times.front(), median, total,
                    rows, error.isEmpty() ? "" : "  error: ", qPrintable(error));
    }
    std::printf("  slowest median %.1f ms: goal %s\n", worst, worst <= kPageGoalMs ? "met" : "NOT MET");

    std::vector<double> times;
    // Twenty records from offset 1000, away from the start of the list, are each loaded in full.
    // The result is discarded, because only the time counts.
    const Page page = store.list({}, 1000, 20);
    for (const Summary &s : page.rows) {
        clock.start();
        store.record(s.uuid);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("  opening one record with its events: median %.2f ms\n", percentile(times, 0.5));
}

// records check of the whole history: every chain, the newest link's
// signature, the marks, the outbox.
void benchCheck(const QString &path)
{
    StoreConfig config;
    config.localPath = path;
    config.keyPath = path + QStringLiteral(".key");
    RecordStore store(config);
    QElapsedTimer clock;
    clock.start();
    // The whole check is timed as one call, and only the first database in the report is printed.
    const CheckReport report = store.check();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const DatabaseCheck &d = report.databases.first();
    std::printf("Checking every record (records check): %lld records in %.1f s, %d broken, %d unchained%s%s  "
                "(goal: <= %.0f s: %s)\n",
                d.records, seconds, int(d.broken.size()), int(d.unchained.size()),
                d.read ? "" : "  error: ", qPrintable(d.error), kCheckGoalS,
                seconds <= kCheckGoalS ? "met" : "NOT MET");
}

// Returns true only when nothing is left to forward. While items remain, it runs the event loop in
// waits of up to 50 ms until the deadline passes.
bool waitForQueue(RecordStore &store, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (store.pendingForward() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return store.pendingForward() == 0;
}

void benchForward(const QString &folder, int count)
{
    // Sets the password in the environment before the server starts, so that the connections made
    // below can log in.
    TemporaryPostgres::setPasswordEnvironment();
    TemporaryPostgres server;
    QString error;
    if (!server.start(&error) || !server.createDatabase(QStringLiteral("records"), &error)) {
        std::printf("Store and forward: no PostgreSQL server (%s)\n", qPrintable(error));
        return;
    }
    // As a factory runs it: the schema set up by its owner (here the
    // superuser), the bench connecting as the insert-only role.
    const QString benchRole = QString::fromLatin1(kDefaultBenchRole);
    // As the superuser, this creates the login role on the postgres database, then applies the
    // schema setup to the records database for that role. If creating the role fails, a failed
    // result carrying the error stands in for the setup result.
    const ServerSetupResult setup = server.runSql(
                                        QStringLiteral("postgres"),
                                        {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                                             .arg(benchRole, QString::fromLatin1(TemporaryPostgres::kPassword))},
                                        &error)
                                        ? applyServerSetup(
                                            *parseServerUrl(server.url(QStringLiteral("records")), &error), benchRole,
                                            QStringLiteral("bench"))
                                        : ServerSetupResult{false, 0, 0, error};
    if (!setup.ok) {
        std::printf("Store and forward: the server could not be set up (%s)\n", qPrintable(setup.error));
        return;
    }
    StoreConfig config;
    config.localPath = folder + QStringLiteral("/forward.sqlite");
    config.keyPath = folder + QStringLiteral("/forward.key");
    // Swaps the "//user@" part of the superuser's URL for the bench role, so the store connects
    // with the role's insert-only rights.
    config.serverUrl = server.url(QStringLiteral("records"))
                           .replace(QStringLiteral("//%1@").arg(QLatin1String(TemporaryPostgres::kUser)),
                                    QStringLiteral("//%1@").arg(benchRole));
    RecordStore store(config);
    // Lets the fresh store settle with the server up (at most 30 s). Anything still queued at the
    // end then comes only from the events recorded while the server is away.
    if (!waitForQueue(store, 30000) || !store.lastError().isEmpty()) {
        std::printf("Store and forward: %s\n", qPrintable(store.lastError()));
        return;
    }
    // With the server stopped, every append below can only be queued locally.
    server.stop(&error);

    QRandomGenerator random(5);
    std::vector<double> times;
    QElapsedTimer clock;
    int items = 0;
    // items counts each record begun plus each event appended to it. The loop stops after a whole
    // batch, so items can exceed count.
    while (items < count) {
        RecordHeader header;
        header.boardId = QStringLiteral("VM8KP-%1").arg(items);
        const QString uuid = store.beginRecord(header);
        ++items;
        for (const Event &e :
             bench::calibrationEvents(random, QStringLiteral("VM8KP-00001"), QDateTime::currentDateTimeUtc(), true)) {
            clock.start();
            store.append(uuid, e);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            ++items;
        }
    }
    std::printf("Store and forward (PostgreSQL %s on this machine)\n"
                "  recording while the server is away: median %.2f ms per event; %d items queued\n",
                qPrintable(server.url(QStringLiteral("records"))), percentile(times, 0.5), store.pendingForward());

    if (!server.start(&error)) {
        std::printf("  server did not come back: %s\n", qPrintable(error));
        return;
    }
    clock.start();
    // retryNow asks the store to send at once rather than waiting. The clock already runs, so the
    // sending time includes this call.
    store.retryNow();
    const bool done = waitForQueue(store, 300000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // The rate divides the items counted while recording by the time until the queue was empty, or
    // until 300 s had passed if it never emptied.
    std::printf("  sending them once it is back: %.2f s, %.0f items/s%s\n", seconds, items / seconds,
                done ? "" : "  (NOT FINISHED)");
    if (!store.lastError().isEmpty())
        std::printf("  error: %s\n", qPrintable(store.lastError()));
}

} // namespace

// Runs in order: appends in the throw-away folder, the history built if it is missing, page and
// record timings, the full check, and then store and forward unless --no-server is given.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Benchmark of the calibration records."));
    parser.addHelpOption();
    QCommandLineOption recordsOption(QStringLiteral("records"), QStringLiteral("Records in the history."),
                                     QStringLiteral("N"), QStringLiteral("100000"));
    QCommandLineOption eventsOption(QStringLiteral("events"), QStringLiteral("Events recorded one by one."),
                                    QStringLiteral("N"), QStringLiteral("1000"));
    QCommandLineOption forwardOption(QStringLiteral("forward"), QStringLiteral("Items queued for the server."),
                                     QStringLiteral("N"), QStringLiteral("10000"));
    QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("Keep the history database here."),
                                QStringLiteral("PATH"));
    QCommandLineOption noServerOption(QStringLiteral("no-server"), QStringLiteral("Skip store and forward."));
    parser.addOptions({recordsOption, eventsOption, forwardOption, dbOption, noServerOption});
    parser.process(app);

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    benchAppend(folder.path(), parser.value(eventsOption).toInt());

    const QString historyPath = parser.isSet(dbOption) ? parser.value(dbOption)
                                                       : folder.filePath(QStringLiteral("history.sqlite"));
    // A database that already exists at the path is reused as it is, whatever --records says. Only
    // a missing one is built.
    if (!QFileInfo::exists(historyPath)) {
        QElapsedTimer clock;
        clock.start();
        if (!bench::buildHistory(historyPath, parser.value(recordsOption).toInt()))
            return 1;
        std::printf("(built %d records in %.1f s)\n", parser.value(recordsOption).toInt(),
                    double(clock.elapsed()) / 1e3);
    }
    // The page timings always use 5 repeats, since there is no option for this bench.
    benchHistory(historyPath, 5);
    benchCheck(historyPath);

    if (!parser.isSet(noServerOption))
        benchForward(folder.path(), parser.value(forwardOption).toInt());
    return 0;
}
