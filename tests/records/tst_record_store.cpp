// The calibration records on the bench's SQLite database: schema, writing as
// it happens, append-only, several writers, a newer database, a database that
// cannot be written, and the history list.

#include "records/journal_file.h"
#include "records/record_store.h"
#include "records/schema.h"
#include "records/writer_process.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace records;

namespace {

// Every migration leaves its row: 1, 2, ... up to the program's version.
QStringList allSchemaVersions()
{
    QStringList versions;
    for (int v = 1; v <= records::detail::kSchemaVersion; ++v)
        versions << QString::number(v);
    return versions;
}

// A second, independent connection to the file, as another program or a
// person with a database tool would have.
class RawDb {
public:
    explicit RawDb(const QString &path) : name_(QStringLiteral("raw-%1").arg(++counter_))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawDb()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    // Runs a statement; the error text, empty on success.
    QString exec(const QString &sql) const
    {
        QSqlQuery q(db());
        return q.exec(sql) ? QString() : q.lastError().text();
    }
    QVariant value(const QString &sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    QStringList column(const QString &sql) const
    {
        QSqlQuery q(db());
        QStringList values;
        if (q.exec(sql)) {
            while (q.next())
                values << q.value(0).toString();
        }
        return values;
    }
    // Every row of a table, in the order it was added, as text.
    QStringList rows(const QString &table) const
    {
        QSqlQuery q(db());
        QStringList result;
        if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table)))
            return {q.lastError().text()};
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i)
                fields << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            result << fields.join(QLatin1Char('|'));
        }
        return result;
    }

private:
    static inline int counter_ = 0;
    QString name_;
};

const QStringList kTables = {QStringLiteral("schema_version"),   QStringLiteral("records"),
                             QStringLiteral("events"),           QStringLiteral("record_marks"),
                             QStringLiteral("superseded_marks"), QStringLiteral("outbox"),
                             QStringLiteral("outbox_sent"),      QStringLiteral("bench"),
                             QStringLiteral("benches"),          QStringLiteral("chain_began"),
                             QStringLiteral("user_changes"),     QStringLiteral("reference_changes"),
                             QStringLiteral("certificates")};

QDateTime day(int n, int minutes = 0)
{
    return QDateTime(QDate(2026, 1, n), QTime(8, 0), QTimeZone::utc()).addSecs(minutes * 60);
}

RecordHeader header(const QString &board, const QString &operatorName = QStringLiteral("li"),
                    const QDateTime &started = QDateTime())
{
    RecordHeader h;
    h.boardId = board;
    h.productType = QStringLiteral("VM-8KP 温度");
    h.toolVersion = QStringLiteral("KR21 V2.3");
    h.programVersion = QStringLiteral("1.0.0");
    h.operatorName = operatorName;
    h.startedAt = started;
    return h;
}

Event makeEvent(const char *kind, const QJsonObject &data = {}, const QDateTime &at = QDateTime())
{
    Event e;
    e.kind = QLatin1String(kind);
    e.data = data;
    e.at = at;
    return e;
}

Event verification(const char *as, const QJsonValue &passed, const QDateTime &at = QDateTime())
{
    QJsonObject data = {{QStringLiteral("as"), QLatin1String(as)},
                        {QStringLiteral("tolerance"), 0.1},
                        {QStringLiteral("points"), QJsonArray{QJsonObject{{QStringLiteral("percent"), 50},
                                                                          {QStringLiteral("measured"), 12.003},
                                                                          {QStringLiteral("passed"), true}}}}};
    if (!passed.isUndefined())
        data.insert(QStringLiteral("passed"), passed);
    return makeEvent(kind::Verification, data, at);
}

QStringList uuidsOf(const Page &page)
{
    QStringList uuids;
    for (const Summary &s : page.rows)
        uuids << s.uuid;
    return uuids;
}

enum class Obstacle { Locked, FolderBlocked, NotADatabase };

// The disk of the tests that say how full it is.
qint64 testDiskFree = -1;
qint64 testDiskFreeBytes(const QString &)
{
    return testDiskFree;
}

} // namespace

Q_DECLARE_METATYPE(records::Filter)
Q_DECLARE_METATYPE(Obstacle)

class TestRecordStore : public QObject {
    Q_OBJECT

private slots:
    void init();

    void migratesNewDatabase_data();
    void migratesNewDatabase();
    void commitsEachEventAsItHappens();
    void keepsWhatWasRecordedWhenTheProgramDies();

    void refusesChangesToRecordedRows_data();
    void refusesChangesToRecordedRows();
    void laterWorkLeavesEarlierRowsUnchanged();

    void twoStoresOnOneFileInterleave();
    void twoProgramsOnOneFile();

    void newerDatabaseIsReadOnly();
    void keepsEventsInMemoryWhileUnwritable_data();
    void keepsEventsInMemoryWhileUnwritable();
    void journalsUnsavedItemsAndSavesThemAtNextOpen();
    void storesOfOneProgramJournalApart();
    void refusesWorkOnANearlyFullDisk_data();
    void refusesWorkOnANearlyFullDisk();
    void takesInOnlyItsOwnJournals_data();
    void takesInOnlyItsOwnJournals();
    void refusesUnknownRecordsAndMalformedCorrections();
    void savesEmptyHeaderAndEvent();
    void badServerUrlKeepsRecordsOnBench_data();
    void badServerUrlKeepsRecordsOnBench();

    void listFiltersAndPages_data();
    void listFiltersAndPages();
    void listSummaries();

