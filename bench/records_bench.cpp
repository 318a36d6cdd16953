// How fast the calibration records are where an operator feels it:
//
// - recording one event on the bench's SQLite database (each one committed,
//   fully synced, before the call returns): median, 95th percentile, worst;
// - opening a page of the history on a database of 100,000 records, for the
//   filters the history page offers (first page, a deep page, one board, one
//   operator, a month, failed, no verification, and together), first run and
//   median of the repeats, plus opening one record with its events;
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

#include "records/record_sql.h"
#include "records/record_store.h"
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

constexpr double kAppendGoalMs = 5.0;
constexpr double kPageGoalMs = 300.0;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

QJsonObject verificationData(QRandomGenerator &random, const char *as, bool passed)
{
    QJsonArray points;
    for (int percent : {0, 25, 50, 75, 100}) {
        const double reference = percent * 1.5;
        const double error = (random.generateDouble() - 0.5) * (passed ? 0.1 : 0.6);
        points.append(QJsonObject {{QStringLiteral("percent"), percent},
                                   {QStringLiteral("reference"), reference},
                                   {QStringLiteral("expected"), reference},
                                   {QStringLiteral("measured"), reference + error * 1.5},
                                   {QStringLiteral("loopCurrent"), 4.0 + percent * 0.16 + error * 0.16},
                                   {QStringLiteral("expectedCurrent"), 4.0 + percent * 0.16},
                                   {QStringLiteral("errorPercent"), error},
                                   {QStringLiteral("currentErrorPercent"), error},
                                   {QStringLiteral("passed"), std::abs(error) <= 0.1}});
    }
    return {{QStringLiteral("as"), QLatin1String(as)}, {QStringLiteral("tolerance"), 0.1},
            {QStringLiteral("passed"), passed}, {QStringLiteral("points"), points}};
}

QJsonObject imageData(QRandomGenerator &random)
{
    QByteArray image(256, '\0');
    for (char &b : image)
        b = char(random.bounded(256));
    return {{QStringLiteral("image"), QString::fromLatin1(image.toHex().toUpper())}};
}

// The events of one typical calibration, in order.
QList<Event> calibrationEvents(QRandomGenerator &random, const QDateTime &start, bool passed)
{
    QList<Event> events;
    auto add = [&](const char *kind, const QJsonObject &data) {
        Event e;
        e.kind = QLatin1String(kind);
        e.at = start.addSecs(30 * (events.size() + 1));
        e.data = data;
        events.append(e);
    };
    add(kind::AsFoundImage, imageData(random));
    add(kind::Verification, verificationData(random, "found", random.bounded(4) != 0));
    add(kind::DacCalibration, {{QStringLiteral("measured"), QJsonArray {4.012, 19.987}},
                               {QStringLiteral("codesBefore"), QJsonArray {812, 4010}},
                               {QStringLiteral("codesAfter"), QJsonArray {809, 4016}}});
    for (int point = 1; point <= 2; ++point) {
        add(kind::Collect, {{QStringLiteral("point"), point},
                            {QStringLiteral("standard"), point * 50.0},
                            {QStringLiteral("collected"), 1200 + point * 3000}});
    }
    add(kind::WriteAll, {{QStringLiteral("verified"), true}});
    add(kind::AsLeftImage, imageData(random));
    add(kind::Verification, verificationData(random, "left", passed));
    add(kind::Ended, {});
    return events;
}

