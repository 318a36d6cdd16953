/*
 * Carries out the records subcommands of the command line on a records::RecordStore. It also
 * parses dates, opens the store and provides CliRecords, which closes a run's record and reports
 * what became of it. runRecordsCommand resets the shared Outcome, then runRecords refuses options
 * that belong to another subcommand and dispatches. Each handler checks its arguments and options,
 * asks the store, then writes text on out or one JSON document through the local printJson.
 * Outcome notes whether a document went out and what the last error was, so each entry point adds
 * a failure document only when none was printed.
 */
#include "cli/cli_records.h"
#include "cli/tr.h"

#include "cli/cli_exit.h"
#include "cli/cli_output.h"
#include "cli/stop_signals.h"

#include "model/board_model.h"
#include "records/certificate_content.h"
#include "records/print/certificate_pdf.h"
#include "records/print/label.h"
#include "records/review.h"
#include "records/server_setup.h"
#include "records/stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <optional>

namespace {

// Short local names for the shared exit statuses. The handlers return these as ints.
enum Exit { kOk = kExitDone, kUsage = kExitUsage, kNotDone = kExitNotDone };

// The outcome of a records command, for --json: a failure prints one
// document too.
struct Outcome {
    // Set by the local printJson. The entry points read it and skip their failure document once a
    // handler has printed its own.
    bool printed = false;
    // The last problem given to usage, failed, missing or set directly. It becomes the "error" of
    // the failure document.
    QString error;
};

// One Outcome per process, shared by every handler. runRecordsCommand and runServerSetupCommand
// reset it before each command.
Outcome &outcome()
{
    static Outcome o;
    return o;
}

// list shows this many rows when --limit is not given; export and audit pass 0 instead.
constexpr int kDefaultListLimit = 50;
// The most rows asked of the store in one call. It caps list's --limit and the size of each page
// export fetches.
constexpr int kMaxPage = 1000;

const char kRecordsUsage[] =
    "usage: vm8kp-cli [--json] records list [--board ID] [--from DATE] [--to DATE]\n"
    "                                  [--verdict pass|fail|none] [--operator NAME] [--reference SERIAL]\n"
    "                                  [--limit N]\n"
    "       vm8kp-cli [--json] records show UUID\n"
    "       vm8kp-cli [--json] records export [UUID ... | filters of list] [-o FILE]\n"
    "       vm8kp-cli [--json] records correct UUID [--set FIELD=VALUE ...] --reason TEXT\n"
    "                                  [--operator NAME]\n"
    "       vm8kp-cli [--json] records server-setup [--print | --apply --records URL] [--bench-role NAME]\n"
    "       vm8kp-cli [--json] records audit [--from DATE] [--to DATE]\n"
    "       vm8kp-cli [--json] [--lang zh|en] records certificate UUID -o FILE [--format pdf|json]\n"
    "                                  [--customer TEXT]\n"
    "       vm8kp-cli [--json] records label UUID -o FILE [--format pdf|png]\n"
    "       vm8kp-cli [--json] records stats [--from DATE] [--to DATE] [--station NAME]\n"
    "FIELD: operatorName, boardId, productType, toolVersion, verification.SEQ.N.reference,\n"
    "       verification.SEQ.N.measuredValue, verification.SEQ.N.measuredCurrent (SEQ: the\n"
    "       verification's event in records show, N: its point from 1).\n"
    "       vm8kp-cli [--json] records accept-new-store\n"
    "       vm8kp-cli [--json] records check\n"
    "       vm8kp-cli [--json] records review UUID --meaning reviewed|approved [--operator NAME]\n"
    "                                  [--password-file FILE]\n"
    "DATE: 2026-03-01 (a whole day, local time), 2026-03-01T08:00[:00][Z|+08:00] or\n"
    "      \"2026-03-01 08:00[:00]\" (local time); nothing may follow it.\n";

using cli::print;
using cli::printError;

// Every handler here calls this wrapper rather than cli::printJson, so any document a handler
// prints marks the Outcome as printed.
void printJson(std::FILE *f, const QJsonObject &object)
{
    outcome().printed = true;
    cli::printJson(f, object);
}

// Records the problem for the failure document, prints it with the records usage text and returns
// the wrong-usage status.
int usage(std::FILE *err, const QString &problem)
{
    outcome().error = problem;
    return cli::usageError(err, problem, kRecordsUsage);
}

// The records store could not give or take what was asked.
int failed(std::FILE *err, const QString &problem)
{
    // A store failure is "not done", not wrong usage.
    outcome().error = problem;
    return cli::fail(err, kNotDone, problem);
}

// A record that was asked for by its uuid and is not there.
int missing(std::FILE *err, const QString &uuid, const QString &problem)
{
    // A problem text means the store could not answer, which is reported as failed. An empty one
    // means the store answered and the uuid is simply absent, which is reported as wrong usage.
    if (!problem.isEmpty())
        return failed(err, problem);
    outcome().error = QStringLiteral("there is no record %1").arg(uuid);
    return cli::fail(err, kUsage, outcome().error);
}

QJsonValue timeJson(const QDateTime &t)
{
    // Times go to JSON in UTC as ISO 8601 with milliseconds. An invalid time becomes JSON null, so
    // a missing end or correction shows as null rather than as an empty string.
    return t.isValid() ? QJsonValue(t.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

QString localTime(const QDateTime &t)
{
    // Text output shows local time to the second. An invalid time gives an empty string, which
    // showRecord then leaves out as a line.
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QJsonObject headerJson(const records::RecordHeader &h)
{
    // The keys shared by a list row and a full record. Note that operatorName is written under the
    // key "operator".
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
    // A summary adds the end, the verdicts, correction and upload state to the header keys. It has
    // no events.
    QJsonObject o = headerJson(s.header);
    o.insert(QStringLiteral("uuid"), s.uuid);
    o.insert(QStringLiteral("endedAt"), timeJson(s.endedAt));
    o.insert(QStringLiteral("verdict"), records::verdictText(s.verdict));
    o.insert(QStringLiteral("asFound"), records::verdictText(s.asFound));
    o.insert(QStringLiteral("correctedBy"), s.correctedBy);
    o.insert(QStringLiteral("correctedByOperator"), s.correctedByOperator);
    o.insert(QStringLiteral("correctedAt"), timeJson(s.correctedAt));
    o.insert(QStringLiteral("pending"), s.pending);
    o.insert(QStringLiteral("interrupted"), s.interrupted);
    return o;
}

// "interrupted" (see records/record_types.h), "ended", or "open" (still
// being written by this program).
QString stateText(bool interrupted, bool ended)
{
    // An interrupted record is reported as interrupted even if it also ended.
    return interrupted ? QStringLiteral("interrupted") : ended ? QStringLiteral("ended") : QStringLiteral("open");
}

QJsonObject recordJson(const records::Record &r)
{
    // Unlike a summary, a full record has receivedAt and its events but no endedAt or pending
    // keys.
    QJsonObject o = headerJson(r.header);
    o.insert(QStringLiteral("uuid"), r.uuid);
    o.insert(QStringLiteral("verdict"), records::verdictText(r.verdict));
    o.insert(QStringLiteral("asFound"), records::verdictText(r.asFound));
    o.insert(QStringLiteral("correctedBy"), r.correctedBy);
    o.insert(QStringLiteral("correctedByOperator"), r.correctedByOperator);
    o.insert(QStringLiteral("correctedAt"), timeJson(r.correctedAt));
    o.insert(QStringLiteral("receivedAt"), timeJson(r.receivedAt));
    o.insert(QStringLiteral("interrupted"), r.interrupted);
    QJsonArray events;
    // Events go out in the record's order, each with its data object as stored.
    for (const records::Event &e : r.events) {
        events.append(QJsonObject{{QStringLiteral("seq"), e.seq},
                                  {QStringLiteral("kind"), e.kind},
                                  {QStringLiteral("at"), timeJson(e.at)},
                                  {QStringLiteral("receivedAt"), timeJson(e.receivedAt)},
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
    // Both patterns are anchored at both ends, so nothing may follow the date; Qt's parser alone
    // would accept a valid prefix.
    static const QRegularExpression dayForm(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // Group 1 is the date and group 2 the time: hours and minutes, optional seconds, and an
    // optional fraction of one to three digits after a dot or comma. Group 3 is the optional zone.
    static const QRegularExpression momentForm(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}:\\d{2}(?::\\d{2}(?:[.,]\\d{1,3})?)?)(Z|[+-]\\d{2}:\\d{2})?$"));
    if (dayForm.match(text).hasMatch()) {
        // The pattern checks only the form. fromString still rejects an impossible day such as
        // month 13, and that day then yields no date.
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        // As the end of a range, a day gives the following midnight, so --to takes in the whole
        // day. QDateTime built from a date and a time is local time.
        return QDateTime(endOfRange ? day.addDays(1) : day, QTime(0, 0));
    }
    const QRegularExpressionMatch m = momentForm.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Qt's ISO form needs the T, so a blank between date and time is replaced by it.
    QString iso = m.captured(1) + QLatin1Char('T') + m.captured(2);
    // Qt reads the fraction only after a dot.
    iso.replace(QLatin1Char(','), QLatin1Char('.'));
    // With no zone captured, the moment is taken as local time; with Z or an offset it is that
    // zone.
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
    // Board and operator are copied as given; left empty, they do not filter.
    query->filter.boardId = c.board;
    query->filter.operatorName = c.operatorName;
    // An option named without a value is refused rather than read as no filter.
    if (c.given.contains(QStringLiteral("board")) && c.board.isEmpty())
        return QStringLiteral("--board needs a board ID");
    if (c.given.contains(QStringLiteral("operator")) && c.operatorName.isEmpty())
        return QStringLiteral("--operator needs a name");
    // The serial is trimmed, so a value of blanks alone counts as missing.
    query->filter.referenceSerial = c.reference.trimmed();
    if (c.given.contains(QStringLiteral("reference")) && query->filter.referenceSerial.isEmpty())
        return QStringLiteral("--reference needs the serial of a reference standard");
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
    // The caller's default: kDefaultListLimit for list, 0 for export and audit, where 0 means
    // every matching record.
    query->limit = defaultLimit;
    if (c.given.contains(QStringLiteral("limit"))) {
        bool ok = false;
        // toInt rejects text that is not a number, and values below 1 are refused too: "--limit 0"
        // and "--limit -5" are both usage errors.
        query->limit = c.limit.toInt(&ok);
        if (!ok || query->limit < 1)
            return QStringLiteral("--limit takes a whole number above 0");
    }
    return QString();
}

int listRecords(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    // args holds only "list"; the subcommand's name comes first here.
    if (c.args.size() != 1)
        return usage(err, QStringLiteral("records list takes no arguments"));
    if (c.given.contains(QStringLiteral("output")))
        return usage(err, QStringLiteral("records list does not take -o"));
    Query query;
    const QString problem = readFilters(c, kDefaultListLimit, &query);
    if (!problem.isEmpty())
        return usage(err, problem);
    // list shows one page, so a limit above kMaxPage is refused rather than paged.
    if (query.limit > kMaxPage)
        return usage(err, QStringLiteral("--limit takes at most %1 for list").arg(kMaxPage));

    // A single page from offset 0. total counts every match, so it can exceed the rows returned.
    const records::Page page = store.list(query.filter, 0, query.limit);
    // An error that still came with rows is printed but does not stop the listing.
    if (!page.error.isEmpty())
        printError(err, page.error);
    if (c.json) {
        QJsonArray rows;
        for (const records::Summary &s : page.rows)
            rows.append(summaryJson(s));
        QJsonObject result{{QStringLiteral("records"), rows},
                           {QStringLiteral("total"), page.total},
                           {QStringLiteral("fromServer"), page.fromServer}};
        // The JSON document carries the store's error next to whatever rows it gave.
        if (!page.error.isEmpty())
            result.insert(QStringLiteral("error"), page.error);
        printJson(out, result);
    } else {
        // Every field is escaped: a name with a tab, a line end or a
        // terminal's escape sequence cannot forge a column, a line or the
        // screen.
        QString text = QStringLiteral(
            "uuid\tstarted\tboard\tproduct\toperator\tverdict\tas-found\tended\tcorrected\tserver\tstate\n");
        // One tab-separated line per row, in the header's column order.
        for (const records::Summary &s : page.rows) {
            QStringList fields{
                s.uuid, localTime(s.header.startedAt), s.header.boardId, s.header.productType, s.header.operatorName,
                records::verdictText(s.verdict), records::verdictText(s.asFound), localTime(s.endedAt),
                records::correctedByText(s.correctedBy, s.correctedByOperator, s.correctedAt),
                // Still only on this bench, waiting to be sent.
                s.pending ? cli::Tr::tr("未上传") : QString(), stateText(s.interrupted, s.endedAt.isValid())};
            for (QString &f : fields)
                f = records::printable(f);
            text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
        }
        print(out, text);
        // A note on err when the limit cut the list, so out keeps only the table.
        if (page.total > page.rows.size())
            print(err, QStringLiteral("%1 of %2 records shown (--limit).\n").arg(page.rows.size()).arg(page.total));
    }
    // The command fails only when the store reported an error and gave nothing. An error that came
    // with rows ends with the success status.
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
    // show takes no option at all, not even -o.
    if (!c.given.isEmpty())
        return usage(err, QStringLiteral("records show takes no filters nor -o"));
    QString problem;
    // On a store failure record fills problem; on a uuid that is not there it leaves problem
    // empty.
    const std::optional<records::Record> record = store.record(c.args.at(1), &problem);
    if (!record)
        return missing(err, c.args.at(1), problem);
    if (c.json) {
        printJson(out, recordJson(*record));
        return kOk;
    }
    const records::RecordHeader &h = record->header;
    QString text;
    // Label and value pairs in display order. Empty values are dropped below.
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
        {"corrected", records::correctedByText(record->correctedBy, record->correctedByOperator, record->correctedAt)},
        // By the server's clock, when the record comes from the server.
        {"received", localTime(record->receivedAt)},
        {"state", stateText(record->interrupted, std::any_of(record->events.cbegin(), record->events.cend(),
                                                             [](const records::Event &e) {
                                                                 // The state reads "ended" when any event has the
                                                                 // Ended kind, and "open" when none has and the
                                                                 // record is not interrupted.
                                                                 return e.kind == QLatin1String(records::kind::Ended);
                                                             }))},
    };
    // Every field escaped, as in the list; the events' data is JSON, whose
    // strings escape control characters already (bidi controls are
    // escaped here).
    for (const auto &[name, value] : lines) {
        // Only filled values are printed. The -10 pads the label on the right to ten columns, so
        // the values line up.
        if (!value.isEmpty())
            text += QStringLiteral("%1%2\n").arg(QString::fromLatin1(name), -10).arg(records::printable(value));
    }
    // The signatures first: who reviewed or approved it, and when.
    for (const records::Event &e : record->events) {
        // Only review events are listed here; every event, reviews included, follows in the full
        // event list.
        if (e.kind != QLatin1String(records::kind::Review))
            continue;
        const QJsonObject &d = e.data;
        // Each signature shows its meaning, printed name, role and time, and a self-approval mark
        // when the event's data says so.
        text += QStringLiteral("%1%2 (%3)  %4%5\n")
                    .arg(d.value(QStringLiteral("meaning")).toString(), -10)
                    .arg(d.value(QStringLiteral("printedName")).toString(), d.value(QStringLiteral("role")).toString(),
                         localTime(e.at),
                         d.value(QStringLiteral("selfApproval")).toBool() ? QStringLiteral("  (self-approval)")
                                                                          : QString());
    }
    text += QStringLiteral("events:\n");
    for (const records::Event &e : record->events) {
        // The reception time appears only when the event has one.
        const QString received = e.receivedAt.isValid() ? QStringLiteral(" (received %1)").arg(localTime(e.receivedAt))
                                                        : QString();
        // seq is right-aligned in three columns, and the event data is shown as compact JSON on
        // one line.
        text += QStringLiteral("%1  %2%3  %4  %5\n")
                    .arg(e.seq, 3)
                    .arg(localTime(e.at), received, records::printable(e.kind),
                         records::printable(QString::fromUtf8(QJsonDocument(e.data).toJson(QJsonDocument::Compact)),
                                            false));
    }
    print(out, text);
    return kOk;
}

int exportRecords(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    // Everything after "export" is a uuid.
    const QStringList uuids = c.args.mid(1);
    Query query;
    QStringList chosen = uuids;
    // With uuids, only -o may be given; any filter option makes the command ambiguous and is
    // refused.
    if (!uuids.isEmpty()) {
        for (const QString &name : c.given) {
            if (name != QLatin1String("output"))
                return usage(err, QStringLiteral("records export takes uuids or filters, not both"));
        }
    } else {
        // With filters and no --limit, export takes every matching record, fetched page by page.
        const QString problem = readFilters(c, 0, &query);
        if (!problem.isEmpty())
            return usage(err, problem);
        for (int offset = 0;;) {
            // A page asks for what the limit still allows, capped at kMaxPage. With --limit 2500
            // and 2000 already chosen, want is min(1000, 500) = 500; without a limit it is always
            // 1000.
            const int want = query.limit > 0 ? qMin(kMaxPage, query.limit - int(chosen.size())) : kMaxPage;
            if (want <= 0)
                break;
            const records::Page page = store.list(query.filter, offset, want);
            // An error on the first page with no rows fails the command. Errors on later pages are
            // printed, and export goes on with what it has.
            if (!page.error.isEmpty()) {
                printError(err, page.error);
                if (page.rows.isEmpty() && offset == 0) {
                    outcome().error = page.error;
                    return kNotDone;
                }
            }
            for (const records::Summary &s : page.rows)
                chosen << s.uuid;
            offset += int(page.rows.size());
            // Paging stops at a short page or when the offset reaches the total. With 1500
            // matches, the first page gives 1000, then the second gives 500, which is short.
            if (page.rows.size() < want || offset >= page.total)
                break;
        }
    }

    QList<records::Record> found;
    // Every record is loaded in full before anything is written. The first one that cannot be
    // loaded ends the command with no output.
    for (const QString &uuid : std::as_const(chosen)) {
        QString problem;
        std::optional<records::Record> record = store.record(uuid, &problem);
        if (!record)
            return missing(err, uuid, problem);
        found << *record;
    }

    // Without -o the records go to out: as one JSON document with --json, otherwise as CSV.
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
    // The file's CSV differs from the one written to out by toCsv's second argument.
    const QByteArray csv = records::toCsv(found, true);
    // The file is written in full or not at all; a failure leaves any earlier file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit())
        return failed(err, cli::Tr::tr("无法写入文件 %1：%2").arg(c.output, file.errorString()));
    // In text mode a successful export to a file prints nothing.
    if (c.json)
        printJson(out, {{QStringLiteral("file"), c.output}, {QStringLiteral("records"), int(found.size())}});
    return kOk;
}

// The record's calibration certificate, as a PDF or its JSON twin, in the
// language the command line speaks. Its number is the record's own, given
// by the bench's database the first time and the same ever after.
int certificateRecord(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 2)
        return usage(err, QStringLiteral("records certificate takes one record uuid"));
    // certificate takes only -o, --format and --customer.
    for (const QString &name : c.given) {
        if (name != QLatin1String("output") && name != QLatin1String("format") && name != QLatin1String("customer"))
            return usage(err, QStringLiteral("records certificate does not take --%1").arg(name));
    }
    if (c.output.isEmpty())
        return usage(err, QStringLiteral("records certificate needs -o FILE"));
    // Without --format a certificate is a PDF; a --format given with no value fails the check
    // below.
    const QString format = c.given.contains(QStringLiteral("format")) ? c.format : QStringLiteral("pdf");
    if (format != QLatin1String("pdf") && format != QLatin1String("json"))
        return usage(err, QStringLiteral("--format takes pdf or json"));
    // The name is trimmed. When --customer is not given it stays empty, and that empty value is
    // set on the options below.
    const QString customer = c.customer.trimmed();
    // The customer is printed on the certificate: a name as written, on
    // one line, without characters that would make it read otherwise.
    if (c.given.contains(QStringLiteral("customer"))) {
        if (customer.isEmpty())
            return usage(err, QStringLiteral("--customer takes a name"));
        // The limit is counted in UTF-16 units, as QString::size counts.
        if (customer.size() > 200)
            return usage(err, QStringLiteral("--customer takes at most 200 characters"));
        // Control and format characters, and line and paragraph separators, would break the line
        // the name is printed on, so any of them refuses the name.
        for (const QChar ch : customer) {
            const QChar::Category category = ch.category();
            if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
                || category == QChar::Separator_Paragraph)
                return usage(err, QStringLiteral("--customer holds a control character"));
        }
    }
    QString problem;
    const std::optional<records::Record> record = store.record(c.args.at(1), &problem);
    if (!record)
        return missing(err, c.args.at(1), problem);
    // issue gives the certificate's options, its number among them, and uses the default
    // QSettings. Failure here means the store could not give a number, which is reported as
    // failed.
    std::optional<records::certificate::Options> options = records::certificate::issue(store, *record, QSettings(),
                                                                                       &problem);
    if (!options)
        return failed(err, problem);
    options->customer = customer;
    // The certificate's language is the command line's; zh stands in when none was set.
    options->language = c.language.isEmpty() ? QStringLiteral("zh") : c.language;
    const records::certificate::Content content = records::certificate::build(*record, *options);
    int pages = 0;
    if (format == QLatin1String("json")) {
        // The JSON twin is written indented and saved through QSaveFile, so a failed write leaves
        // any earlier file in place.
        const QByteArray bytes = QJsonDocument(records::certificate::toJson(content)).toJson(QJsonDocument::Indented);
        QSaveFile file(c.output);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return failed(err, cli::Tr::tr("无法写入文件 %1：%2").arg(c.output, file.errorString()));
    } else {
        // Drawing a PDF needs a QGuiApplication. A run that started only a QCoreApplication fails
        // here as not done.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return failed(err, QStringLiteral("the certificate is drawn with Qt Gui, which this run did not start"));
        // writePdf fills problem on failure and sets pages to the count it drew.
        if (!records::print::writePdf(content, c.output, &problem, &pages))
            return failed(err, problem);
    }
    if (c.json) {
        QJsonObject result{{QStringLiteral("ok"), true},       {QStringLiteral("exit"), kOk},
                           {QStringLiteral("file"), c.output}, {QStringLiteral("number"), content.number},
                           {QStringLiteral("format"), format}, {QStringLiteral("record"), record->uuid}};
        // pages stays 0 for the JSON format, and the key is then left out.
        if (pages > 0)
            result.insert(QStringLiteral("pages"), pages);
        printJson(out, result);
    } else {
        print(out, cli::Tr::tr("证书 %1 已写入 %2\n").arg(content.number, c.output));
    }
    return kOk;
}

// The board's label (QR code, verdict, date, station) as a PDF page of its
// own or a PNG for a label printer.
int labelRecord(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 2)
        return usage(err, QStringLiteral("records label takes one record uuid"));
    // label takes only -o and --format.
    for (const QString &name : c.given) {
        if (name != QLatin1String("output") && name != QLatin1String("format"))
            return usage(err, QStringLiteral("records label does not take --%1").arg(name));
    }
    if (c.output.isEmpty())
        return usage(err, QStringLiteral("records label needs -o FILE"));
    // Without --format a label is a PDF; png is the other form.
    const QString format = c.given.contains(QStringLiteral("format")) ? c.format : QStringLiteral("pdf");
    if (format != QLatin1String("pdf") && format != QLatin1String("png"))
        return usage(err, QStringLiteral("--format takes pdf or png for a label"));
    QString problem;
    const std::optional<records::Record> record = store.record(c.args.at(1), &problem);
    if (!record)
        return missing(err, c.args.at(1), problem);
    // A configuration record belongs to no board, so it has no label; asking for one is wrong
    // usage.
    if (record->header.productType == QLatin1String(records::kConfigurationProduct))
        return usage(err, QStringLiteral("record %1 is a configuration record, not a board's").arg(record->uuid));
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return failed(err, QStringLiteral("the label is drawn with Qt Gui, which this run did not start"));
    const records::print::LabelContent label = records::print::labelFor(*record);
    // writeLabel returns its problem as text, empty on success. The language falls back to zh as
    // for the certificate.
    problem = records::print::writeLabel(label, c.output, format,
                                         c.language.isEmpty() ? QStringLiteral("zh") : c.language);
    if (!problem.isEmpty())
        return failed(err, problem);
    if (c.json) {
        printJson(out, {{QStringLiteral("ok"), true},
                        {QStringLiteral("exit"), kOk},
                        {QStringLiteral("file"), c.output},
                        {QStringLiteral("format"), format},
                        {QStringLiteral("record"), record->uuid},
                        {QStringLiteral("boardId"), label.boardId},
                        {QStringLiteral("verdict"), label.verdict},
                        {QStringLiteral("station"), label.station}});
    } else {
        print(out, cli::Tr::tr("标签已写入 %1\n").arg(c.output));
    }
    return kOk;
}

QJsonObject countsJson(const records::stats::Counts &c)
{
    // firstPassYield gives nothing when there is no yield to compute. JSON then shows null, and
    // the text shows "-".
    const std::optional<double> yield = c.firstPassYield();
    return {{QStringLiteral("records"), c.records},
            {QStringLiteral("recordsWithVerdict"), c.recordsWithVerdict},
            {QStringLiteral("boards"), c.boards},
            {QStringLiteral("firstTested"), c.firstTested},
            {QStringLiteral("firstPassed"), c.firstPassed},
            {QStringLiteral("firstPassYield"), yield ? QJsonValue(*yield) : QJsonValue()},
            {QStringLiteral("retests"), c.retests}};
}

QString yieldText(const records::stats::Counts &c)
{
    const std::optional<double> yield = c.firstPassYield();
    // The yield is a fraction shown as a percentage with one decimal: 0.9234 gives "92.3 %".
    return yield ? QStringLiteral("%1 %").arg(*yield * 100, 0, 'f', 1) : QStringLiteral("-");
}

// The line's yield over the records the filters select: first-pass yield,
// retests, per station and per board.
int statsRecords(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 1)
        return usage(err, QStringLiteral("records stats takes no arguments"));
    // stats takes only --from, --to and --station. Its own Filter is separate from the list
    // filters.
    for (const QString &name : c.given) {
        if (name != QLatin1String("from") && name != QLatin1String("to") && name != QLatin1String("station"))
            return usage(err, QStringLiteral("records stats does not take --%1").arg(name));
    }
    records::stats::Filter filter;
    if (c.given.contains(QStringLiteral("from"))) {
        const auto from = parseRecordDate(c.from, false);
        if (!from)
            return usage(err, QStringLiteral("--from \"%1\" is no date").arg(c.from));
        filter.from = *from;
    }
    if (c.given.contains(QStringLiteral("to"))) {
        const auto to = parseRecordDate(c.to, true);
        if (!to)
            return usage(err, QStringLiteral("--to \"%1\" is no date").arg(c.to));
        filter.to = *to;
    }
    if (c.given.contains(QStringLiteral("station"))) {
        // The name is trimmed; blanks alone count as no name and are refused.
        const QString station = c.station.trimmed();
        if (station.isEmpty())
            return usage(err, QStringLiteral("--station needs a station name (the bench: \"%1\")")
                                  .arg(records::stats::stationText(QString())));
        // The bench's own text, as stationText gives it for an empty station, maps back to the
        // empty station; any other name is kept as given.
        filter.station = station == records::stats::stationText(QString()) ? QString() : station;
    }
    QString problem;
    QString warning;
    // gatherRows gives nothing on failure, with problem set. A warning is only reported: it goes
    // to err and, with --json, into the document.
    const std::optional<QList<records::stats::Row>> rows = records::stats::gatherRows(store, filter, &problem,
                                                                                      &warning);
    if (!rows)
        return failed(err, problem);
    if (!warning.isEmpty())
        printError(err, warning);
    // computeYield gives the total, one entry per station and the retests per board.
    const records::stats::Yield y = records::stats::computeYield(*rows);
    if (c.json) {
        // The total's counts sit at the top level of the document, beside the stations and
        // retestsPerBoard arrays.
        QJsonObject result = countsJson(y.total);
        QJsonArray stations;
        for (const records::stats::StationCounts &s : y.stations) {
            QJsonObject o = countsJson(s.counts);
            o.insert(QStringLiteral("station"), s.station);
            stations.append(o);
        }
        QJsonArray boards;
        for (const records::stats::BoardRetests &b : y.retestsPerBoard)
            boards.append(QJsonObject{{QStringLiteral("boardId"), b.boardId}, {QStringLiteral("retests"), b.retests}});
        result.insert(QStringLiteral("stations"), stations);
        result.insert(QStringLiteral("retestsPerBoard"), boards);
        if (!warning.isEmpty())
            result.insert(QStringLiteral("warning"), warning);
        printJson(out, result);
        return kOk;
    }
    // Every name escaped, as in the list.
    auto line = [](const QString &name, const records::stats::Counts &n) {
        // The columns follow the header line below. Numbers go in as they are, and the yield
        // through yieldText.
        return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
            .arg(records::printable(name))
            .arg(n.records)
            .arg(n.recordsWithVerdict)
            .arg(n.boards)
            .arg(n.firstTested)
            .arg(n.firstPassed)
            .arg(yieldText(n))
            .arg(n.retests);
    };
    QString text = QStringLiteral("station\trecords\twith-verdict\tboards\tfirst-tested\tfirst-passed\t"
                                  "first-pass-yield\tretests\n");
    // Each station gets a line; the stations' text comes from stationText.
    for (const records::stats::StationCounts &s : y.stations)
        text += line(records::stats::stationText(s.station), s.counts);
    // The total comes last, under a translated label.
    text += line(cli::Tr::tr("合计"), y.total);
    // The board table appears only when some board was retested.
    if (!y.retestsPerBoard.isEmpty()) {
        text += QStringLiteral("\nboard\tretests\n");
        for (const records::stats::BoardRetests &b : y.retestsPerBoard)
            text += QStringLiteral("%1\t%2\n").arg(records::printable(b.boardId)).arg(b.retests);
    }
    print(out, text);
    return kOk;
}

} // namespace

std::unique_ptr<records::RecordStore> openRecordStore(const QSettings &settings, const QString &urlOption,
                                                      std::FILE *err)
{
    // The settings give the store's configuration. A --records URL replaces the server address for
    // this run only.
    records::StoreConfig config = records::StoreConfig::fromSettings(settings);
    if (!urlOption.isEmpty())
        config.serverUrl = urlOption;
    // A store is returned even when it reports a problem; the command then decides what it can
    // still do with it.
    auto store = std::make_unique<records::RecordStore>(config);
    // Problems found later the store writes to stderr itself, once each
    // (logging category vm8kp.records); a refused address it only keeps.
    const QString problem = store->lastError();
    if (!problem.isEmpty())
        print(err, cli::Tr::tr("vm8kp-cli: 校准记录：%1\n").arg(problem));
    return store;
}

// keeper_ works with the model and this store and writes the run's record. err_ receives what the
// destructor reports.
CliRecords::CliRecords(model::BoardModel &model, records::RecordStore &store, const QString &operatorName,
                       std::FILE *err, const QString &operatorRole)
    : store_(store),
      keeper_(model, &store),
      err_(err)
{
    // The operator's name and role are set before any record is written, so the run's records
    // carry them.
    keeper_.setOperatorName(operatorName);
    keeper_.setOperatorRole(operatorRole);
}

CliRecords::~CliRecords()
{
    // A run stopped by a signal says so in its record before it ends.
    if (const char *signal = cli::pendingStopSignal())
        keeper_.interrupt(QString::fromLatin1(signal));
    // The keeper is ended only after any interruption is noted. The store's state read below is
    // the one after the record is closed.
    keeper_.end();
    // The record's uuid, for the next step of the same board (--record).
    if (const QString uuid = keeper_.lastRecordUuid(); !uuid.isEmpty())
        print(err_, cli::Tr::tr("校准记录 %1\n").arg(uuid));
    // At most one of three reports follows: items lost because both the database and the journal
    // refused them, items kept only in the journal, or, when neither happened, forwarding to the
    // server.
    if (store_.unsaved() > 0) {
        print(err_, cli::Tr::tr("vm8kp-cli: 校准记录：%1 项未能写入 %2，也未能写入日志文件，已丢失。\n")
                        .arg(store_.unsaved())
                        .arg(QDir::toNativeSeparators(store_.localPath())));
    } else if (const QString journal = store_.journalPath(); !journal.isEmpty()) {
        print(err_, cli::Tr::tr("vm8kp-cli: 校准记录：未能写入 %1，已写入日志文件 %2，下次打开数据库时导入。\n")
                        .arg(QDir::toNativeSeparators(store_.localPath()), QDir::toNativeSeparators(journal)));
    } else {
        // forwardWaitS_ sets how long the wait for the server may be; forwardBeforeExit decides
        // whether to wait.
        forwardBeforeExit(store_, forwardWaitS_, err_);
    }
}

void forwardBeforeExit(records::RecordStore &store, int waitSeconds, std::FILE *err)
{
    // There is nothing to forward when the store has no server or when nothing was recorded in
    // this run.
    if (!store.usesServer() || !store.recordedSomething())
        return;
    // With a positive wait the store forwards for up to that long, 5 seconds giving 5000 ms, and
    // returns what is left. Otherwise the pending count is taken without waiting.
    const int pending = waitSeconds > 0 ? store.waitForForwarding(waitSeconds * 1000) : store.pendingForward();
    // Items still pending are only reported; they are sent in a later run.
    if (pending > 0)
        print(err, cli::Tr::tr("vm8kp-cli: %1 条记录项尚未上传服务器，将在下次运行时发送。\n").arg(pending));
}

// Records are never changed: a mistake is put right by a new record that
// names the one it corrects and says why.
int correctRecord(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 2)
        return usage(err, QStringLiteral("records correct takes one record uuid"));
    // correct takes only --set, --reason and --operator.
    for (const QString &given : c.given) {
        if (given != QLatin1String("operator") && given != QLatin1String("reason") && given != QLatin1String("set"))
            return usage(err, QStringLiteral("records correct takes only --set, --reason and --operator"));
    }
    // The reason must hold some text besides blanks.
    if (c.reason.trimmed().isEmpty())
        return usage(err, QStringLiteral("records correct needs --reason TEXT"));
    // The correcting operator's name is checked by operatorNameProblem; any problem it names is
    // wrong usage.
    if (const QString problem = records::operatorNameProblem(c.correctedBy); !problem.isEmpty())
        return usage(err, QStringLiteral("--operator: %1").arg(problem));
    QString problem;
    // The values it puts right, read against the record as it is.
    QList<records::FieldChange> changes;
    // The original is read only when values are to be changed. Without --set the correction
    // carries only its reason.
    if (!c.sets.isEmpty()) {
        const std::optional<records::Record> original = store.record(c.args.at(1), &problem);
        if (!original)
            return missing(err, c.args.at(1), problem);
        QStringList fields;
        for (const QString &assignment : c.sets) {
            // correctionChange reads one FIELD=VALUE against the original, and a bad field or
            // value is wrong usage.
            const std::optional<records::FieldChange> change = records::correctionChange(*original, assignment,
                                                                                         &problem);
            if (!change)
                return usage(err, problem);
            // A field given twice is refused: "--set boardId=A --set boardId=B" would leave its
            // value in doubt.
            if (fields.contains(change->field))
                return usage(err, QStringLiteral("--set %1 is given twice").arg(change->field));
            fields << change->field;
            changes << *change;
        }
    }
    // correctRecord returns the new record's uuid, or an empty string with problem set.
    const QString uuid = records::correctRecord(store, c.args.at(1), c.reason, c.correctedBy,
                                                QCoreApplication::applicationVersion(), {}, &problem, changes);
    if (uuid.isEmpty()) {
        // The record to correct is not there: a wrong uuid.
        if (!store.record(c.args.at(1)) && store.lastError().isEmpty())
            return missing(err, c.args.at(1), QString());
        return failed(err, problem);
    }
    // The new record's uuid goes to out, so a script can follow it.
    if (c.json)
        printJson(out, {{QStringLiteral("uuid"), uuid}, {QStringLiteral("corrects"), c.args.at(1)}});
    else
        print(out, uuid + QLatin1Char('\n'));
    return kOk;
}