    void readsOldKeysAsNames_data();
    void readsOldKeysAsNames();

private:
    StoreConfig config() const
    {
        StoreConfig c;
        c.localPath = path_;
        c.keyPath = path_ + QStringLiteral(".key");
        c.busyTimeoutMs = 200;
        c.retryIntervalMs = 600000; // the tests retry by hand
        return c;
    }
    // Records the history the list tests filter: name -> uuid.
    QHash<QString, QString> buildHistory(RecordStore &store);

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

void TestRecordStore::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("records.sqlite"));
}

void TestRecordStore::migratesNewDatabase_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("emptyFileFirst");
    QTest::newRow("no file yet") << QStringLiteral("records.sqlite") << false;
    QTest::newRow("empty file") << QStringLiteral("records.sqlite") << true;
    QTest::newRow("folders missing") << QStringLiteral("a/b/records.sqlite") << false;
}

void TestRecordStore::migratesNewDatabase()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, emptyFileFirst);
    path_ = dir_->filePath(relativePath);
    if (emptyFileFirst) {
        QFile f(path_);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    for (int opening = 0; opening < 2; ++opening) {
        RecordStore store(config());
        QCOMPARE(store.lastError(), QString());
        QVERIFY(!store.readOnly());
    }
    RawDb raw(path_);
    QCOMPARE(raw.column(QStringLiteral("SELECT version FROM schema_version ORDER BY version")), allSchemaVersions());
    // The database names itself once, and the bench remembers the name.
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM bench")).toInt(), 1);
    QFile known(RecordStore::benchIdPath(path_));
    QVERIFY(known.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(known.readAll().trimmed()),
             raw.value(QStringLiteral("SELECT id FROM bench")).toString());
    QCOMPARE(known.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QStringList tables = raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    tables.sort();
    QStringList expected = kTables;
    expected.sort();
    QCOMPARE(tables, expected);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

void TestRecordStore::commitsEachEventAsItHappens()
{
    RecordStore store(config());
    RawDb raw(path_);
    RecordHeader h = header(QStringLiteral("B-0001"), QStringLiteral("张三"), day(3));
    h.hostName.clear();
    const QString uuid = store.beginRecord(h);
    QVERIFY(!uuid.isEmpty());
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM records")).toInt(), 1);

    const QList<Event> events = {
        makeEvent(kind::AsFoundImage, {{QStringLiteral("image"), QStringLiteral("42F6E979")}}, day(3, 1)),
        makeEvent(kind::DacCalibration,
                  {{QStringLiteral("measured"), QJsonArray{4.001, 19.998}},
                   {QStringLiteral("codesBefore"), QJsonArray{100, 900}},
                   {QStringLiteral("codesAfter"), QJsonArray{98, 902}}},
                  day(3, 2)),
        makeEvent(kind::Collect,
                  {{QStringLiteral("point"), 1}, {QStringLiteral("standard"), 0.0}, {QStringLiteral("collected"), 812}},
                  day(3, 3)),
        verification("left", true, day(3, 4)),
        makeEvent(kind::Ended, {}, day(3, 5)),
    };
    for (int i = 0; i < events.size(); ++i) {
        QVERIFY(store.append(uuid, events[i]));
        // Another connection sees it at once: it is committed, not buffered.
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM events")).toInt(), i + 1);
    }
    QCOMPARE(store.pendingForward(), 0);

    const std::optional<Record> record = store.record(uuid);
    QVERIFY(record);
    QCOMPARE(record->uuid, uuid);
    QCOMPARE(record->header.boardId, h.boardId);
    QCOMPARE(record->header.productType, h.productType);
    QCOMPARE(record->header.toolVersion, h.toolVersion);
    QCOMPARE(record->header.programVersion, h.programVersion);
    QCOMPARE(record->header.hostName, QSysInfo::machineHostName());
    QCOMPARE(record->header.operatorName, h.operatorName);
    QCOMPARE(record->header.startedAt, h.startedAt);
    QCOMPARE(record->header.correctsRecord, QString());
    QCOMPARE(record->verdict, Verdict::Pass);
    QCOMPARE(record->events.size(), events.size());
    for (int i = 0; i < events.size(); ++i) {
        QCOMPARE(record->events[i].seq, i + 1);
        QCOMPARE(record->events[i].kind, events[i].kind);
        QCOMPARE(record->events[i].at, events[i].at);
        QCOMPARE(record->events[i].data, events[i].data);
    }
}

// Records stored before the parameters had names key them by their old
// keys: they show and export exactly like the same event written now, and
// what is stored stays as it was.
void TestRecordStore::readsOldKeysAsNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("old");
    QTest::addColumn<QJsonObject>("named");

    const QJsonObject image{{QStringLiteral("boardId"), QStringLiteral("100001")},
                            {QStringLiteral("image"), QStringLiteral("0007")}};
    auto with = [](QJsonObject data, const char *part, const QJsonObject &keyed) {
        data.insert(QLatin1String(part), keyed);
        return data;
    };
    QTest::newRow("read all") << "read-all"
                              << with(image, "fields",
                                      {{QStringLiteral("Text_dsl"), QStringLiteral("0")},
                                       {QStringLiteral("ComboBox_type"), QStringLiteral("1")},
                                       {QStringLiteral("Text_pga"), QStringLiteral("7")},
                                       {QStringLiteral("Text_id"), QStringLiteral("100001")}})
                              << with(image, "fields",
                                      {{QStringLiteral("cal_zero"), QStringLiteral("0")},
                                       {QStringLiteral("product_type"), QStringLiteral("1")},
                                       {QStringLiteral("adc_gain"), QStringLiteral("7")},
                                       {QStringLiteral("board_id"), QStringLiteral("100001")}});
    QTest::newRow("as-found image") << QString::fromLatin1(kind::AsFoundImage)
                                    << with(image, "fields", {{QStringLiteral("Text_gain"), QStringLiteral("1.0000")}})
                                    << with(image, "fields", {{QStringLiteral("gain"), QStringLiteral("1.0000")}});
    QTest::newRow("apply parameters")
        << "apply-parameters"
        << QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("codes"), QJsonObject{{QStringLiteral("Text_pga"), QStringLiteral("7")},
                                                             {QStringLiteral("Text_vref"), QStringLiteral("3")}}}}
        << QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("codes"), QJsonObject{{QStringLiteral("adc_gain"), QStringLiteral("7")},
                                                             {QStringLiteral("adc_reference"), QStringLiteral("3")}}}};
    QTest::newRow("normalisation")
        << "normalisation"
        << QJsonObject{{QStringLiteral("end"), QStringLiteral("L")},
                       {QStringLiteral("values"), QJsonObject{{QStringLiteral("Text_gyhcjl"), QStringLiteral("12")},
                                                              {QStringLiteral("Text_gyhdsh"), QStringLiteral("100")}}}}
        << QJsonObject{
               {QStringLiteral("end"), QStringLiteral("L")},
               {QStringLiteral("values"), QJsonObject{{QStringLiteral("norm_collected_zero"), QStringLiteral("12")},
                                                      {QStringLiteral("norm_standard_full"), QStringLiteral("100")}}}};
    // An event that holds both forms keeps the value under the name.
    QTest::newRow("both forms")
        << "write-all"
        << QJsonObject{{QStringLiteral("fields"), QJsonObject{{QStringLiteral("Text_gain"), QStringLiteral("1.0000")},
                                                              {QStringLiteral("gain"), QStringLiteral("2.0000")}}}}
        << QJsonObject{{QStringLiteral("fields"), QJsonObject{{QStringLiteral("gain"), QStringLiteral("2.0000")}}}};
    // Only keys of a parameter change; a part that is no object stays.
    QTest::newRow("other keys stay")
        << "write-all"
        << QJsonObject{{QStringLiteral("fields"), QJsonObject{{QStringLiteral("Text_unknown"), 1}}},
                       {QStringLiteral("values"), QStringLiteral("Text_dsl")}}
        << QJsonObject{{QStringLiteral("fields"), QJsonObject{{QStringLiteral("Text_unknown"), 1}}},
                       {QStringLiteral("values"), QStringLiteral("Text_dsl")}};
}

