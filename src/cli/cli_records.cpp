#include "cli/cli_records.h"
#include "cli/tr.h"

#include "cli/cli_exit.h"

#include "model/board_model.h"
#include "records/review.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

#include <optional>

namespace {

enum Exit { kOk = kExitDone, kUsage = kExitUsage, kNotDone = kExitNotDone };

// The outcome of a records command, for --json: a failure prints one
// document too.
struct Outcome {
    bool printed = false;
    QString error;
};

Outcome &outcome()
{
    static Outcome o;
    return o;
}

constexpr int kDefaultListLimit = 50;
constexpr int kMaxPage = 1000;

const char kRecordsUsage[] =
    "usage: vm8kp-cli [--json] records list [--board ID] [--from DATE] [--to DATE]\n"
    "                                  [--verdict pass|fail|none] [--operator NAME] [--limit N]\n"
    "       vm8kp-cli [--json] records show UUID\n"
    "       vm8kp-cli [--json] records export [UUID ... | filters of list] [-o FILE]\n"
    "       vm8kp-cli [--json] records correct UUID --reason TEXT [--operator NAME]\n"
    "       vm8kp-cli [--json] records review UUID --meaning reviewed|approved [--operator NAME]\n"
    "                                  [--password-file FILE]\n"
    "DATE: 2026-03-01 (a whole day, local time), 2026-03-01T08:00[:00][Z|+08:00] or\n"
    "      \"2026-03-01 08:00[:00]\" (local time); nothing may follow it.\n";

void print(std::FILE *f, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fflush(f);
}

void printJson(std::FILE *f, const QJsonObject &object)
{
    outcome().printed = true;
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fflush(f);
}

int usage(std::FILE *err, const QString &problem)
{
    print(err, QStringLiteral("vm8kp-cli: %1\n\n").arg(problem) + QString::fromLatin1(kRecordsUsage));
    outcome().error = problem;
    return kUsage;
}

// The records store could not give or take what was asked.
int failed(std::FILE *err, const QString &problem)
{
    print(err, QStringLiteral("vm8kp-cli: %1\n").arg(problem));
    outcome().error = problem;
    return kNotDone;
}

// A record that was asked for by its uuid and is not there.
int missing(std::FILE *err, const QString &uuid, const QString &problem)
{
    if (!problem.isEmpty())
        return failed(err, problem);
    print(err, QStringLiteral("vm8kp-cli: there is no record %1\n").arg(uuid));
    outcome().error = QStringLiteral("there is no record %1").arg(uuid);
    return kUsage;
}

QJsonValue timeJson(const QDateTime &t)
{
    return t.isValid() ? QJsonValue(t.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

QString localTime(const QDateTime &t)
{
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QJsonObject headerJson(const records::RecordHeader &h)
{
    return {{QStringLiteral("boardId"), h.boardId},
            {QStringLiteral("productType"), h.productType},
            {QStringLiteral("toolVersion"), h.toolVersion},
            {QStringLiteral("programVersion"), h.programVersion},
            {QStringLiteral("hostName"), h.hostName},
            {QStringLiteral("operator"), h.operatorName},
            {QStringLiteral("operatorRole"), h.operatorRole},
            {QStringLiteral("osUser"), h.osUser},
            {QStringLiteral("startedAt"), timeJson(h.startedAt)},
            {QStringLiteral("correctsRecord"), h.correctsRecord}};
}

QJsonObject summaryJson(const records::Summary &s)
{
    QJsonObject o = headerJson(s.header);
    o.insert(QStringLiteral("uuid"), s.uuid);
    o.insert(QStringLiteral("endedAt"), timeJson(s.endedAt));
    o.insert(QStringLiteral("verdict"), records::verdictText(s.verdict));
    o.insert(QStringLiteral("asFound"), records::verdictText(s.asFound));
    o.insert(QStringLiteral("correctedBy"), s.correctedBy);
    return o;
}

QJsonObject recordJson(const records::Record &r)
{
    QJsonObject o = headerJson(r.header);
    o.insert(QStringLiteral("uuid"), r.uuid);
    o.insert(QStringLiteral("verdict"), records::verdictText(r.verdict));
    o.insert(QStringLiteral("asFound"), records::verdictText(r.asFound));
    QJsonArray events;
    for (const records::Event &e : r.events) {
        events.append(QJsonObject{{QStringLiteral("seq"), e.seq},
                                  {QStringLiteral("kind"), e.kind},
                                  {QStringLiteral("at"), timeJson(e.at)},
                                  {QStringLiteral("data"), e.data}});
    }
    o.insert(QStringLiteral("events"), events);
    return o;
}

} // namespace

// A day (local midnight; the end of a range takes the whole day) or a
// moment: ISO 8601 with "T" or a blank between date and time, minutes or
// seconds (with fractions), local time unless it names its zone ("Z",
// "+08:00"). The whole text must be the date: "2026-03-01x" or
// "2026-03-01 8" is no date. Qt's own ISO parser takes a valid prefix and
// ignores what follows, so the form is checked first.
std::optional<QDateTime> parseRecordDate(const QString &text, bool endOfRange)
{
    static const QRegularExpression dayForm(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression momentForm(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}:\\d{2}(?::\\d{2}(?:[.,]\\d{1,3})?)?)(Z|[+-]\\d{2}:\\d{2})?$"));
    if (dayForm.match(text).hasMatch()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        return QDateTime(endOfRange ? day.addDays(1) : day, QTime(0, 0));
    }
    const QRegularExpressionMatch m = momentForm.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString iso = m.captured(1) + QLatin1Char('T') + m.captured(2);
    iso.replace(QLatin1Char(','), QLatin1Char('.'));
    QDateTime moment = QDateTime::fromString(iso + m.captured(3), Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

namespace {

struct Query {
    records::Filter filter;
    int limit = 0; // 0: no limit
};

// The filters of list and export; an empty string when they are fine.
QString readFilters(const RecordsCommand &c, int defaultLimit, Query *query)
{
    query->filter.boardId = c.board;
    query->filter.operatorName = c.operatorName;
    if (c.given.contains(QStringLiteral("board")) && c.board.isEmpty())
        return QStringLiteral("--board needs a board ID");
    if (c.given.contains(QStringLiteral("operator")) && c.operatorName.isEmpty())
        return QStringLiteral("--operator needs a name");
    if (c.given.contains(QStringLiteral("from"))) {
        const auto from = parseRecordDate(c.from, false);
        if (!from)
            return QStringLiteral("--from \"%1\" is no date").arg(c.from);
        query->filter.from = *from;
    }
    if (c.given.contains(QStringLiteral("to"))) {
        const auto to = parseRecordDate(c.to, true);
        if (!to)
            return QStringLiteral("--to \"%1\" is no date").arg(c.to);
        query->filter.to = *to;
    }
    if (c.given.contains(QStringLiteral("verdict"))) {
        if (c.verdict == QLatin1String("pass"))
            query->filter.verdict = records::Verdict::Pass;
        else if (c.verdict == QLatin1String("fail"))
            query->filter.verdict = records::Verdict::Fail;
        else if (c.verdict == QLatin1String("none"))
            query->filter.verdict = records::Verdict::None;
        else
            return QStringLiteral("--verdict takes pass, fail or none");
    }
    query->limit = defaultLimit;
    if (c.given.contains(QStringLiteral("limit"))) {
        bool ok = false;
        query->limit = c.limit.toInt(&ok);
        if (!ok || query->limit < 1)
            return QStringLiteral("--limit takes a whole number above 0");
    }
    return QString();
}

int listRecords(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 1)
        return usage(err, QStringLiteral("records list takes no arguments"));
    if (c.given.contains(QStringLiteral("output")))
        return usage(err, QStringLiteral("records list does not take -o"));
    Query query;
    const QString problem = readFilters(c, kDefaultListLimit, &query);
    if (!problem.isEmpty())
        return usage(err, problem);
    if (query.limit > kMaxPage)
        return usage(err, QStringLiteral("--limit takes at most %1 for list").arg(kMaxPage));

    const records::Page page = store.list(query.filter, 0, query.limit);
    if (!page.error.isEmpty())
        print(err, QStringLiteral("vm8kp-cli: %1\n").arg(page.error));
    if (c.json) {
        QJsonArray rows;
        for (const records::Summary &s : page.rows)
            rows.append(summaryJson(s));
        QJsonObject result{{QStringLiteral("records"), rows},
                           {QStringLiteral("total"), page.total},
                           {QStringLiteral("fromServer"), page.fromServer}};
        if (!page.error.isEmpty())
            result.insert(QStringLiteral("error"), page.error);
        printJson(out, result);
    } else {
        QString text = QStringLiteral("uuid\tstarted\tboard\tproduct\toperator\tverdict\tas-found\tended\n");
        for (const records::Summary &s : page.rows) {
            text += QStringList{s.uuid,
                                localTime(s.header.startedAt),
                                s.header.boardId,
                                s.header.productType,
                                s.header.operatorName,
                                records::verdictText(s.verdict),
                                records::verdictText(s.asFound),
                                localTime(s.endedAt)}
                        .join(QLatin1Char('\t'))
                    + QLatin1Char('\n');
        }
        print(out, text);
        if (page.total > page.rows.size())
            print(err, QStringLiteral("%1 of %2 records shown (--limit).\n").arg(page.rows.size()).arg(page.total));
    }
    if (!page.error.isEmpty() && page.rows.isEmpty()) {
        outcome().error = page.error;
        return kNotDone;
    }
    return kOk;
}

int showRecord(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 2)
        return usage(err, QStringLiteral("records show takes one record uuid"));
    if (!c.given.isEmpty())
        return usage(err, QStringLiteral("records show takes no filters nor -o"));
    QString problem;
    const std::optional<records::Record> record = store.record(c.args.at(1), &problem);
    if (!record)
        return missing(err, c.args.at(1), problem);
    if (c.json) {
        printJson(out, recordJson(*record));
        return kOk;
    }
    const records::RecordHeader &h = record->header;
    QString text;
    const QList<std::pair<const char *, QString>> lines{
        {"record", record->uuid},
        {"board", h.boardId},
        {"product", h.productType},
        {"tool", h.toolVersion},
        {"program", h.programVersion},
        {"host", h.hostName},
        {"operator", h.operatorName},
        {"role", h.operatorRole},
        {"os-user", h.osUser},
        {"started", localTime(h.startedAt)},
        {"corrects", h.correctsRecord},
        {"verdict", records::verdictText(record->verdict)},
        {"as-found", records::verdictText(record->asFound)},
    };
    for (const auto &[name, value] : lines) {
        if (!value.isEmpty())
            text += QStringLiteral("%1%2\n").arg(QString::fromLatin1(name), -10).arg(value);
    }
    // The signatures first: who reviewed or approved it, and when.
    for (const records::Event &e : record->events) {
        if (e.kind != QLatin1String(records::kind::Review))
            continue;
        const QJsonObject &d = e.data;
        text += QStringLiteral("%1%2 (%3)  %4%5\n")
                    .arg(d.value(QStringLiteral("meaning")).toString(), -10)
                    .arg(d.value(QStringLiteral("printedName")).toString(), d.value(QStringLiteral("role")).toString(),
                         localTime(e.at),
                         d.value(QStringLiteral("selfApproval")).toBool() ? QStringLiteral("  (self-approval)")
                                                                          : QString());
    }
    text += QStringLiteral("events:\n");
    for (const records::Event &e : record->events) {
        text += QStringLiteral("%1  %2  %3  %4\n")
                    .arg(e.seq, 3)
                    .arg(localTime(e.at), e.kind,
                         QString::fromUtf8(QJsonDocument(e.data).toJson(QJsonDocument::Compact)));
    }
    print(out, text);
    return kOk;
}

int exportRecords(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    const QStringList uuids = c.args.mid(1);
    Query query;
    QStringList chosen = uuids;
    if (!uuids.isEmpty()) {
        for (const QString &name : c.given) {
            if (name != QLatin1String("output"))
                return usage(err, QStringLiteral("records export takes uuids or filters, not both"));
        }
    } else {
        const QString problem = readFilters(c, 0, &query);
        if (!problem.isEmpty())
            return usage(err, problem);
        for (int offset = 0;;) {
            const int want = query.limit > 0 ? qMin(kMaxPage, query.limit - int(chosen.size())) : kMaxPage;
            if (want <= 0)
                break;
            const records::Page page = store.list(query.filter, offset, want);
            if (!page.error.isEmpty()) {
                print(err, QStringLiteral("vm8kp-cli: %1\n").arg(page.error));
                if (page.rows.isEmpty() && offset == 0) {
                    outcome().error = page.error;
                    return kNotDone;
                }
            }
            for (const records::Summary &s : page.rows)
                chosen << s.uuid;
            offset += int(page.rows.size());
            if (page.rows.size() < want || offset >= page.total)
                break;
        }
    }

    QList<records::Record> found;
    for (const QString &uuid : std::as_const(chosen)) {
        QString problem;
        std::optional<records::Record> record = store.record(uuid, &problem);
        if (!record)
            return missing(err, uuid, problem);
        found << *record;
    }

    if (c.output.isEmpty()) {
        if (c.json) {
            QJsonArray list;
            for (const records::Record &r : std::as_const(found))
                list.append(recordJson(r));
            printJson(out, {{QStringLiteral("records"), list}});
        } else {
            const QByteArray csv = records::toCsv(found);
            std::fwrite(csv.constData(), 1, size_t(csv.size()), out);
            std::fflush(out);
        }
        return kOk;
    }
    // A spreadsheet program reads the Chinese texts of a file right only
    // with the byte-order mark.
    QSaveFile file(c.output);
    const QByteArray csv = records::toCsv(found, true);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit())
        return failed(err, cli::Tr::tr("无法写入文件 %1：%2").arg(c.output, file.errorString()));
    if (c.json)
        printJson(out, {{QStringLiteral("file"), c.output}, {QStringLiteral("records"), int(found.size())}});
    return kOk;
}

} // namespace

std::unique_ptr<records::RecordStore> openRecordStore(const QSettings &settings, const QString &urlOption,
                                                      std::FILE *err)
{
    records::StoreConfig config = records::StoreConfig::fromSettings(settings);
    if (!urlOption.isEmpty())
        config.serverUrl = urlOption;
    auto store = std::make_unique<records::RecordStore>(config);
    // Problems found later the store writes to stderr itself, once each
    // (logging category vm8kp.records); a refused address it only keeps.
    const QString problem = store->lastError();
    if (!problem.isEmpty())
        print(err, cli::Tr::tr("vm8kp-cli: 校准记录：%1\n").arg(problem));
    return store;
}

CliRecords::CliRecords(model::BoardModel &model, records::RecordStore &store, const QString &operatorName,
                       std::FILE *err, const QString &operatorRole)
    : store_(store),
      keeper_(model, &store),
      err_(err)
{
    keeper_.setOperatorName(operatorName);
    keeper_.setOperatorRole(operatorRole);
}

CliRecords::~CliRecords()
{
    keeper_.end();
    // The record's uuid, for the next step of the same board (--record).
    if (const QString uuid = keeper_.lastRecordUuid(); !uuid.isEmpty())
        print(err_, cli::Tr::tr("校准记录 %1\n").arg(uuid));
    if (store_.unsaved() > 0) {
        print(err_, cli::Tr::tr("vm8kp-cli: 校准记录：%1 项未能写入 %2，将保存到备用文件，下次运行时写入。\n")
                        .arg(store_.unsaved())
                        .arg(QDir::toNativeSeparators(store_.localPath())));
    } else if (store_.usesServer() && store_.pendingForward() > 0) {
        print(err_, cli::Tr::tr("vm8kp-cli: 校准记录：%1 项尚未发送到服务器，下次运行时继续发送。\n")
                        .arg(store_.pendingForward()));
    }
}

// Records are never changed: a mistake is put right by a new record that
// names the one it corrects and says why.
int correctRecord(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 2)
        return usage(err, QStringLiteral("records correct takes one record uuid"));
    for (const QString &given : c.given) {
        if (given != QLatin1String("operator") && given != QLatin1String("reason"))
            return usage(err, QStringLiteral("records correct takes only --reason and --operator"));
    }
    if (c.reason.trimmed().isEmpty())
        return usage(err, QStringLiteral("records correct needs --reason TEXT"));
    if (const QString problem = records::operatorNameProblem(c.correctedBy); !problem.isEmpty())
        return usage(err, QStringLiteral("--operator: %1").arg(problem));
    QString problem;
    const QString uuid = records::correctRecord(store, c.args.at(1), c.reason, c.correctedBy,
                                                QCoreApplication::applicationVersion(), {}, &problem);
    if (uuid.isEmpty()) {
        // The record to correct is not there: a wrong uuid.
        if (!store.record(c.args.at(1)) && store.lastError().isEmpty())
            return missing(err, c.args.at(1), QString());
        return failed(err, problem);
    }
    if (c.json)
        printJson(out, {{QStringLiteral("uuid"), uuid}, {QStringLiteral("corrects"), c.args.at(1)}});
    else
        print(out, uuid + QLatin1Char('\n'));
    return kOk;
}

// A reviewer's signature on a record: a "review" event appended to it
// (records::signRecord says who may sign what).
int reviewRecord(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 2)
        return usage(err, QStringLiteral("records review takes one record uuid"));
    for (const QString &given : c.given) {
        if (given != QLatin1String("operator"))
            return usage(err, QStringLiteral("records review takes only --meaning, --operator and --password-file"));
    }
    if (c.meaning != QLatin1String("reviewed") && c.meaning != QLatin1String("approved"))
        return usage(err, QStringLiteral("records review needs --meaning reviewed or --meaning approved"));
    if (!c.users)
        return usage(err, QStringLiteral("records review needs a reviewer who signs in"));
    records::ReviewRequest request;
    request.recordUuid = c.args.at(1);
    request.meaning = c.meaning;
    request.name = c.reviewer;
    request.password = c.reviewPassword;
    request.allowSelfApproval = c.allowSelfApproval;
    QString problem;
    switch (records::signRecord(store, *c.users, request, &problem)) {
    case records::ReviewOutcome::Signed:
        break;
    case records::ReviewOutcome::Refused:
        print(err, QStringLiteral("vm8kp-cli: %1\n").arg(problem));
        outcome().error = problem;
        return kUsage;
    case records::ReviewOutcome::NotSaved:
        return failed(err, problem);
    }
    if (c.json)
        printJson(out, {{QStringLiteral("ok"), true},
                        {QStringLiteral("exit"), 0},
                        {QStringLiteral("uuid"), request.recordUuid},
                        {QStringLiteral("meaning"), c.meaning},
                        {QStringLiteral("by"), c.reviewer}});
    return kOk;
}