// The changes of the bench's configuration, oldest first. A secret's change
// shows as "(changed)", never with a value.
static int listAudit(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 1)
        return usage(err, QStringLiteral("records audit takes no arguments"));
    // audit takes only --from and --to.
    for (const QString &given : c.given) {
        if (given != QLatin1String("from") && given != QLatin1String("to"))
            return usage(err, QStringLiteral("records audit takes only --from and --to"));
    }
    Query query;
    // readFilters is reused for its date parsing, so the same date forms hold; the other filters
    // were refused above.
    if (const QString problem = readFilters(c, 0, &query); !problem.isEmpty())
        return usage(err, problem);
    QString problem;
    // Any problem text fails the command, even when some entries came back.
    const QList<records::AuditEntry> entries = records::auditTrail(store, query.filter.from, query.filter.to, &problem);
    if (!problem.isEmpty())
        return failed(err, problem);
    if (c.json) {
        QJsonArray list;
        for (const records::AuditEntry &a : entries) {
            QJsonObject o{{QStringLiteral("record"), a.recordUuid},     {QStringLiteral("at"), timeJson(a.at)},
                          {QStringLiteral("operator"), a.operatorName}, {QStringLiteral("host"), a.hostName},
                          {QStringLiteral("setting"), a.setting},       {QStringLiteral("reason"), a.reason}};
            // A secret's change carries "changed": true in place of its old and new values.
            if (a.secret) {
                o.insert(QStringLiteral("changed"), true);
            } else {
                o.insert(QStringLiteral("old"), a.oldValue);
                o.insert(QStringLiteral("new"), a.newValue);
            }
            list.append(o);
        }
        printJson(out, {{QStringLiteral("changes"), list}});
        return kOk;
    }
    QString text = QStringLiteral("at\toperator\tsetting\told\tnew\treason\trecord\n");
    for (const records::AuditEntry &a : entries) {
        // One tab-separated line per change, each field escaped as in the list.
        QStringList fields{localTime(a.at),
                           a.operatorName,
                           a.setting,
                           a.secret ? QStringLiteral("(changed)") : a.oldValue,
                           a.secret ? QStringLiteral("(changed)") : a.newValue,
                           a.reason,
                           a.recordUuid};
        for (QString &f : fields)
            f = records::printable(f);
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    print(out, text);
    return kOk;
}