void TestRecordStore::readsOldKeysAsNames()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, old);
    QFETCH(QJsonObject, named);

    RecordStore store(config());
    QString uuids[2];
    const QJsonObject stored[2] = {old, named};
    for (int i = 0; i < 2; ++i) {
        uuids[i] = store.beginRecord(header(QStringLiteral("B-0001"), QStringLiteral("li"), day(3)));
        QVERIFY(!uuids[i].isEmpty());
        Event e;
        e.kind = kind;
        e.at = day(3, 1);
        e.data = stored[i];
        QVERIFY(store.append(uuids[i], e));
    }

    std::optional<Record> records[2] = {store.record(uuids[0]), store.record(uuids[1])};
    QVERIFY(records[0] && records[1]);
    QCOMPARE(records[0]->events.size(), 1);
    QCOMPARE(records[0]->events[0].data, named);
    QCOMPARE(records[1]->events[0].data, named);
    // The export of both is the same, line for line.
    records[1]->uuid = records[0]->uuid;
    records[1]->header = records[0]->header;
    QCOMPARE(toCsv({*records[1]}), toCsv({*records[0]}));

    // Nothing stored was rewritten.
    RawDb raw(path_);
    const QString text = raw.value(QStringLiteral("SELECT data FROM events WHERE record_uuid = '%1'").arg(uuids[0]))
                             .toString();
    QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).object(), old);
}

void TestRecordStore::keepsWhatWasRecordedWhenTheProgramDies()
{
    WriterArgs args;
    args.localPath = path_;
    args.name = QStringLiteral("w");
    args.records = 2;
    args.events = 15;
    args.abrupt = true;
    auto writer = startWriter(args);
    QVERIFY(writer->waitForFinished(60000));
    QCOMPARE(writer->exitCode(), 0);

    RecordStore store(config());
    const Page page = store.list({}, 0, 10);
    QCOMPARE(page.total, 2);
    for (const Summary &s : page.rows)
        QCOMPARE(store.record(s.uuid)->events.size(), 15);
}

void TestRecordStore::refusesChangesToRecordedRows_data()
{
    QTest::addColumn<QString>("statement");
    for (const QString &table : kTables) {
        QTest::addRow("update %s", qPrintable(table)) << QStringLiteral("UPDATE %1 SET rowid = rowid").arg(table);
        QTest::addRow("delete %s", qPrintable(table)) << QStringLiteral("DELETE FROM %1").arg(table);
    }
}

