/*
 * Builds a sample calibration history for the benchmarks: random but repeatable events for one
 * calibration, and a whole SQLite database of records written the way the record store writes
 * them. verificationData fakes a five-point verification run, and imageData fakes a device image.
 * calibrationEvents puts these into the order a calibration leaves them. buildHistory first lets a
 * RecordStore create the schema and key, then opens its own connection and inserts every record
 * header and its events through the store's ItemWriter in a single transaction.
 */
#include "sample_history.h"

#include "records/chain.h"
#include "records/record_sql.h"
#include "records/record_store.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUuid>

#include <cstdio>

using namespace records;

namespace bench {

namespace {

// A run as the verification writes it; now and then a point the board did
// not answer for.
QJsonObject verificationData(QRandomGenerator &random, const QString &board, const char *as, bool passed)
{
    constexpr double tolerance = 0.1;
    QJsonArray points;
    bool allPassed = true;
    // Five points across the range: reference = percent * 1.5 and expectedCurrent = 4 + percent *
    // 0.16, so 100 % gives 150 and 20.0, which are rangeHigh and outputHigh below.
    for (int percent : {0, 25, 50, 75, 100}) {
        const double reference = percent * 1.5;
        const double expectedCurrent = 4.0 + percent * 0.16;
        QJsonObject p{{QStringLiteral("percent"), percent},
                      {QStringLiteral("nominal"), reference},
                      {QStringLiteral("reference"), reference + 0.001},
                      {QStringLiteral("expectedValue"), reference + 0.001},
                      {QStringLiteral("expectedCurrent"), expectedCurrent}};
        // About one point in 200 gets no measurement: every measured field is null and the
        // readings are empty. That point fails, so the whole run fails even when passed is true.
        if (random.bounded(200) == 0) {
            for (const char *key :
                 {"measuredValue", "measuredCurrent", "valueError", "currentError", "valuePassed", "currentPassed"})
                p.insert(QLatin1String(key), QJsonValue::Null);
            p.insert(QStringLiteral("valueReadings"), QJsonArray());
            p.insert(QStringLiteral("currentReadings"), QJsonArray());
            p.insert(QStringLiteral("passed"), false);
            p.insert(QStringLiteral("failure"), QStringLiteral("板子无应答"));
            allPassed = false;
            points.append(p);
            continue;
        }
        // When passed is true the error lies within ±0.05, which is always inside the 0.1
        // tolerance. Otherwise it lies within ±0.3, so about a third of points still pass. A run
        // asked to fail can therefore pass all five points, though rarely.
        const double error = (random.generateDouble() - 0.5) * (passed ? 0.1 : 0.6);
        const double currentError = error * 0.8;
        QJsonArray valueReadings, currentReadings;
        // The five value readings scatter by ±0.001 around the measured value, while the five
        // current readings are identical.
        for (int i = 0; i < 5; ++i) {
            valueReadings.append(
                QString::number(reference + error * 1.5 + (random.generateDouble() - 0.5) * 0.002, 'f', 4));
            currentReadings.append(QString::number(expectedCurrent + currentError * 0.16, 'f', 4));
        }
        const bool valueOk = std::abs(error) <= tolerance;
        const bool currentOk = std::abs(currentError) <= tolerance;
        allPassed = allPassed && valueOk && currentOk;
        p.insert(QStringLiteral("measuredValue"), reference + error * 1.5);
        p.insert(QStringLiteral("valueReadings"), valueReadings);
        p.insert(QStringLiteral("measuredCurrent"), expectedCurrent + currentError * 0.16);
        p.insert(QStringLiteral("currentReadings"), currentReadings);
        p.insert(QStringLiteral("valueError"), error);
        p.insert(QStringLiteral("currentError"), currentError);
        p.insert(QStringLiteral("valuePassed"), valueOk);
        p.insert(QStringLiteral("currentPassed"), currentOk);
        p.insert(QStringLiteral("passed"), valueOk && currentOk);
        p.insert(QStringLiteral("failure"), QString());
        points.append(p);
    }
    return {{QStringLiteral("as"), QLatin1String(as)},
            {QStringLiteral("valueTolerance"), tolerance},
            {QStringLiteral("currentTolerance"), tolerance},
            {QStringLiteral("boardId"), board},
            {QStringLiteral("temperature"), 23.0},
            {QStringLiteral("unit"), QStringLiteral("°C")},
            {QStringLiteral("rangeLow"), 0.0},
            {QStringLiteral("rangeHigh"), 150.0},
            {QStringLiteral("outputLow"), 4.0},
            {QStringLiteral("outputHigh"), 20.0},
            {QStringLiteral("points"), points},
            {QStringLiteral("passed"), allPassed},
            {QStringLiteral("completed"), true},
            {QStringLiteral("cancelled"), false},
            {QStringLiteral("failure"), QString()}};
}

// 256 random bytes, written as 512 upper-case hex characters.
QJsonObject imageData(QRandomGenerator &random)
{
    QByteArray image(256, '\0');
    for (char &b : image)
        b = char(random.bounded(256));
    return {{QStringLiteral("image"), QString::fromLatin1(image.toHex().toUpper())}};
}

} // namespace

QList<Event> calibrationEvents(QRandomGenerator &random, const QString &board, const QDateTime &start, bool passed)
{
    QList<Event> events;
    auto add = [&](const char *kind, const QJsonObject &data) {
        Event e;
        e.kind = QLatin1String(kind);
        // Events are 30 s apart, and the first comes 30 s after start. The ninth and last, Ended,
        // comes at start + 270 s.
        e.at = start.addSecs(30 * (events.size() + 1));
        e.data = data;
        events.append(e);
    };
    add(kind::AsFoundImage, imageData(random));
    // The as-found verification passes about three times in four, whatever passed says.
    add(kind::Verification, verificationData(random, board, "found", random.bounded(4) != 0));
    add(kind::DacCalibration, {{QStringLiteral("measured"), QJsonArray{4.012, 19.987}},
                               {QStringLiteral("codesBefore"), QJsonArray{812, 4010}},
                               {QStringLiteral("codesAfter"), QJsonArray{809, 4016}}});
    // Point 1 collects 4200 at standard 50, and point 2 collects 7200 at standard 100.
    for (int point = 1; point <= 2; ++point) {
        add(kind::Collect, {{QStringLiteral("point"), point},
                            {QStringLiteral("standard"), point * 50.0},
                            {QStringLiteral("collected"), 1200 + point * 3000}});
    }
    add(kind::WriteAll, {{QStringLiteral("ok"), true}, {QStringLiteral("verified"), true}});
    add(kind::AsLeftImage, imageData(random));
    add(kind::Verification, verificationData(random, board, "left", passed));
    add(kind::Ended, {});
    return events;
}

bool buildHistory(const QString &path, int count)
{
    {
        StoreConfig config;
        config.localPath = path;
        config.keyPath = path + QStringLiteral(".key");
        RecordStore store(config); // creates the schema
        if (!store.lastError().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(store.lastError()));
            return false;
        }
    }
    const QString name = QStringLiteral("history-bench-build");
    bool ok = true;
    {
        // A named connection, so it can be removed at the end. The inner block makes sure db is
        // gone before removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery pragma(db);
        // Stops SQLite from syncing to disk on each write, which speeds up the bulk insert.
        pragma.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        db.transaction();
        // Chained and signed with the bench's key, as the store writes them.
        QString keyError;
        // The same key file the store was given above, so the records are signed with the store's
        // key.
        const std::optional<detail::BenchKey> key = detail::BenchKey::loadOrCreate(path + QStringLiteral(".key"),
                                                                                   &keyError);
        if (!key) {
            std::fprintf(stderr, "%s\n", qPrintable(keyError));
            return false;
        }
        detail::ItemWriter writer(db, false, &*key);
        // The fixed seed repeats the board ids, times and outcomes from run to run. The UUIDs from
        // createUuid still differ each run.
        QRandomGenerator random(8);
        const QDateTime first(QDate(2024, 1, 1), QTime(7, 0), QTimeZone::utc());
        const qint64 spanSecs = 2LL * 365 * 24 * 3600;
        // One slot per board index, holding that board's latest record UUID, or empty if it has
        // none yet.
        QStringList previousOfBoard(2000);
        QString error;
        for (int r = 0; r < count && ok; ++r) {
            detail::Item item;
            item.recordUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const int board = int(random.bounded(2000));
            RecordHeader &h = item.header;
            // Start times spread evenly over two years. For example, with count 1000, record 500
            // starts one year after the first.
            h.startedAt = first.addSecs(qint64(double(r) / count * spanSecs));
            // About one in a hundred records corrects the board's previous one.
            if (random.bounded(100) == 0)
                h.correctsRecord = previousOfBoard[board];
            // Updated only after correctsRecord was read, so a correction points to the board's
            // earlier record and never to itself.
            previousOfBoard[board] = item.recordUuid;
            // Board 42 becomes "VM8KP-00042".
            h.boardId = QStringLiteral("VM8KP-%1").arg(board, 5, 10, QLatin1Char('0'));
            h.productType = board % 3 == 0 ? QStringLiteral("VM-8KP 温度") : QStringLiteral("VM-8KP 压力");
            h.toolVersion = QStringLiteral("KR21 V2.3");
            h.programVersion = QStringLiteral("1.0.0");
            h.hostName = QStringLiteral("bench-%1").arg(r % 6);
            h.operatorName = QStringLiteral("operator-%1").arg(random.bounded(20));
            // The header is inserted first. The loop below reuses the same item, keeping its UUID
            // and header, to add events with seq 1, 2 and so on.
            ok = writer.insert(item, &error);
            const int fate = int(random.bounded(100)); // 85 pass, 10 fail, 5 without a verification
            // fate < 85 asks for a passing as-left run, 85 to 94 for a failing one.
            QList<Event> events = calibrationEvents(random, h.boardId, h.startedAt, fate < 85);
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
        // If any insert failed, the commit is skipped.
        ok = ok && db.commit();
        // No ANALYZE: the store never runs it, so a bench's database has no
        // statistics, and the query plans measured are the ones it gets.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace bench