// The operator accepts the database now at the path as the bench's own
// after the store said it was deleted or replaced.
static int acceptNewStore(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    // accept-new-store takes neither arguments nor options.
    if (c.args.size() != 1 || !c.given.isEmpty())
        return usage(err, QStringLiteral("records accept-new-store takes no arguments"));
    QString problem;
    // acceptNewStore fills problem when it refuses.
    if (!store.acceptNewStore(&problem))
        return failed(err, problem);
    // The output names the database now accepted, by its identity and, in text mode, its path.
    if (c.json)
        printJson(out, {{QStringLiteral("ok"), true}, {QStringLiteral("database"), store.databaseId()}});
    else
        print(out, cli::Tr::tr("本工位的校准记录数据库现为 %1（标识 %2）。\n")
                       .arg(QDir::toNativeSeparators(store.localPath()), store.databaseId()));
    return kOk;
}

// Verifies every record, mark and outbox row: 0 when all hold, 1 naming
// every broken record, 3 when a database could not be read.
static int checkRecords(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 1)
        return usage(err, QStringLiteral("records check takes no arguments"));
    if (!c.given.isEmpty())
        return usage(err, QStringLiteral("records check takes no filters nor -o"));
    // check reads every database the store uses; one that cannot be read is reported and does not
    // stop the others.
    const records::CheckReport report = store.check();
    // Something found broken is a finding even when another database
    // could not be read.
    const bool broken = !report.brokenUuids().isEmpty() || (report.complete() && !report.holds());
    // Broken records decide first, then an incomplete check, then success: an unreadable database
    // next to one with a broken record still gives kExitBoard.
    const int exit = broken ? int(kExitBoard) : !report.complete() ? int(kNotDone) : int(kOk);
    // With --json each database is one entry. "ok" is true only when the exit is the success
    // status.
    if (c.json) {
        QJsonArray databases;
        for (const records::DatabaseCheck &d : report.databases) {
            QJsonArray broken;
            for (const records::RecordProblem &p : d.broken)
                broken.append(QJsonObject{{QStringLiteral("uuid"), p.uuid},
                                          {QStringLiteral("problems"), QJsonArray::fromStringList(p.problems)}});
            databases.append(QJsonObject{{QStringLiteral("where"), d.where},
                                         {QStringLiteral("read"), d.read},
                                         {QStringLiteral("error"), d.error},
                                         {QStringLiteral("records"), d.records},
                                         {QStringLiteral("broken"), broken},
                                         {QStringLiteral("problems"), QJsonArray::fromStringList(d.general)},
                                         {QStringLiteral("unchained"), QJsonArray::fromStringList(d.unchained)},
                                         {QStringLiteral("notEnded"), QJsonArray::fromStringList(d.notEnded)}});
        }
        printJson(out, {{QStringLiteral("ok"), exit == kOk},
                        {QStringLiteral("exit"), exit},
                        {QStringLiteral("databases"), databases}});
        return exit;
    }
    QString text;
    for (const records::DatabaseCheck &d : report.databases) {
        // A database that could not be read gets one line with its error and no counts.
        if (!d.read) {
            text += QStringLiteral("%1: could not be checked: %2\n")
                        .arg(records::printable(d.where), records::printable(d.error));
            continue;
        }
        text += QStringLiteral("%1: %2 records, %3 broken\n")
                    .arg(records::printable(d.where))
                    .arg(d.records)
                    .arg(d.broken.size());
        for (const records::RecordProblem &p : d.broken) {
            for (const QString &problem : p.problems)
                text += QStringLiteral("  broken %1: %2\n")
                            .arg(records::printable(p.uuid), records::printable(problem));
        }
        for (const QString &problem : d.general)
            text += QStringLiteral("  %1\n").arg(records::printable(problem));
        if (!d.unchained.isEmpty())
            text += QStringLiteral("  %1 record(s) unchained (made before chaining), not broken\n")
                        .arg(d.unchained.size());
        // At most 20 uuids of records without an end are named, followed by ", ..." when there are
        // more.
        if (!d.notEnded.isEmpty())
            text += QStringLiteral("  %1 record(s) without an end (in progress or cut short; their last events "
                                   "cannot be told from a cut tail): %2\n")
                        .arg(d.notEnded.size())
                        .arg(records::printable(d.notEnded.mid(0, 20).join(QStringLiteral(", ")))
                             + (d.notEnded.size() > 20 ? QStringLiteral(", ...") : QString()));
    }
    print(out, text);
    // The closing error line goes to err, and the same finding is kept as the Outcome's error.
    if (exit == kExitBoard) {
        printError(err, QStringLiteral("%1 record(s) do not verify").arg(report.brokenUuids().size()));
        outcome().error = QStringLiteral("records do not verify");
    } else if (exit == kNotDone) {
        printError(err, QStringLiteral("the records could not all be checked"));
        outcome().error = QStringLiteral("the records could not all be checked");
    }
    return exit;
}