void TestRecordStore::refusesChangesToRecordedRows()
{
    QFETCH(QString, statement);
    StoreConfig c = config();
    // A server that is not there fills the outbox.
    c.serverUrl = QStringLiteral("postgresql://nobody@127.0.0.1:1/none");
    {
        RecordStore store(c);
        const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
        QVERIFY(store.append(uuid, verification("left", false)));
        QVERIFY(store.append(uuid, verification("left", true)));
        QVERIFY(store.append(uuid, makeEvent(kind::Ended)));
        QVERIFY(!store.certificateNumber(uuid, QStringLiteral("LAB")).isEmpty());
    }
    RawDb raw(path_);
    QCOMPARE(raw.exec(QStringLiteral("INSERT INTO outbox_sent (outbox_id, sent_ms) VALUES (1, 0)")), QString());
    QCOMPARE(
        raw.exec(QStringLiteral("INSERT INTO user_changes (name, change, role, at_ms, by_name, os_user, host_name) "
                                "VALUES ('u', 'added', 'operator', 0, 'u', 'u', 'h')")),
        QString());
    QCOMPARE(raw.exec(QStringLiteral(
                 "INSERT INTO reference_changes (serial, change, model, maker, kind, range_text, unit, accuracy, "
                 "certificate, traceability, reason, at_ms, by_name, os_user, host_name) VALUES ('S', 'added', 'M', "
                 "'', 'mV', '', 'mV', '0.01%', '', '', '', 0, 'u', 'u', 'h')")),
             QString());
    QStringList before;
    for (const QString &table : kTables) {
        QVERIFY2(raw.value(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt() > 0, qPrintable(table));
        before << raw.rows(table);
    }
    const QString error = raw.exec(statement);
    QVERIFY2(error.contains(QStringLiteral("append-only")), qPrintable(error));
    QStringList after;
    for (const QString &table : kTables)
        after << raw.rows(table);
    QCOMPARE(after, before);
}

void TestRecordStore::laterWorkLeavesEarlierRowsUnchanged()
{
    QString first;
    {
        RecordStore store(config());
        first = store.beginRecord(header(QStringLiteral("B-7"), QStringLiteral("li"), day(1)));
        QVERIFY(store.append(first, verification("found", false)));
        QVERIFY(store.append(first, verification("left", false)));
        QVERIFY(store.append(first, makeEvent(kind::Ended)));
    }
    QHash<QString, QStringList> before;
    {
        RawDb raw(path_);
        for (const QString &table : kTables)
            before.insert(table, raw.rows(table));
    }
    {
        // A later connection of the same board, and a correction of the first record.
        RecordStore store(config());
        const QString again = store.beginRecord(header(QStringLiteral("B-7"), QStringLiteral("li"), day(2)));
        QVERIFY(store.append(again, verification("left", true)));
        RecordHeader h = header(QStringLiteral("B-7"), QStringLiteral("wang"), day(3));
        h.correctsRecord = first;
        const QString correction = store.beginRecord(h);
        QVERIFY(!correction.isEmpty());
        QVERIFY(store.append(correction,
                             makeEvent(kind::Ended, {{QStringLiteral("note"), QStringLiteral("wrong operator")}})));
    }
    RawDb raw(path_);
    for (const QString &table : kTables) {
        const QStringList now = raw.rows(table);
        QCOMPARE(now.mid(0, before[table].size()), before[table]);
    }
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM records")).toInt(), 3);
}

void TestRecordStore::twoStoresOnOneFileInterleave()
{
    RecordStore a(config());
    RecordStore b(config());
    const QString ua = a.beginRecord(header(QStringLiteral("A")));
    const QString ub = b.beginRecord(header(QStringLiteral("B")));
    for (int i = 1; i <= 10; ++i) {
        QVERIFY(a.append(ua, makeEvent(kind::Collect, {{QStringLiteral("i"), i}})));
        QVERIFY(b.append(ub, makeEvent(kind::Collect, {{QStringLiteral("i"), i}})));
    }
    QCOMPARE(a.lastError(), QString());
    QCOMPARE(b.lastError(), QString());
    // Each sees the other's record.
    QCOMPARE(a.list({}, 0, 10).total, 2);
    for (const QString &uuid : {ua, ub}) {
        const std::optional<Record> r = b.record(uuid);
        QVERIFY(r);
        QCOMPARE(r->events.size(), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(r->events[i].data.value(QStringLiteral("i")).toInt(), i + 1);
    }
}

void TestRecordStore::twoProgramsOnOneFile()
{
    const QString go = dir_->filePath(QStringLiteral("go"));
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char *name : {"left-bench", "right-bench"}) {
        WriterArgs args;
        args.localPath = path_;
        args.name = QLatin1String(name);
        args.records = 5;
        args.events = 30;
        args.goFile = go;
        writers.push_back(startWriter(args));
        QVERIFY(writers.back()->waitForStarted());
    }
    QFile(go).open(QIODevice::WriteOnly);
    for (auto &w : writers) {
        QVERIFY(w->waitForFinished(120000));
        QCOMPARE(w->exitCode(), 0);
    }

    RawDb raw(path_);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM records")).toInt(), 10);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM events")).toInt(), 300);
    // Every record has its events 1..30 in order, each once.
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM (SELECT record_uuid FROM events GROUP BY record_uuid "
                                      "HAVING min(seq) = 1 AND max(seq) = 30 AND count(*) = 30)"))
                 .toInt(),
             10);
    RecordStore store(config());
    for (const Summary &s : store.list({}, 0, 10).rows) {
        const std::optional<Record> r = store.record(s.uuid);
        QVERIFY(r);
        for (const Event &e : r->events) {
            QCOMPARE(e.data.value(QStringLiteral("i")).toInt(), e.seq);
            QCOMPARE(e.data.value(QStringLiteral("writer")).toString(), s.header.operatorName);
        }
    }
}