// Writes `count` records into the schema the store made at path, in one
// transaction, with the store's own statements.
bool buildHistory(const QString &path, int count)
{
    {
        StoreConfig config;
        config.localPath = path;
        RecordStore store(config); // creates the schema
        if (!store.lastError().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(store.lastError()));
            return false;
        }
    }
    const QString name = QStringLiteral("bench-build");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        db.transaction();
        detail::ItemWriter writer(db, false);

        QRandomGenerator random(8);
        const QDateTime first(QDate(2024, 1, 1), QTime(7, 0), QTimeZone::utc());
        const qint64 spanSecs = 2LL * 365 * 24 * 3600;
        QStringList previousOfBoard(2000);
        QString error;
        for (int r = 0; r < count && ok; ++r) {
            detail::Item item;
            item.recordUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const int board = int(random.bounded(2000));
            RecordHeader &h = item.header;
            h.startedAt = first.addSecs(qint64(double(r) / count * spanSecs));
            // About one in a hundred records corrects the board's previous one.
            if (random.bounded(100) == 0)
                h.correctsRecord = previousOfBoard[board];
            previousOfBoard[board] = item.recordUuid;
            h.boardId = QStringLiteral("VM8KP-%1").arg(board, 5, 10, QLatin1Char('0'));
            h.productType = board % 3 == 0 ? QStringLiteral("VM-8KP 温度") : QStringLiteral("VM-8KP 压力");
            h.toolVersion = QStringLiteral("KR21 V2.3");
            h.programVersion = QStringLiteral("1.0.0");
            h.hostName = QStringLiteral("bench-%1").arg(r % 6);
            h.operatorName = QStringLiteral("operator-%1").arg(random.bounded(20));
            ok = writer.insert(item, &error);

            const int fate = int(random.bounded(100)); // 85 pass, 10 fail, 5 without a verification
            QList<Event> events = calibrationEvents(random, h.startedAt, fate < 85);
            if (fate >= 95)
                events.resize(6);
            for (int i = 0; i < events.size() && ok; ++i) {
                item.seq = i + 1;
                item.event = events[i];
                ok = writer.insert(item, &error);
            }
        }
        if (!ok)
            std::fprintf(stderr, "%s\n", qPrintable(error));
        ok = ok && db.commit();
        pragma.exec(QStringLiteral("ANALYZE"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

void benchAppend(const QString &folder, int count)
{
    StoreConfig config;
    config.localPath = folder + QStringLiteral("/append.sqlite");
    RecordStore store(config);
    QRandomGenerator random(3);
    RecordHeader header;
    header.boardId = QStringLiteral("VM8KP-00001");
    header.operatorName = QStringLiteral("bench");
    QString uuid = store.beginRecord(header);
    std::vector<double> times;
    times.reserve(size_t(count));
    QElapsedTimer clock;
    while (int(times.size()) < count) {
        for (const Event &e : calibrationEvents(random, QDateTime::currentDateTimeUtc(), true)) {
            clock.start();
            store.append(uuid, e);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    const double median = percentile(times, 0.5);
    std::printf("Recording an event (SQLite, committed and synced each): %d events\n"
                "  median %.2f ms, p95 %.2f ms, worst %.2f ms  (goal: median <= %.0f ms: %s)\n",
                int(times.size()), median, percentile(times, 0.95), percentile(times, 1.0), kAppendGoalMs,
                median <= kAppendGoalMs ? "met" : "NOT MET");
    if (!store.lastError().isEmpty())
        std::printf("  error: %s\n", qPrintable(store.lastError()));
}

void benchHistory(const QString &path, int repeats)
{
    QElapsedTimer clock;
    clock.start();
    StoreConfig config;
    config.localPath = path;
    RecordStore store(config);
    std::printf("History on %s (%.1f MB)\n  opening the store: %.1f ms\n", qPrintable(path),
                double(QFileInfo(path).size()) / 1e6, double(clock.nsecsElapsed()) / 1e6);

    const Page all = store.list({}, 0, 1);
    const QString someBoard = all.rows.value(0).header.boardId;
    struct Case {
        const char *name;
        Filter filter;
        int offset;
    };
    auto filter = [](std::function<void(Filter &)> set) {
        Filter f;
        set(f);
        return f;
    };
    const QDateTime month(QDate(2025, 3, 1), QTime(0, 0), QTimeZone::utc());
    const std::vector<Case> cases = {
        {"first page, no filter", {}, 0},
        {"page at offset 50,000", {}, 50000},
        {"last page", {}, int(all.total) - 50},
        {"one board", filter([&](Filter &f) { f.boardId = someBoard; }), 0},
        {"one operator", filter([](Filter &f) { f.operatorName = QStringLiteral("operator-7"); }), 0},
        {"one month", filter([&](Filter &f) { f.from = month; f.to = month.addMonths(1); }), 0},
        {"failed", filter([](Filter &f) { f.verdict = Verdict::Fail; }), 0},
        {"failed, page at offset 5,000", filter([](Filter &f) { f.verdict = Verdict::Fail; }), 5000},
        {"passed", filter([](Filter &f) { f.verdict = Verdict::Pass; }), 0},
        {"no verification", filter([](Filter &f) { f.verdict = Verdict::None; }), 0},
        {"operator + month + passed", filter([&](Filter &f) {
             f.operatorName = QStringLiteral("operator-7");
             f.from = month;
             f.to = month.addMonths(1);
             f.verdict = Verdict::Pass;
         }), 0},
    };
    std::printf("  a page of 50 rows with its total count (first run / median of %d), goal <= %.0f ms:\n", repeats,
                kPageGoalMs);
    double worst = 0;
    for (const Case &c : cases) {
        std::vector<double> times;
        qint64 total = 0;
        int rows = 0;
        QString error;
        for (int i = 0; i < repeats; ++i) {
            clock.start();
            const Page page = store.list(c.filter, c.offset, 50);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            total = page.total;
            rows = int(page.rows.size());
            error = page.error;
        }
        const double median = percentile(times, 0.5);
        worst = std::max(worst, median);
        std::printf("    %-30s %8.1f / %7.1f ms  (%lld matching, %d shown)%s%s\n", c.name, times.front(), median,
                    total, rows, error.isEmpty() ? "" : "  error: ", qPrintable(error));
    }
    std::printf("  slowest median %.1f ms: goal %s\n", worst, worst <= kPageGoalMs ? "met" : "NOT MET");

    std::vector<double> times;
    const Page page = store.list({}, 1000, 20);
    for (const Summary &s : page.rows) {
        clock.start();
        store.record(s.uuid);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("  opening one record with its events: median %.2f ms\n", percentile(times, 0.5));
}

bool waitForQueue(RecordStore &store, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (store.pendingForward() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return store.pendingForward() == 0;
}

void benchForward(const QString &folder, int count)
{
    TemporaryPostgres::setPasswordEnvironment();
    TemporaryPostgres server;
    QString error;
    if (!server.start(&error) || !server.createDatabase(QStringLiteral("records"), &error)) {
        std::printf("Store and forward: no PostgreSQL server (%s)\n", qPrintable(error));
        return;
    }
    StoreConfig config;
    config.localPath = folder + QStringLiteral("/forward.sqlite");
    config.serverUrl = server.url(QStringLiteral("records"));
    RecordStore store(config);
    if (!waitForQueue(store, 30000) || !store.lastError().isEmpty()) {
        std::printf("Store and forward: %s\n", qPrintable(store.lastError()));
        return;
    }
    server.stop(&error);

    QRandomGenerator random(5);
    std::vector<double> times;
    QElapsedTimer clock;
    int items = 0;
    while (items < count) {
        RecordHeader header;
        header.boardId = QStringLiteral("VM8KP-%1").arg(items);
        const QString uuid = store.beginRecord(header);
        ++items;
        for (const Event &e : calibrationEvents(random, QDateTime::currentDateTimeUtc(), true)) {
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
    store.retryNow();
    const bool done = waitForQueue(store, 300000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("  sending them once it is back: %.2f s, %.0f items/s%s\n", seconds, items / seconds,
                done ? "" : "  (NOT FINISHED)");
    if (!store.lastError().isEmpty())
        std::printf("  error: %s\n", qPrintable(store.lastError()));
}

} // namespace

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
    if (!QFileInfo::exists(historyPath)) {
        QElapsedTimer clock;
        clock.start();
        if (!buildHistory(historyPath, parser.value(recordsOption).toInt()))
            return 1;
        std::printf("(built %d records in %.1f s)\n", parser.value(recordsOption).toInt(),
                    double(clock.elapsed()) / 1e3);
    }
    benchHistory(historyPath, 5);

    if (!parser.isSet(noServerOption))
        benchForward(folder.path(), parser.value(forwardOption).toInt());
    return 0;
}