// A reviewer's signature on a record: a "review" event appended to it
// (records::signRecord says who may sign what).
static int reviewRecord(const RecordsCommand &c, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 2)
        return usage(err, QStringLiteral("records review takes one record uuid"));
    for (const QString &given : c.given) {
        if (given != QLatin1String("operator"))
            return usage(err, QStringLiteral("records review takes only --meaning, --operator and --password-file"));
    }
    if (c.meaning != QLatin1String("reviewed") && c.meaning != QLatin1String("approved"))
        return usage(err, QStringLiteral("records review needs --meaning reviewed or --meaning approved"));
    // A signature needs the user accounts to sign in against; without them the command is wrong
    // usage.
    if (!c.users)
        return usage(err, QStringLiteral("records review needs a reviewer who signs in"));
    // The request carries the record, the meaning, and the reviewer's name and password;
    // signRecord decides whether it is allowed.
    records::ReviewRequest request;
    request.recordUuid = c.args.at(1);
    request.meaning = c.meaning;
    request.name = c.reviewer;
    request.password = c.reviewPassword;
    request.allowSelfApproval = c.allowSelfApproval;
    QString problem;
    // A refused signature is wrong usage; a signature that could not be saved is not done.
    switch (records::signRecord(store, *c.users, request, &problem)) {
    case records::ReviewOutcome::Signed:
        break;
    case records::ReviewOutcome::Refused:
        outcome().error = problem;
        return cli::fail(err, kUsage, problem);
    case records::ReviewOutcome::NotSaved:
        return failed(err, problem);
    }
    // In text mode a successful review prints nothing.
    if (c.json)
        printJson(out, {{QStringLiteral("ok"), true},
                        {QStringLiteral("exit"), 0},
                        {QStringLiteral("uuid"), request.recordUuid},
                        {QStringLiteral("meaning"), c.meaning},
                        {QStringLiteral("by"), c.reviewer}});
    return kOk;
}