void TestRecordStore::newerDatabaseIsReadOnly()
{
    QString uuid;
    {
        RecordStore store(config());
        uuid = store.beginRecord(header(QStringLiteral("B-2")));
        QVERIFY(store.append(uuid, makeEvent(kind::Collect)));
    }
    {
        RawDb raw(path_);
        QCOMPARE(raw.exec(QStringLiteral("INSERT INTO schema_version (version, applied_ms, program) "
                                         "VALUES (99, 0, 'a later program')")),
                 QString());
    }

    RecordStore store(config());
    QVERIFY(store.readOnly());
    QVERIFY2(store.lastError().contains(QStringLiteral("newer version")), qPrintable(store.lastError()));
    QVERIFY(store.lastError().contains(QStringLiteral("schema 99")));

    QSignalSpy errors(&store, &RecordStore::errorOccurred);
    QCOMPARE(store.beginRecord(header(QStringLiteral("B-3"))), QString());
    QVERIFY(!store.append(uuid, makeEvent(kind::Collect)));
    QCOMPARE(errors.count(), 2);
    QVERIFY(errors.first().first().toString().contains(QStringLiteral("newer version")));

    const Page page = store.list({}, 0, 10);
    QCOMPARE(page.error, QString());
    QCOMPARE(uuidsOf(page), QStringList{uuid});
    QCOMPARE(store.record(uuid)->events.size(), 1);
    QCOMPARE(store.pendingForward(), 0);

    RawDb raw(path_);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM records")).toInt(), 1);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM events")).toInt(), 1);
}

void TestRecordStore::keepsEventsInMemoryWhileUnwritable_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("message");
    QTest::newRow("file locked by another program") << Obstacle::Locked << QStringLiteral("locked");
    QTest::newRow("folder cannot be made") << Obstacle::FolderBlocked << QStringLiteral("could not be created");
    QTest::newRow("not a database") << Obstacle::NotADatabase << QStringLiteral("not a database");
}