static int runRecords(const RecordsCommand &command, records::RecordStore &store, std::FILE *out, std::FILE *err);

int runRecordsCommand(const RecordsCommand &command, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    outcome() = {};
    const int exit = runRecords(command, store, out, err);
    if (command.json && exit != kOk && !outcome().printed)
        printJson(out, {{QStringLiteral("ok"), false},
                        {QStringLiteral("exit"), exit},
                        {QStringLiteral("error"), outcome().error}});
    return exit;
}

static int runRecords(const RecordsCommand &command, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    const QString sub = command.args.value(0);
    if (sub != QLatin1String("correct") && command.given.contains(QStringLiteral("reason")))
        return usage(err, QStringLiteral("--reason goes only with records correct"));
    if (sub == QLatin1String("list"))
        return listRecords(command, store, out, err);
    if (sub == QLatin1String("show"))
        return showRecord(command, store, out, err);
    if (sub == QLatin1String("export"))
        return exportRecords(command, store, out, err);
    if (sub == QLatin1String("correct"))
        return correctRecord(command, store, out, err);
    if (sub == QLatin1String("review"))
        return reviewRecord(command, store, out, err);
    return usage(err, sub.isEmpty() ? QStringLiteral("records needs list, show, export, correct or review")
                                    : QStringLiteral("unknown records command \"%1\"").arg(sub));
}