// Declared here, so that runRecordsCommand can call it before its definition.
static int runRecords(const RecordsCommand &command, records::RecordStore &store, std::FILE *out, std::FILE *err);

static int serverSetup(const RecordsCommand &c, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 1)
        return usage(err, QStringLiteral("records server-setup takes no arguments"));
    // server-setup's own options come in their own fields, so any option recorded in given belongs
    // to another command.
    if (!c.given.isEmpty())
        return usage(err, QStringLiteral("records server-setup takes only --print, --apply, --records and "
                                         "--bench-role"));
    if (c.print && c.apply)
        return usage(err, QStringLiteral("--print and --apply exclude each other"));
    if (c.apply && c.serverUrl.isEmpty())
        return usage(err, QStringLiteral("--apply needs --records URL: the server, as the role that is to own the "
                                         "records schema"));
    if (!c.apply && !c.serverUrl.isEmpty())
        return usage(err, QStringLiteral("--records goes with --apply; --print needs no server"));
    // Without --bench-role the default role is used, and either role must pass benchRoleProblem.
    const QString role = c.benchRole.isEmpty() ? QString::fromLatin1(records::kDefaultBenchRole) : c.benchRole;
    if (const QString problem = records::benchRoleProblem(role); !problem.isEmpty())
        return usage(err, QStringLiteral("--bench-role: %1").arg(problem));

    // With --print, or with neither --print nor --apply, only the SQL is produced and no server is
    // contacted.
    if (!c.apply) {
        const QString sql = records::serverSetupSql(role, QCoreApplication::applicationVersion());
        if (c.json)
            printJson(out, {{QStringLiteral("benchRole"), role}, {QStringLiteral("sql"), sql}});
        else
            print(out, sql);
        return kOk;
    }
    QString problem;
    // The URL must parse into a server address; what is wrong with it is reported as wrong usage.
    const std::optional<records::ServerAddress> server = records::parseServerUrl(c.serverUrl, &problem);
    if (!server)
        return usage(err, QStringLiteral("--records: %1").arg(problem));
    // The setup must run as the role that will own the schema, so a URL whose user is the bench
    // role is refused.
    if (server->user == role)
        return usage(err, QStringLiteral("--records names the benches' role %1, which must not own the records "
                                         "schema: apply the setup as the role that is to own it")
                              .arg(role));
    // The result tells the schema version found on the server and the version it now has.
    const records::ServerSetupResult result = records::applyServerSetup(*server, role,
                                                                        QCoreApplication::applicationVersion());
    if (!result.ok)
        return failed(err, result.error);
    if (c.json) {
        printJson(out, {{QStringLiteral("server"), server->display()},
                        {QStringLiteral("fromVersion"), result.fromVersion},
                        {QStringLiteral("toVersion"), result.toVersion},
                        {QStringLiteral("benchRole"), role}});
    } else {
        print(out, cli::Tr::tr("记录服务器 %1：数据库结构版本 %2 → %3；工位以角色 %4 连接（只能添加记录）。\n")
                       .arg(server->display())
                       .arg(result.fromVersion)
                       .arg(result.toVersion)
                       .arg(role));
    }
    return kOk;
}