void TestRecordStore::keepsEventsInMemoryWhileUnwritable()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, message);

    const QString blocker = dir_->filePath(QStringLiteral("blocker"));
    if (obstacle == Obstacle::FolderBlocked) {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        path_ = blocker + QStringLiteral("/records.sqlite");
    } else if (obstacle == Obstacle::NotADatabase) {
        QFile f(path_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }

    RecordStore store(config());
    QSignalSpy errors(&store, &RecordStore::errorOccurred);
    QSignalSpy queue(&store, &RecordStore::queueChanged);
    std::unique_ptr<RawDb> locker;
    if (obstacle == Obstacle::Locked) {
        QCOMPARE(store.lastError(), QString());
        locker = std::make_unique<RawDb>(path_);
        QCOMPARE(locker->exec(QStringLiteral("BEGIN EXCLUSIVE")), QString());
    }

    const QString uuid = store.beginRecord(header(QStringLiteral("B-9")));
    QVERIFY(!uuid.isEmpty());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(store.append(uuid, makeEvent(kind::Collect, {{QStringLiteral("i"), i}})));
    if (obstacle == Obstacle::Locked) {
        // A database that was opened names itself: what it cannot take now
        // goes to its journal, synced, nothing waits in memory.
        QCOMPARE(store.unsaved(), 0);
        QVERIFY(!store.journalPath().isEmpty());
        QVERIFY(store.journalPath().startsWith(QFileInfo(path_).absolutePath()));
    } else {
        QCOMPARE(store.unsaved(), 4);
        QCOMPARE(store.pendingForward(), 4);
        QCOMPARE(queue.last().first().toInt(), 4);
    }
    QVERIFY2(store.lastError().contains(message), qPrintable(store.lastError()));
    QVERIFY(errors.count() <= 2); // said once (and the journal once), not at every event
    QVERIFY(!store.list({}, 0, 10).error.isEmpty() || obstacle == Obstacle::Locked);
    // Board-changing work is refused meanwhile, with the cause.
    QVERIFY(!store.refusal().isEmpty());

    if (obstacle == Obstacle::Locked) {
        QCOMPARE(locker->exec(QStringLiteral("COMMIT")), QString());
        locker.reset();
    } else {
        QVERIFY(QFile::remove(obstacle == Obstacle::FolderBlocked ? blocker : path_));
    }
    store.retryNow();
    QCOMPARE(store.unsaved(), 0);
    QCOMPARE(store.lastError(), QString());
    QCOMPARE(store.journalPath(), QString());
    QCOMPARE(store.refusal(), QString());
    if (!queue.isEmpty())
        QCOMPARE(queue.last().first().toInt(), 0);
    const std::optional<Record> r = store.record(uuid);
    QVERIFY(r);
    QCOMPARE(r->header.boardId, QStringLiteral("B-9"));
    QCOMPARE(r->events.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(r->events[i].data.value(QStringLiteral("i")).toInt(), i + 1);
}

void TestRecordStore::journalsUnsavedItemsAndSavesThemAtNextOpen()
{
    {
        RecordStore create(config());
    }
    auto locker = std::make_unique<RawDb>(path_);
    QCOMPARE(locker->exec(QStringLiteral("BEGIN EXCLUSIVE")), QString());

    QString uuid;
    QString journal;
    {
        RecordStore store(config());
        uuid = store.beginRecord(header(QStringLiteral("B-8"), QStringLiteral("王五"), day(9)));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(store.append(uuid, makeEvent(kind::Collect, {{QStringLiteral("i"), i}}, day(9, i))));
        QCOMPARE(store.unsaved(), 0);
        journal = store.journalPath();
    }
    // Beside the database, in a folder only this user enters, never in the
    // shared temporary folder.
    QVERIFY(QFile::exists(journal));
    QVERIFY(!journal.startsWith(QDir::tempPath() + QLatin1Char('/')) || path_.startsWith(QDir::tempPath()));
    QCOMPARE(QFileInfo(journal).absolutePath(), detail::journalFolder(path_));
    QCOMPARE(QFile::permissions(journal) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(QFile::permissions(detail::journalFolder(path_))
                 & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                    | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());

    QCOMPARE(locker->exec(QStringLiteral("COMMIT")), QString());
    locker.reset();
    RecordStore store(config());
    QCOMPARE(store.lastError(), QString());
    QVERIFY(!QFile::exists(journal));
    const std::optional<Record> r = store.record(uuid);
    QVERIFY(r);
    QCOMPARE(r->header.operatorName, QStringLiteral("王五"));
    QCOMPARE(r->header.startedAt, day(9));
    QCOMPARE(r->events.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(r->events[i].seq, i + 1);
        QCOMPARE(r->events[i].at, day(9, i + 1));
        QCOMPARE(r->events[i].data.value(QStringLiteral("i")).toInt(), i + 1);
    }
}

// The stations of a line each keep a store of their own in one program:
// when the database fails for all of them at once, each store's journal is
// its own file (never one file written by two), and every record comes in.
void TestRecordStore::storesOfOneProgramJournalApart()
{
    {
        RecordStore create(config());
    }
    auto locker = std::make_unique<RawDb>(path_);
    QCOMPARE(locker->exec(QStringLiteral("BEGIN EXCLUSIVE")), QString());
    QStringList uuids;
    QStringList journals;
    {
        RecordStore first(config());
        RecordStore second(config());
        for (RecordStore *store : {&first, &second}) {
            const QString uuid = store->beginRecord(
                header(QStringLiteral("S-%1").arg(uuids.size() + 1), QStringLiteral("王五"), day(9)));
            QVERIFY(store->append(uuid, makeEvent(kind::Collect, {{QStringLiteral("i"), 1}}, day(9, 1))));
            uuids << uuid;
            journals << store->journalPath();
        }
    }
    QVERIFY(!journals.at(0).isEmpty());
    QVERIFY(journals.at(0) != journals.at(1));
    QCOMPARE(locker->exec(QStringLiteral("COMMIT")), QString());
    locker.reset();
    RecordStore store(config());
    QCOMPARE(store.lastError(), QString());
    for (const QString &uuid : uuids) {
        const std::optional<Record> r = store.record(uuid);
        QVERIFY(r);
        QCOMPARE(r->events.size(), 1);
    }
    QVERIFY(detail::findJournals(path_).isEmpty());
}

void TestRecordStore::refusesWorkOnANearlyFullDisk_data()
{
    QTest::addColumn<qint64>("free");
    QTest::addColumn<bool>("refused");
    QTest::newRow("full") << qint64(0) << true;
    QTest::newRow("a byte short of 1 MiB") << qint64(1024 * 1024 - 1) << true;
    QTest::newRow("1 MiB") << qint64(1024 * 1024) << false;
    QTest::newRow("plenty") << (qint64(1) << 30) << false;
    QTest::newRow("cannot be told") << qint64(-1) << false;
}

// Below 1 MiB free, board-changing work is not begun: the store says the
// disk is full, and names it. What the record in progress still gets is
// kept: in the database while it takes it, in the journal when a write
// fails, and in the database again once there is room.
void TestRecordStore::refusesWorkOnANearlyFullDisk()
{
    QFETCH(qint64, free);
    QFETCH(bool, refused);
    StoreConfig c = config();
    c.freeBytes = testDiskFreeBytes;
    testDiskFree = free;
    RecordStore store(c);
    const QString uuid = store.beginRecord(header(QStringLiteral("B-7")));
    QVERIFY(store.append(uuid, makeEvent(kind::Collect, {{QStringLiteral("i"), 1}})));

    const QString full = QStringLiteral("校准记录数据库所在的磁盘（%1）已满。")
                             .arg(QDir::toNativeSeparators(QFileInfo(path_).absolutePath()));
    QCOMPARE(store.refusal(), refused ? full : QString());
    if (!refused)
        return;
    // The record in progress is still kept.
    QVERIFY(store.append(uuid, makeEvent(kind::Collect, {{QStringLiteral("i"), 2}})));
    QCOMPARE(store.unsaved(), 0);
    QCOMPARE(store.journalPath(), QString());

    // The disk fills up: the database takes no more, the journal does.
    auto locker = std::make_unique<RawDb>(path_);
    QCOMPARE(locker->exec(QStringLiteral("BEGIN EXCLUSIVE")), QString());
    QVERIFY(store.append(uuid, makeEvent(kind::Collect, {{QStringLiteral("i"), 3}})));
    QVERIFY(store.append(uuid, makeEvent(kind::Ended)));
    QCOMPARE(store.unsaved(), 0);
    QVERIFY(!store.journalPath().isEmpty());
    QVERIFY(!store.refusal().isEmpty());

    // Room again: the journal goes into the database, nothing missing.
    QCOMPARE(locker->exec(QStringLiteral("COMMIT")), QString());
    locker.reset();
    testDiskFree = qint64(1) << 30;
    store.retryNow();
    QCOMPARE(store.journalPath(), QString());
    QCOMPARE(store.refusal(), QString());
    const std::optional<Record> r = store.record(uuid);
    QVERIFY(r);
    QCOMPARE(r->events.size(), 4);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(r->events[i].seq, i + 1);
        QCOMPARE(r->events[i].data.value(QStringLiteral("i")).toInt(), i + 1);
    }
    QCOMPARE(r->events[3].kind, QString::fromLatin1(kind::Ended));
}

// A journal is taken in only when it proves to be this bench's own: it
// names this database, belongs to this user and nobody else may write it.
// Anything else stays where it is, unread, and is reported.
void TestRecordStore::takesInOnlyItsOwnJournals_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("message");
    QTest::newRow("another database's") << "other-database"
                                        << "another database";
    QTest::newRow("writable by others") << "world-writable"
                                        << "others may write";
    QTest::newRow("folder writable by others") << "open-folder"
                                               << "others may write";
    QTest::newRow("names no database") << "no-header"
                                       << "database";
}

void TestRecordStore::takesInOnlyItsOwnJournals()
{
    QFETCH(QString, planted);
    QFETCH(QString, message);
    QString id;
    {
        RecordStore create(config());
        id = create.databaseId();
    }
    QVERIFY(!id.isEmpty());
    const QString folder = detail::journalFolder(path_);
    QString error;
    QVERIFY2(detail::ensurePrivateFolder(folder, &error), qPrintable(error));
    const QString file = folder + QStringLiteral("/20260101000000000-1.journal");
    const QString forged = QStringLiteral("5f1c0c1e-0000-4000-8000-00000000000f");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (planted != QLatin1String("no-header")) {
            const QString named = planted == QLatin1String("other-database") ? QStringLiteral("0123") : id;
            f.write(QStringLiteral("{\"database\":\"%1\"}\n").arg(named).toUtf8());
        }
        f.write(QStringLiteral("{\"record\":\"%1\",\"seq\":0,\"header\":{\"boardId\":\"X\",\"operatorName\":"
                               "\"someone else\",\"startedMs\":\"1\"}}\n")
                    .arg(forged)
                    .toUtf8());
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (planted == QLatin1String("world-writable"))
        QVERIFY(QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOther));
    if (planted == QLatin1String("open-folder"))
        QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOther));

    RecordStore store(config());
    QVERIFY2(store.lastError().contains(message), qPrintable(store.lastError()));
    QVERIFY(QFile::exists(file));
    QVERIFY(!store.record(forged));
}

void TestRecordStore::refusesUnknownRecordsAndMalformedCorrections()
{
    RecordStore store(config());
    QVERIFY(!store.append(QStringLiteral("5f1c0c1e-0000-4000-8000-000000000000"), makeEvent(kind::Collect)));
    QVERIFY2(store.lastError().contains(QStringLiteral("not begun")), qPrintable(store.lastError()));

    RecordHeader h = header(QStringLiteral("B-4"));
    h.correctsRecord = QStringLiteral("the one from yesterday");
    QCOMPARE(store.beginRecord(h), QString());
    QVERIFY(store.lastError().contains(QStringLiteral("uuid")));

    const QString uuid = store.beginRecord(header(QStringLiteral("B-4")));
    QVERIFY(!uuid.isEmpty());
    QCOMPARE(store.lastError(), QString());
    h.correctsRecord = QLatin1Char('{') + uuid.toUpper() + QLatin1Char('}');
    const QString correction = store.beginRecord(h);
    QVERIFY(!correction.isEmpty());
    QCOMPARE(store.record(correction)->header.correctsRecord, uuid);
    QCOMPARE(store.list({}, 0, 10).total, 2);
}

void TestRecordStore::savesEmptyHeaderAndEvent()
{
    RecordStore store(config());
    const QString uuid = store.beginRecord(RecordHeader{});
    QVERIFY(store.append(uuid, Event{}));
    QCOMPARE(store.unsaved(), 0);
    QCOMPARE(store.lastError(), QString());
    const std::optional<Record> r = store.record(uuid);
    QVERIFY(r);
    QCOMPARE(r->header.boardId, QString());
    QVERIFY(r->header.startedAt.isValid());
    QCOMPARE(r->events.size(), 1);
    QCOMPARE(r->events[0].kind, QString());
    QVERIFY(r->events[0].at.isValid());
}

void TestRecordStore::badServerUrlKeepsRecordsOnBench_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    QTest::newRow("password in the URL") << QStringLiteral("postgresql://calib:s3cret@db.factory/records")
                                         << QStringLiteral("password");
    QTest::newRow("no user") << QStringLiteral("postgresql://db.factory/records") << QStringLiteral("names no user");
    QTest::newRow("other scheme") << QStringLiteral("mysql://calib@db.factory/records")
                                  << QStringLiteral("postgresql://");
}

void TestRecordStore::badServerUrlKeepsRecordsOnBench()
{
    QFETCH(QString, url);
    QFETCH(QString, message);
    StoreConfig c = config();
    c.serverUrl = url;
    RecordStore store(c);
    QVERIFY(!store.usesServer());
    QVERIFY2(store.lastError().contains(message), qPrintable(store.lastError()));
    QVERIFY(store.lastError().contains(QStringLiteral("kept on this bench")));
    QVERIFY(!store.lastError().contains(QStringLiteral("s3cret")));
    // No board-changing work while the address is refused.
    QVERIFY(store.refusal().contains(message));
    const QString uuid = store.beginRecord(header(QStringLiteral("B-5")));
    QVERIFY(store.append(uuid, makeEvent(kind::Collect)));
    QCOMPARE(store.pendingForward(), 0);
    QCOMPARE(store.record(uuid)->events.size(), 1);
    // What is kept meanwhile waits in the outbox for the address to be put right.
    RawDb raw(path_);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM outbox")).toInt(), 2);
}