// server-setup needs no record store, so it has its own entry point without the damage check.
int runServerSetupCommand(const RecordsCommand &command, std::FILE *out, std::FILE *err)
{
    outcome() = {};
    const int exit = serverSetup(command, out, err);
    // A failure document is printed only when the handler printed none.
    if (command.json && exit != kOk && !outcome().printed)
        printJson(out, {{QStringLiteral("ok"), false},
                        {QStringLiteral("exit"), exit},
                        {QStringLiteral("error"), outcome().error}});
    return exit;
}

int runRecordsCommand(const RecordsCommand &command, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    outcome() = {};
    int exit = runRecords(command, store, out, err);
    // What a damaged database gave is shown, but the command did not
    // complete: some of it may be missing or wrong.
    if (exit == kOk && !store.damage().isEmpty() && command.args.value(0) != QLatin1String("accept-new-store"))
        exit = failed(err, store.damage());
    // A handler that already printed its success document suppresses the failure document, even
    // when the damage check turned the exit into a failure.
    if (command.json && exit != kOk && !outcome().printed)
        printJson(out, {{QStringLiteral("ok"), false},
                        {QStringLiteral("exit"), exit},
                        {QStringLiteral("error"), outcome().error}});
    return exit;
}

static int runRecords(const RecordsCommand &command, records::RecordStore &store, std::FILE *out, std::FILE *err)
{
    // Here args begins with the subcommand, not with "records".
    const QString sub = command.args.value(0);
    // Only runServerSetupCommand uses these fields, so with any other subcommand they are wrong
    // usage.
    if (command.print || command.apply || !command.benchRole.isEmpty())
        return usage(err, QStringLiteral("--print, --apply and --bench-role go only with records server-setup"));
    if (sub != QLatin1String("correct") && command.given.contains(QStringLiteral("reason")))
        return usage(err, QStringLiteral("--reason goes only with records correct"));
    if (sub != QLatin1String("correct") && command.given.contains(QStringLiteral("set")))
        return usage(err, QStringLiteral("--set goes only with records correct"));
    // --format goes with certificate and label, --customer only with certificate. For example,
    // label with --customer is refused here.
    for (const char *option : {"format", "customer"}) {
        if (sub != QLatin1String("certificate") && command.given.contains(QLatin1String(option))
            && (sub != QLatin1String("label") || qstrcmp(option, "format") != 0))
            return usage(err, QStringLiteral("--%1 goes only with records certificate").arg(QLatin1String(option)));
    }
    // --station only filters stats.
    if (sub != QLatin1String("stats") && command.given.contains(QStringLiteral("station")))
        return usage(err, QStringLiteral("--station goes only with records stats"));
    if (sub == QLatin1String("certificate"))
        return certificateRecord(command, store, out, err);
    if (sub == QLatin1String("label"))
        return labelRecord(command, store, out, err);
    if (sub == QLatin1String("stats"))
        return statsRecords(command, store, out, err);
    if (sub == QLatin1String("list"))
        return listRecords(command, store, out, err);
    if (sub == QLatin1String("show"))
        return showRecord(command, store, out, err);
    if (sub == QLatin1String("export"))
        return exportRecords(command, store, out, err);
    if (sub == QLatin1String("correct"))
        return correctRecord(command, store, out, err);
    if (sub == QLatin1String("accept-new-store"))
        return acceptNewStore(command, store, out, err);
    if (sub == QLatin1String("check"))
        return checkRecords(command, store, out, err);
    if (sub == QLatin1String("review"))
        return reviewRecord(command, store, out, err);
    if (sub == QLatin1String("audit"))
        return listAudit(command, store, out, err);
    // An empty subcommand gets the list of known ones; any other name is named as unknown.
    return usage(err, sub.isEmpty() ? QStringLiteral(
                          "records needs list, show, export, certificate, label, stats, correct, review, check, audit, "
                          "server-setup or "
                          "accept-new-store")
                                    : QStringLiteral("unknown records command \"%1\"").arg(sub));
}