QHash<QString, QString> TestRecordStore::buildHistory(RecordStore &store)
{
    QHash<QString, QString> ids;
    auto begin = [&](const char *name, const char *board, const char *op, int d) {
        const QString uuid = store.beginRecord(header(QLatin1String(board), QLatin1String(op), day(d)));
        ids.insert(QLatin1String(name), uuid);
        return uuid;
    };
    QString u = begin("a1", "A", "li", 1);
    store.append(u, verification("left", true, day(1, 10)));
    store.append(u, makeEvent(kind::Ended, {}, day(1, 60)));
    u = begin("a2", "A", "wang", 2);
    store.append(u, verification("found", false));
    store.append(u, verification("left", false));
    store.append(u, verification("left", true));
    u = begin("b1", "B", "li", 3);
    store.append(u, verification("left", true));
    store.append(u, verification("left", false));
    store.append(u, verification("found", true));
    u = begin("b2", "B", "wang", 4);
    store.append(u, verification("found", true));
    u = begin("c1", "C", "li", 5);
    store.append(u, verification("left", QJsonValue(QJsonValue::Undefined)));
    u = begin("c2", "C", "zhao", 6);
    store.append(u, makeEvent(kind::Collect));
    RecordHeader correction = header(QStringLiteral("C"), QStringLiteral("li"), day(7));
    correction.correctsRecord = ids.value(QStringLiteral("c1"));
    u = store.beginRecord(correction);
    ids.insert(QStringLiteral("c3"), u);
    store.append(u, verification("left", true));
    u = begin("x", "A", "li", 8);
    store.append(u, verification("sideways", true));
    return ids;
}

void TestRecordStore::listFiltersAndPages_data()
{
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<QStringList>("expected");

    auto filter = [](const char *board, const char *op, int from, int to, std::optional<Verdict> verdict) {
        Filter f;
        f.boardId = QLatin1String(board);
        f.operatorName = QLatin1String(op);
        if (from)
            f.from = day(from);
        if (to)
            f.to = day(to);
        f.verdict = verdict;
        return f;
    };
    auto names = [](const char *list) { return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts); };

    QTest::newRow("all, newest first") << filter("", "", 0, 0, {}) << names("x c3 c2 c1 b2 b1 a2 a1");
    QTest::newRow("one board") << filter("A", "", 0, 0, {}) << names("x a2 a1");
    QTest::newRow("one operator") << filter("", "li", 0, 0, {}) << names("x c3 c1 b1 a1");
    QTest::newRow("date range, end excluded") << filter("", "", 3, 6, {}) << names("c1 b2 b1");
    QTest::newRow("from a date") << filter("", "", 7, 0, {}) << names("x c3");
    QTest::newRow("until a date") << filter("", "", 0, 2, {}) << names("a1");
    QTest::newRow("passed: last as-left run passed") << filter("", "", 0, 0, Verdict::Pass) << names("c3 a2 a1");
    QTest::newRow("failed: last as-left run failed or said nothing")
        << filter("", "", 0, 0, Verdict::Fail) << names("c1 b1");
    QTest::newRow("no as-left run") << filter("", "", 0, 0, Verdict::None) << names("x c2 b2");
    QTest::newRow("all conditions") << filter("C", "li", 5, 8, Verdict::Pass) << names("c3");
    QTest::newRow("unknown board") << filter("Z", "", 0, 0, {}) << QStringList();
}

void TestRecordStore::listFiltersAndPages()
{
    QFETCH(Filter, filter);
    QFETCH(QStringList, expected);
    RecordStore store(config());
    const QHash<QString, QString> ids = buildHistory(store);
    QCOMPARE(store.lastError(), QString());
    QStringList expectedUuids;
    for (const QString &name : expected)
        expectedUuids << ids.value(name);

    const Page whole = store.list(filter, 0, 100);
    QCOMPARE(whole.error, QString());
    QVERIFY(!whole.fromServer);
    QCOMPARE(whole.total, qint64(expected.size()));
    QCOMPARE(uuidsOf(whole), expectedUuids);

    QStringList paged;
    for (int offset = 0; offset < expected.size() + 2; offset += 2) {
        const Page page = store.list(filter, offset, 2);
        QCOMPARE(page.total, qint64(expected.size()));
        paged << uuidsOf(page);
    }
    QCOMPARE(paged, expectedUuids);
    QCOMPARE(store.list(filter, 0, 0).total, qint64(expected.size()));
}

void TestRecordStore::listSummaries()
{
    RecordStore store(config());
    const QHash<QString, QString> ids = buildHistory(store);
    QHash<QString, Summary> byName;
    for (const Summary &s : store.list({}, 0, 100).rows)
        byName.insert(ids.key(s.uuid), s);

    QCOMPARE(byName[QStringLiteral("a1")].endedAt, day(1, 60));
    QVERIFY(!byName[QStringLiteral("a2")].endedAt.isValid());
    QCOMPARE(byName[QStringLiteral("a2")].asFound, Verdict::Fail);
    QCOMPARE(byName[QStringLiteral("b1")].asFound, Verdict::Pass);
    QCOMPARE(byName[QStringLiteral("b2")].asFound, Verdict::Pass);
    QCOMPARE(byName[QStringLiteral("b2")].verdict, Verdict::None);
    QCOMPARE(byName[QStringLiteral("c1")].correctedBy, ids.value(QStringLiteral("c3")));
    QCOMPARE(byName[QStringLiteral("c3")].header.correctsRecord, ids.value(QStringLiteral("c1")));
    QCOMPARE(byName[QStringLiteral("c3")].correctedBy, QString());
    QCOMPARE(byName[QStringLiteral("b1")].header.operatorName, QStringLiteral("li"));
    QCOMPARE(byName[QStringLiteral("b1")].header.startedAt, day(3));
    QCOMPARE(store.record(ids.value(QStringLiteral("b1")))->verdict, Verdict::Fail);
}

RECORDS_TEST_MAIN(TestRecordStore)

#include "tst_record_store.moc"
