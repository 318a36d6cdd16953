/*
 * Reads a JSON procedure file into a Procedure and gathers every problem in translated text
 * instead of stopping at the first. readProcedure checks the path and size. parseProcedure then
 * checks syntax, duplicate keys, format and version, and hands each step object to parseStep and
 * its per-kind helpers. Each helper reports through a Checker that puts the step's position before
 * the problem. The cross-step rules in checkOrder and checkPointCount run only when every step is
 * known and appears once. Any problem makes the result empty, and a procedure that parses carries
 * the SHA-256 of its bytes.
 */
#include "model/production/procedure.h"
#include "model/tr.h"

#include "board/parameter_table.h"
#include "model/calibration/dac_calibration.h"
#include "model/parameters/parameter_file.h"
#include "model/verification/decision.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <limits>
#include <vector>

namespace model::production {

namespace {

// No procedure comes near this; anything larger is not one.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// A linearisation collects at two points at least: the board of every
// type needs two (its form turns a count of one into two).
constexpr int kMinLinearisationPoints = 2;
// Also the point count a linearisation step gets when it gives none, in parseStep.
constexpr int kMaxLinearisationPoints = 5;
// Upper bound, in seconds, of a stability object's timeoutS; the lower bound is 1.
constexpr int kMaxSettleTimeoutS = 3600;

// Pairs a step kind with its key in the file. kStepKeys is the one table that both stepKey and
// stepFromKey search, and the unknown-step message lists the keys in its order.
struct KeyOfKind {
    StepKind kind;
    const char *key;
};
constexpr KeyOfKind kStepKeys[] = {
    {StepKind::Identify, "identify"},
    {StepKind::AsFound, "as-found"},
    {StepKind::DacCalibration, "dac-calibration"},
    {StepKind::ApplyTemplate, "apply-template"},
    {StepKind::Linearisation, "linearisation"},
    {StepKind::Normalisation, "normalisation"},
    {StepKind::WriteAll, "write-all"},
    {StepKind::AsLeft, "as-left"},
    {StepKind::Certificate, "certificate"},
    {StepKind::Label, "label"},
};

// The steps that change what the board holds.
bool changesBoard(StepKind kind)
{
    // checkOrder uses this set to keep these steps after as-found and before as-left, and to ask
    // for a write-all after some of them.
    switch (kind) {
    case StepKind::DacCalibration:
    case StepKind::ApplyTemplate:
    case StepKind::Linearisation:
    case StepKind::Normalisation:
    case StepKind::WriteAll:
        return true;
    default:
        return false;
    }
}

// checkOrder requires these two to come after every other step.
bool isDocument(StepKind kind)
{
    return kind == StepKind::Certificate || kind == StepKind::Label;
}

// A JSON string token ("..." with its quotes) as the text it stands for.
QString decodeString(const QByteArray &token)
{
    // Wrapping the token in an array lets QJsonDocument undo its escapes; a token that does not
    // parse gives an empty array, so the result is an empty string.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + token + ']');
    return doc.array().at(0).toString();
}

// The keys that occur more than once in one object, as "steps[2].points"
// (QJsonDocument keeps one of them without a word). json is well-formed.
QStringList duplicateKeys(const QByteArray &json)
{
    // One open container. An object tracks its keys so far and whether the next string is a key;
    // an array tracks the index of the element being read, which names the paths of containers
    // nested in it.
    struct Level {
        bool object = false;
        bool expectKey = false;
        QString path; // of this container, "" at the top
        QString lastKey;
        int index = 0; // arrays: the element now read
        QSet<QString> keys;
    };
    // The path of a container that opens inside level: under an object the key just read, e.g.
    // "steps" or "a.b"; under an array the element's index, e.g. "steps[2]".
    auto childPath = [](const Level &level) {
        if (level.object)
            return level.path.isEmpty() ? level.lastKey : level.path + QLatin1Char('.') + level.lastKey;
        return QStringLiteral("%1[%2]").arg(level.path).arg(level.index);
    };
    std::vector<Level> stack;
    QStringList found;
    // A single scan over the raw bytes, not a parse: it relies on the input being well-formed, so
    // only quotes, brackets, braces and commas need attention.
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '"') {
            qsizetype j = i + 1;
            // A backslash skips the character after it, so an escaped quote does not end the
            // string.
            while (j < json.size() && json.at(j) != '"')
                j += json.at(j) == '\\' ? 2 : 1;
            // Strings in value position and inside arrays are skipped; only a string where an
            // object expects a key is recorded.
            if (!stack.empty() && stack.back().object && stack.back().expectKey) {
                Level &level = stack.back();
                const QString key = decodeString(json.mid(i, j - i + 1));
                const QString path = level.path.isEmpty() ? key : level.path + QLatin1Char('.') + key;
                // A key repeated in the same object is reported once by its path, however often it
                // repeats.
                if (level.keys.contains(key)) {
                    if (!found.contains(path))
                        found << path;
                } else {
                    level.keys.insert(key);
                }
                level.lastKey = key;
                level.expectKey = false;
            }
            // Scanning resumes after the closing quote, so brackets or commas inside strings are
            // never counted.
            i = j;
        } else if (c == '{' || c == '[') {
            const QString path = stack.empty() ? QString() : childPath(stack.back());
            // Objects start out expecting a key and arrays never do. The new level's path comes
            // from the parent's state at this moment, e.g. the key just read.
            stack.push_back({c == '{', c == '{', path, {}, 0, {}});
        } else if ((c == '}' || c == ']') && !stack.empty()) {
            // Closing pops without checking the bracket's kind, because well-formed input makes it
            // match.
            stack.pop_back();
        } else if (c == ',' && !stack.empty()) {
            // A comma in an object means a key comes next; in an array it moves to the next index,
            // so the third element of "steps" gets the path "steps[2]".
            if (stack.back().object)
                stack.back().expectKey = true;
            else
                ++stack.back().index;
        }
    }
    return found;
}

// A value as problem messages show it: strings quoted without escaping, numbers in shortest form
// (0.1 stays "0.1"), and arrays and objects cut down to brackets around an ellipsis.
QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return QStringLiteral("\"%1\"").arg(value.toString());
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull())
        return QStringLiteral("null");
    if (value.isArray())
        return QStringLiteral("[…]");
    return QStringLiteral("{…}");
}

// The checks of one object: each problem prefixed with where it lies.
class Checker {
public:
    // found_ refers to the caller's list, which must outlive the checker; where_ goes verbatim
    // before each problem, e.g. a step's position, or nothing at the top level.
    Checker(QStringList &found, QString where) : found_(found), where_(std::move(where)) {}

    void problem(const QString &text) { found_ << where_ + text; }
    // Counts every problem in the shared list, including those that other checkers added.
    int problems() const { return int(found_.size()); }

    // Reports each key not in known and names the keys that are available; the known keys are
    // still parsed.
    void onlyKeys(const QJsonObject &object, const QStringList &known)
    {
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!known.contains(it.key()))
                problem(model::Tr::tr("未知的键 \"%1\"（可用：%2）。").arg(it.key(), known.join(QStringLiteral("、"))));
        }
    }

    // A number, finite, within [min, max]; the default when absent.
    std::optional<double> number(const QJsonObject &object, const QString &key, double fallback, double min, double max,
                                 bool aboveMin = false)
    {
        // An absent key gives the fallback unchecked. A present key of the wrong kind gives
        // nothing, so the caller keeps the step's default.
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return fallback;
        if (!value.isDouble() || !std::isfinite(value.toDouble())) {
            problem(model::Tr::tr("\"%1\" 应为数值，而不是 %2。").arg(key, jsonText(value)));
            return std::nullopt;
        }
        const double v = value.toDouble();
        // With aboveMin the lower bound is exclusive, so a tolerance of 0 is refused and 0.0001
        // passes. When max is the largest double, the message names only the lower bound.
        if ((aboveMin ? v <= min : v < min) || v > max) {
            const QString shown = QString::number(v, 'g', QLocale::FloatingPointShortest);
            if (aboveMin && max == std::numeric_limits<double>::max())
                problem(model::Tr::tr("\"%1\" 为 %2，应大于 %3。").arg(key, shown, QString::number(min)));
            else
                problem(model::Tr::tr("\"%1\" 为 %2，超出 %3 ～ %4。")
                            .arg(key, shown, QString::number(min, 'g', 12), QString::number(max, 'g', 12)));
            return std::nullopt;
        }
        return v;
    }

    // A whole number within [min, max]; the default when absent, nothing
    // (and a problem) when required and absent.
    std::optional<qint64> integer(const QJsonObject &object, const QString &key, std::optional<qint64> fallback,
                                  qint64 min, qint64 max)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined()) {
            // A required key (no fallback) that is absent is a problem and yields nothing.
            if (!fallback)
                problem(model::Tr::tr("缺少 \"%1\"。").arg(key));
            return fallback;
        }
        // Whole means equal to its truncation: 3.0 passes and 3.5 is refused. A non-number reads
        // as 0 here, but the isDouble test refuses it first.
        const double v = value.toDouble();
        if (!value.isDouble() || !std::isfinite(v) || v != std::trunc(v)) {
            problem(model::Tr::tr("\"%1\" 应为整数，而不是 %2。").arg(key, jsonText(value)));
            return std::nullopt;
        }
        // The bounds are compared as doubles, so a value out of range is refused before the cast
        // below.
        if (v < double(min) || v > double(max)) {
            problem(
                model::Tr::tr("\"%1\" 为 %2，超出 %3 ～ %4。").arg(key, QString::number(v, 'f', 0)).arg(min).arg(max));
            return std::nullopt;
        }
        return qint64(v);
    }

    // A text; the default when absent.
    std::optional<QString> text(const QJsonObject &object, const QString &key, const QString &fallback)
    {
        // Only a JSON string counts; a number is refused, not converted.
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return fallback;
        if (!value.isString()) {
            problem(model::Tr::tr("\"%1\" 应为文本，而不是 %2。").arg(key, jsonText(value)));
            return std::nullopt;
        }
        return value.toString();
    }

private:
    QStringList &found_;
    QString where_;
};

const QString kBoardIdName = QStringLiteral("board_id");

// Whether a template may carry the field: configuration that write all
// sends, never one unit's own value nor one write all always sets to 0.
// Empty when it may, else why not.
QString templateRefusal(const core::params::Field &field)
{
    // The checks run in this order, so a per-unit field gets the per-unit reason even if write all
    // also skips it.
    if (field.has(core::params::PerUnit))
        return model::Tr::tr("是单块板卡自己的值（ID、DAC代码或采集值），模板不能带到别的板卡上");
    if (!field.has(core::params::ReadAll) || !field.has(core::params::WriteAll))
        return model::Tr::tr("写全部不写此字段");
    if (field.has(core::params::WriteZero))
        return model::Tr::tr("写全部总是写入 0");
    return {};
}

// Empty when the text converts as the field's write takes it, else why not.
QString conversionRefusal(const core::params::Field &field, const QString &text)
{
    // A list field first needs a code within 0 to items - 1; with 5 items, the text "7" is refused
    // against the range "0 ~ 4" before any further conversion.
    if (field.hasList()) {
        // A list's code names one of its items: a code without one is only
        // ever a board's own, and a template is no board's.
        const QString range = QStringLiteral("0 ~ %1").arg(field.listItems() - 1);
        const core::params::Conversion c = core::params::integerFromText(text, 0, field.listItems() - 1);
        if (!c.ok())
            return core::params::refusalMessage(core::params::displayName(field), text, c.problem, range);
        // A ListIndex field converts the index itself; other list forms convert the text by the
        // field's own rule.
        const core::params::Conversion v = field.form == core::params::TextForm::ListIndex
                                               ? core::params::valueFromIndex(field, int(c.value->integer))
                                               : core::params::valueFromText(field, text);
        if (!v.ok())
            return core::params::refusalMessage(field, text, v.problem);
        return {};
    }
    if (const core::params::Conversion c = core::params::valueFromText(field, text); !c.ok())
        return core::params::refusalMessage(field, text, c.problem);
    return {};
}

void parseIdentify(const QJsonObject &o, Step &step, Checker &check)
{
    // The source defaults to "board" when absent. A source that is not text is already reported,
    // so nothing more is checked.
    const std::optional<QString> source = check.text(o, QStringLiteral("source"), QStringLiteral("board"));
    if (!source)
        return;
    if (*source == QLatin1String("board")) {
        step.idSource = IdSource::Board;
    } else if (*source == QLatin1String("scanner")) {
        step.idSource = IdSource::Scanner;
    } else if (*source == QLatin1String("range")) {
        step.idSource = IdSource::Range;
    } else {
        check.problem(model::Tr::tr("\"source\" 为 \"%1\"，应为 \"board\"、\"scanner\" 或 \"range\"。").arg(*source));
        return;
    }
    // first and last belong only to a range source; with board or scanner they are reported, not
    // ignored.
    if (step.idSource != IdSource::Range) {
        for (const char *key : {"first", "last"}) {
            if (o.contains(QLatin1String(key)))
                check.problem(model::Tr::tr("\"%1\" 只用于 \"source\": \"range\"。").arg(QLatin1String(key)));
        }
        return;
    }
    // The board keeps its ID in a signed 32-bit field.
    const qint64 min = std::numeric_limits<qint32>::min();
    const qint64 max = std::numeric_limits<qint32>::max();
    // A range requires both. Each is kept when valid even if the other is not, but any problem
    // still empties the whole result.
    const auto first = check.integer(o, QStringLiteral("first"), std::nullopt, min, max);
    const auto last = check.integer(o, QStringLiteral("last"), std::nullopt, min, max);
    // first equal to last is allowed: a range of a single ID.
    if (first && last && *first > *last)
        check.problem(model::Tr::tr("ID 范围 %1 ～ %2 无效：\"first\" 不能大于 \"last\"。").arg(*first).arg(*last));
    if (first)
        step.idFirst = *first;
    if (last)
        step.idLast = *last;
}

void parseVerification(const QJsonObject &o, Step &step, Checker &check)
{
    Verification::Plan &plan = step.plan;
    // The plan's side follows the step kind; parseStep calls this only for as-found and as-left.
    plan.as = step.kind == StepKind::AsFound ? Verification::As::Found : Verification::As::Left;

    const QJsonValue points = o.value(QStringLiteral("points"));
    if (!points.isUndefined()) {
        // A non-array or an empty list is one problem. A list holding non-numbers reports each one
        // and skips the check on the whole list.
        if (!points.isArray() || points.toArray().isEmpty()) {
            check.problem(model::Tr::tr("\"points\" 应为校验点（量程的百分数）的非空列表，如 [0, 50, 100]。"));
        } else {
            QList<double> list;
            bool numbers = true;
            for (const QJsonValue &p : points.toArray()) {
                if (!p.isDouble()) {
                    check.problem(model::Tr::tr("\"points\" 中的 %1 不是数值。").arg(jsonText(p)));
                    numbers = false;
                    continue;
                }
                list << p.toDouble();
            }
            if (numbers) {
                // pointsProblem judges the whole list; only a list it accepts replaces the plan's
                // points.
                if (const QString why = verify::pointsProblem(list); !why.isEmpty())
                    check.problem(model::Tr::tr("\"points\"：%1。").arg(why));
                else
                    plan.points = list;
            }
        }
    }

    const double huge = std::numeric_limits<double>::max();
    // Tolerances must be above zero and have no upper limit; an absent one takes the default.
    if (auto t = check.number(o, QStringLiteral("valueTolerance"), VerificationSettings::kDefaultTolerance, 0, huge,
                              true))
        plan.valueTolerance = *t;
    if (auto t = check.number(o, QStringLiteral("currentTolerance"), VerificationSettings::kDefaultTolerance, 0, huge,
                              true))
        plan.currentTolerance = *t;

    auto kind = [&](const QString &key,
                    std::optional<verify::Tolerance::Kind> fallback) -> std::optional<verify::Tolerance::Kind> {
        const QJsonValue value = o.value(key);
        if (value.isUndefined())
            return fallback;
        const auto k = value.isString() ? verify::Tolerance::kindFromKey(value.toString()) : std::nullopt;
        // Asymmetric limits need two magnitudes each, which a step does not hold.
        if (!k || *k == verify::Tolerance::Kind::Asymmetric) {
            check.problem(
                model::Tr::tr("\"%1\" 为 %2，应为 \"percent-of-span\"、\"percent-of-reading\" 或 \"absolute\"。")
                    .arg(key, jsonText(value)));
            return std::nullopt;
        }
        return k;
    };
    // currentToleranceKind falls back to the value kind, so one toleranceKind sets both. If
    // toleranceKind is refused, an absent current kind stays empty as well, with the problem
    // reported once.
    const auto valueKind = kind(QStringLiteral("toleranceKind"), verify::Tolerance::Kind::PercentOfSpan);
    const auto currentKind = kind(QStringLiteral("currentToleranceKind"), valueKind);
    // The specs are built from the tolerances as they now stand, so a refused tolerance leaves its
    // default value in its spec.
    if (valueKind)
        plan.valueToleranceSpec = verify::Tolerance::symmetric(*valueKind, plan.valueTolerance);
    if (currentKind)
        plan.currentToleranceSpec = verify::Tolerance::symmetric(*currentKind, plan.currentTolerance);

    // An absent rule or order takes "simple" or "up"; a text that the verify keys do not know is
    // reported.
    if (auto rule = check.text(o, QStringLiteral("decisionRule"), QStringLiteral("simple"))) {
        if (auto r = verify::decisionRuleFromKey(*rule))
            plan.decisionRule = *r;
        else
            check.problem(
                model::Tr::tr("\"decisionRule\" 为 \"%1\"，应为 \"simple\"、\"guard-band\" 或 \"non-binary\"。")
                    .arg(*rule));
    }
    if (auto order = check.text(o, QStringLiteral("order"), QStringLiteral("up"))) {
        if (auto p = verify::procedureFromKey(*order))
            plan.procedure = *p;
        else
            check.problem(model::Tr::tr("\"order\" 为 \"%1\"，应为 \"%2\" 或 \"%3\"。")
                              .arg(*order, verify::procedureKey(verify::Procedure::Up),
                                   verify::procedureKey(verify::Procedure::UpDown)));
    }
}

void parseDac(const QJsonObject &o, Step &step, Checker &check)
{
    // Each target becomes the text that DacCalibration checks, so the defaults of 4 and 20 mA go
    // through the same check as given values.
    auto target = [&](const QString &key, double fallback) -> std::optional<QString> {
        const QJsonValue value = o.value(key);
        if (value.isUndefined())
            return DacCalibration::targetText(fallback);
        if (!value.isDouble() || !std::isfinite(value.toDouble())) {
            check.problem(model::Tr::tr("\"%1\" 应为电流（mA）数值，而不是 %2。").arg(key, jsonText(value)));
            return std::nullopt;
        }
        return DacCalibration::targetText(value.toDouble());
    };
    const auto low = target(QStringLiteral("low"), 4.0);
    const auto high = target(QStringLiteral("high"), 20.0);
    // Without both targets there is nothing to check as a pair.
    if (!low || !high)
        return;
    QStringList refusals;
    // Every refusal that checkTargets lists is reported, and any one of them empties the result.
    if (const auto targets = DacCalibration::checkTargets(*low, *high, &refusals)) {
        step.dacLow = targets->low;
        step.dacHigh = targets->high;
    }
    for (const QString &r : refusals)
        check.problem(r);
}

void parseTemplate(const QJsonObject &o, Step &step, const QString &baseDir, Checker &check)
{
    const bool hasFields = o.contains(QLatin1String("fields"));
    const bool hasFile = o.contains(QLatin1String("file"));
    // The step needs exactly one of fields and file; having both or neither is one problem.
    if (hasFields == hasFile) {
        check.problem(model::Tr::tr("应给出 \"fields\"（字段及其文本）或 \"file\"（参数文件）二者之一。"));
        return;
    }

    if (hasFields) {
        const QJsonValue value = o.value(QStringLiteral("fields"));
        if (!value.isObject() || value.toObject().isEmpty()) {
            check.problem(model::Tr::tr("\"fields\" 应为非空对象：参数名及其文本，如 {\"filter\": \"10\"}。"));
            return;
        }
        const QJsonObject fields = value.toObject();
        // Each field is checked on its own, so one bad field does not hide the problems of the
        // others.
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
            const core::params::Field *field = core::params::findByName(it.key());
            if (!field) {
                check.problem(model::Tr::tr("模板中有未知的参数 \"%1\"。").arg(it.key()));
                continue;
            }
            const QString name = model::Tr::tr("%1（%2）").arg(core::params::displayName(*field), it.key());
            if (const QString why = templateRefusal(*field); !why.isEmpty()) {
                check.problem(model::Tr::tr("模板不能含 %1：%2。").arg(name, why));
                continue;
            }
            // A number stands for its shortest text; the field's text is
            // what a parameter file holds.
            QString text;
            // E.g. the number 10 becomes "10" and 0.5 becomes "0.5"; booleans, null, arrays and
            // objects are refused.
            if (it->isString())
                text = it->toString();
            else if (it->isDouble() && std::isfinite(it->toDouble()))
                text = QString::number(it->toDouble(), 'g', QLocale::FloatingPointShortest);
            else {
                check.problem(model::Tr::tr("模板字段 %1 应为文本，而不是 %2。").arg(name, jsonText(*it)));
                continue;
            }
            if (const QString why = conversionRefusal(*field, text); !why.isEmpty()) {
                check.problem(model::Tr::tr("模板字段 %1：%2").arg(name, why));
                continue;
            }
            // Fields are keyed by their parameter name, which is how checkPointCount later finds
            // point_count.
            step.templateFields.insert(it.key(), text);
        }
        return;
    }

    const QJsonValue value = o.value(QStringLiteral("file"));
    if (!value.isString() || value.toString().isEmpty()) {
        check.problem(model::Tr::tr("\"file\" 应为参数文件的路径。"));
        return;
    }
    step.templateFile = value.toString();
    // A relative path resolves against baseDir, or the current folder when baseDir is empty;
    // templateFile keeps the path as written.
    const QString path = QDir(baseDir.isEmpty() ? QDir::currentPath() : baseDir).absoluteFilePath(step.templateFile);
    QString problem;
    const std::optional<QByteArray> bytes = paramfile::readFile(path, &problem);
    if (!bytes) {
        check.problem(model::Tr::tr("模板文件：%1").arg(problem));
        return;
    }
    QStringList problems;
    const std::optional<paramfile::File> file = paramfile::parse(*bytes, &problems);
    if (!file) {
        for (const QString &p : problems)
            check.problem(model::Tr::tr("模板文件 %1：%2").arg(step.templateFile, p));
        return;
    }
    // The file holds everything a read all found; the template is its
    // configuration.
    for (const core::params::Field &field : core::params::fields()) {
        if (!templateRefusal(field).isEmpty())
            continue;
        const QString key = QString::fromLatin1(field.name);
        if (!file->fields.contains(key))
            continue;
        // A list code the file could not match to an item belongs to one board only, so it is
        // refused.
        if (file->codesWithoutItem.contains(key)) {
            check.problem(model::Tr::tr("模板文件 %1：%2 的代码 \"%3\" 不是列表中的项目，不能用于别的板卡。")
                              .arg(step.templateFile, core::params::displayName(field), file->fields.value(key).text));
            continue;
        }
        step.templateFields.insert(key, file->fields.value(key).text);
    }
}

void parseStability(const QJsonObject &o, Step &step, Checker &check)
{
    // Stability is optional; when it is absent, every setting keeps its default, settleTimeoutS
    // included.
    const QJsonValue value = o.value(QStringLiteral("stability"));
    if (value.isUndefined())
        return;
    if (!value.isObject()) {
        check.problem(
            model::Tr::tr("\"stability\" 应为对象，如 {\"readings\": 6, \"bandPercent\": 0.02, \"timeoutS\": 30}。"));
        return;
    }
    const QJsonObject s = value.toObject();
    check.onlyKeys(s, {QStringLiteral("readings"), QStringLiteral("bandPercent"), QStringLiteral("timeoutS")});
    if (auto n = check.integer(s, QStringLiteral("readings"), StabilitySettings::kDefaultWindow,
                               StabilitySettings::kMinWindow, StabilitySettings::kMaxWindow))
        step.stability.window = int(*n);
    if (auto b = check.number(s, QStringLiteral("bandPercent"), StabilitySettings::kDefaultBandPercent, 0, 100, true))
        step.stability.bandPercent = *b;
    // The timeout's fallback is the step's current settleTimeoutS, so an absent timeoutS leaves it
    // unchanged.
    if (auto t = check.integer(s, QStringLiteral("timeoutS"), step.settleTimeoutS, 1, kMaxSettleTimeoutS))
        step.settleTimeoutS = int(*t);
}

void parseOutput(const QJsonObject &o, Step &step, const QString &baseDir, const QString &fallback, Checker &check)
{
    // A relative output folder resolves against baseDir and is cleaned, so with base folder D the
    // default gives D/certificates. An empty text is refused instead of standing for the base
    // folder.
    const auto output = check.text(o, QStringLiteral("output"), fallback);
    if (!output)
        return;
    if (output->isEmpty()) {
        check.problem(model::Tr::tr("\"output\" 不能为空。"));
        return;
    }
    step.outputDir = QDir::cleanPath(QDir(baseDir.isEmpty() ? QDir::currentPath() : baseDir).absoluteFilePath(*output));
}

// Every kind accepts "step"; the others are the keys its parsing reads, so onlyKeys reports any
// further key as unknown.
QStringList knownKeys(StepKind kind)
{
    QStringList keys{QStringLiteral("step")};
    switch (kind) {
    case StepKind::Identify:
        keys << QStringLiteral("source") << QStringLiteral("first") << QStringLiteral("last");
        break;
    case StepKind::AsFound:
    case StepKind::AsLeft:
        keys << QStringLiteral("points") << QStringLiteral("valueTolerance") << QStringLiteral("currentTolerance")
             << QStringLiteral("toleranceKind") << QStringLiteral("currentToleranceKind")
             << QStringLiteral("decisionRule") << QStringLiteral("order");
        break;
    case StepKind::DacCalibration:
        keys << QStringLiteral("low") << QStringLiteral("high");
        break;
    case StepKind::ApplyTemplate:
        keys << QStringLiteral("fields") << QStringLiteral("file");
        break;
    case StepKind::Linearisation:
        keys << QStringLiteral("points") << QStringLiteral("stability");
        break;
    case StepKind::Normalisation:
        keys << QStringLiteral("stability");
        break;
    case StepKind::WriteAll:
        break;
    case StepKind::Certificate:
        keys << QStringLiteral("output");
        break;
    case StepKind::Label:
        keys << QStringLiteral("output") << QStringLiteral("format");
        break;
    }
    return keys;
}

// Unknown keys are reported first, then the kind's own keys are parsed. The step is returned even
// with problems, and the shared list then empties the result.
Step parseStep(StepKind kind, const QJsonObject &o, const QString &baseDir, Checker &check)
{
    Step step;
    step.kind = kind;
    check.onlyKeys(o, knownKeys(kind));
    switch (kind) {
    case StepKind::Identify:
        parseIdentify(o, step, check);
        break;
    case StepKind::AsFound:
    case StepKind::AsLeft:
        parseVerification(o, step, check);
        break;
    case StepKind::DacCalibration:
        parseDac(o, step, check);
        break;
    case StepKind::ApplyTemplate:
        parseTemplate(o, step, baseDir, check);
        break;
    case StepKind::Linearisation:
        // The count defaults to 5, the most allowed, and must lie in 2 to 5.
        if (auto n = check.integer(o, QStringLiteral("points"), kMaxLinearisationPoints, kMinLinearisationPoints,
                                   kMaxLinearisationPoints))
            step.points = int(*n);
        parseStability(o, step, check);
        break;
    case StepKind::Normalisation:
        parseStability(o, step, check);
        break;
    case StepKind::WriteAll:
        break;
    case StepKind::Certificate:
        parseOutput(o, step, baseDir, QStringLiteral("certificates"), check);
        break;
    case StepKind::Label:
        parseOutput(o, step, baseDir, QStringLiteral("labels"), check);
        if (auto format = check.text(o, QStringLiteral("format"), QStringLiteral("pdf"))) {
            if (*format == QLatin1String("pdf") || *format == QLatin1String("png"))
                step.format = *format;
            else
                check.problem(model::Tr::tr("\"format\" 为 \"%1\"，应为 \"pdf\" 或 \"png\"。").arg(*format));
        }
        break;
    }
    return step;
}

// The order of the steps: identify first; nothing changes the board before
// as-found; what collects is saved by a later write all; as-left after
// every change; the documents after everything else.
void checkOrder(const QList<Step> &steps, QStringList &found)
{
    // The position of the first step of a kind, or -1; duplicates are already refused, so it is
    // the only one.
    auto indexOf = [&steps](StepKind kind) {
        for (int i = 0; i < steps.size(); ++i) {
            if (steps.at(i).kind == kind)
                return i;
        }
        return -1;
    };
    auto name = [](StepKind kind) { return QStringLiteral("\"%1\"").arg(stepKey(kind)); };

    const int identify = indexOf(StepKind::Identify);
    if (identify < 0)
        found << model::Tr::tr("工序缺少 \"identify\" 步骤：每块板卡先识别其 ID。");
    else if (identify != 0)
        found << model::Tr::tr("\"identify\" 必须是第一步。");

    const int asFound = indexOf(StepKind::AsFound);
    const int writeAll = indexOf(StepKind::WriteAll);
    const int asLeft = indexOf(StepKind::AsLeft);
    // With as-found at 3, a dac-calibration at 2 is reported by asFound > i; with as-left at 5, a
    // write-all at 6 is reported by asLeft < i. An absent as-found or as-left (-1) never triggers
    // either check.
    for (int i = 0; i < steps.size(); ++i) {
        const StepKind kind = steps.at(i).kind;
        if (asFound > i && changesBoard(kind))
            found << model::Tr::tr("%1 必须在 %2 之前：来样校验测的是未改动的板卡。")
                         .arg(name(StepKind::AsFound), name(kind));
        if (asLeft >= 0 && asLeft < i && changesBoard(kind))
            found << model::Tr::tr("%1 必须在 %2 之后：出厂校验测的是改动完的板卡。")
                         .arg(name(StepKind::AsLeft), name(kind));
        // What these steps put on the board needs a later write-all, and that write-all must come
        // after each of them.
        if (kind == StepKind::ApplyTemplate || kind == StepKind::Linearisation || kind == StepKind::Normalisation) {
            if (writeAll < 0)
                found << model::Tr::tr("%1 之后需要 \"write-all\" 步骤，板卡才会保存其结果。").arg(name(kind));
            else if (writeAll < i)
                found << model::Tr::tr("\"write-all\" 必须在 %1 之后。").arg(name(kind));
        }
    }
    // Every non-document step after a document step is a problem, once per pair: a certificate at
    // 7 followed by as-left at 8 and write-all at 9 gives two.
    for (int i = 0; i < steps.size(); ++i) {
        if (!isDocument(steps.at(i).kind))
            continue;
        for (int j = i + 1; j < steps.size(); ++j) {
            if (!isDocument(steps.at(j).kind)) {
                found << model::Tr::tr("%1 必须在 %2 之后：证书和标签在板卡的记录结束后才做。")
                             .arg(name(steps.at(i).kind), name(steps.at(j).kind));
            }
        }
    }
}

// A template that sets the board's number of points and a linearisation
// that collects another number would leave the board with points it never
// collected, or collects it does not use.
void checkPointCount(const QList<Step> &steps, QStringList &found)
{
    // If a kind occurred twice the last would win, but duplicates never reach this check.
    const Step *lin = nullptr;
    const Step *tpl = nullptr;
    for (const Step &step : steps) {
        if (step.kind == StepKind::Linearisation)
            lin = &step;
        else if (step.kind == StepKind::ApplyTemplate)
            tpl = &step;
    }
    const QString key = QStringLiteral("point_count");
    // Applies only when both steps exist and the template sets point_count, whether from "fields"
    // or from a file.
    if (!lin || !tpl || !tpl->templateFields.contains(key))
        return;
    // The list's items are "1" … "5": the index is one less than the count.
    const int count = tpl->templateFields.value(key).toInt() + 1;
    if (count != lin->points)
        found << model::Tr::tr("\"linearisation\" 采集 %1 个点，而模板的采集点数（point_count）为 %2 个点。")
                     .arg(lin->points)
                     .arg(count);
}

} // namespace

// Empty for a kind that kStepKeys lacks.
QString stepKey(StepKind kind)
{
    for (const KeyOfKind &k : kStepKeys) {
        if (k.kind == kind)
            return QString::fromLatin1(k.key);
    }
    return {};
}

// Matching is exact and case-sensitive, so "Identify" is not a key.
std::optional<StepKind> stepFromKey(const QString &key)
{
    for (const KeyOfKind &k : kStepKeys) {
        if (key == QLatin1String(k.key))
            return k.kind;
    }
    return std::nullopt;
}

// A linear search over the steps in their order.
bool Procedure::has(StepKind kind) const
{
    for (const Step &step : steps) {
        if (step.kind == kind)
            return true;
    }
    return false;
}

// Failures that leave nothing readable (bad JSON, not an object, wrong format or version, no
// steps) return at once. Every later problem is gathered before the result is decided.
std::optional<Procedure> parseProcedure(const QByteArray &bytes, const QString &baseDir, QStringList *problems)
{
    QStringList found;
    // Every exit goes through done, so problems always receives the full list, even an empty one,
    // and any entry turns the result into nothing.
    auto done = [&](std::optional<Procedure> procedure) -> std::optional<Procedure> {
        if (problems)
            *problems = found;
        if (!found.isEmpty())
            return std::nullopt;
        return procedure;
    };

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        found << model::Tr::tr("工序文件不是有效的 JSON（第 %1 个字节处：%2）。")
                     .arg(error.offset)
                     .arg(error.errorString());
        return done(std::nullopt);
    }
    if (!doc.isObject()) {
        found << model::Tr::tr("工序文件不是一个 JSON 对象。");
        return done(std::nullopt);
    }
    // Duplicates are found in the raw bytes because the parsed document already keeps only one of
    // each; they are reported and parsing goes on.
    for (const QString &key : duplicateKeys(bytes))
        found << model::Tr::tr("工序文件中的键 \"%1\" 出现了不止一次。").arg(key);

    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kProcedureFormat)) {
        found << model::Tr::tr("这不是VM-8KP工序文件（\"format\" 应为 \"%1\"）。").arg(QLatin1String(kProcedureFormat));
        return done(std::nullopt);
    }
    const QJsonValue version = root.value(QStringLiteral("version"));
    // Only the supported version is read. A higher number gets its own message, and a missing or
    // non-numeric version gets another.
    if (!version.isDouble() || version.toDouble() != kProcedureVersion) {
        if (version.isDouble() && version.toDouble() > kProcedureVersion)
            found << model::Tr::tr("工序文件版本 %1 不受支持：它来自更新的程序（本程序读取版本 %2）。")
                         .arg(jsonText(version))
                         .arg(kProcedureVersion);
        else
            found << model::Tr::tr("工序文件版本 %1 不受支持（本程序读取版本 %2）。")
                         .arg(version.isUndefined() ? model::Tr::tr("（无）") : jsonText(version))
                         .arg(kProcedureVersion);
        return done(std::nullopt);
    }

    Procedure procedure;
    Checker top(found, QString());
    // Top-level keys other than these four are reported without a position prefix.
    top.onlyKeys(
        root, {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("name"), QStringLiteral("steps")});
    const QJsonValue name = root.value(QStringLiteral("name"));
    // A name of only whitespace counts as missing; the steps are still checked after it.
    if (!name.isString() || name.toString().trimmed().isEmpty())
        found << model::Tr::tr("工序文件缺少名称 \"name\"（文本）。");
    else
        procedure.name = name.toString();

    const QJsonValue stepsValue = root.value(QStringLiteral("steps"));
    // Without a non-empty steps list there is nothing further to check, so parsing stops here.
    if (!stepsValue.isArray() || stepsValue.toArray().isEmpty()) {
        found << model::Tr::tr("工序文件缺少步骤 \"steps\"（非空列表）。");
        return done(std::nullopt);
    }
    const QJsonArray steps = stepsValue.toArray();
    QList<StepKind> seen;
    bool allKnown = true;
    for (int i = 0; i < steps.size(); ++i) {
        const QJsonValue value = steps.at(i);
        // The step key is read before the object check so that the prefix can name it; a
        // non-object converts to an empty object and so has no key.
        const QJsonValue key = value.toObject().value(QStringLiteral("step"));
        // E.g. the third step, a linearisation, gets the prefix "第 3 步（linearisation）：" on each of
        // its problems.
        const QString where = key.isString() ? model::Tr::tr("第 %1 步（%2）：").arg(i + 1).arg(key.toString())
                                             : model::Tr::tr("第 %1 步：").arg(i + 1);
        Checker check(found, where);
        if (!value.isObject()) {
            check.problem(model::Tr::tr("步骤应为对象，如 {\"step\": \"identify\"}。"));
            allKnown = false;
            continue;
        }
        // A key that is not text or not in kStepKeys is unknown, and a missing key gets its own
        // message.
        const std::optional<StepKind> kind = key.isString() ? stepFromKey(key.toString()) : std::nullopt;
        if (!kind) {
            QStringList keys;
            for (const KeyOfKind &k : kStepKeys)
                keys << QString::fromLatin1(k.key);
            check.problem(
                key.isUndefined()
                    ? model::Tr::tr("缺少 \"step\"。")
                    : model::Tr::tr("未知的步骤 %1（可用：%2）。").arg(jsonText(key), keys.join(QStringLiteral("、"))));
            allKnown = false;
            continue;
        }
        // A repeated kind is refused and not parsed, so procedure.steps holds each kind at most
        // once.
        if (seen.contains(*kind)) {
            check.problem(model::Tr::tr("每个步骤只能出现一次。"));
            allKnown = false;
            continue;
        }
        seen << *kind;
        procedure.steps << parseStep(*kind, value.toObject(), baseDir, check);
    }
    // The order says something only of a list of known steps, each once.
    if (allKnown) {
        checkOrder(procedure.steps, found);
        checkPointCount(procedure.steps, found);
    }

    // The hash covers the bytes exactly as given, so a change in spacing alone gives a different
    // value.
    procedure.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return done(procedure);
}

std::optional<Procedure> readProcedure(const QString &path, QStringList *problems)
{
    // Replaces the caller's problem list with this one text and returns nothing.
    auto fail = [problems](const QString &text) {
        if (problems)
            *problems = QStringList{text};
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(model::Tr::tr("无法读取工序文件 %1：文件不存在。").arg(path));
    // A pipe or a device would be read without end (or block the open).
    if (!info.isFile())
        return fail(model::Tr::tr("%1 不是普通文件，不能作为工序文件读取。").arg(path));
    // The size is checked from the file's information and again from what was read, since the file
    // can grow in between.
    const QString tooLarge = model::Tr::tr("文件 %1 太大，不是工序文件（最多 %2 字节）。").arg(path).arg(kMaxFileBytes);
    if (info.size() > kMaxFileBytes)
        return fail(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(model::Tr::tr("无法读取工序文件 %1：%2").arg(path, file.errorString()));
    // Reading at most 1048577 bytes for a limit of 1048576 shows an oversized file without reading
    // all of it.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return fail(tooLarge);
    // The file's own folder becomes baseDir, so template files and output folders resolve beside
    // the procedure.
    return parseProcedure(bytes, info.absolutePath(), problems);
}

// Its steps keep the order checkOrder asks for: identify first, as-found before every change,
// write-all after the template, linearisation and normalisation, as-left after write-all, and the
// documents last. Its point_count "2" (3 points) matches the linearisation's 3 points.
QByteArray exampleProcedure()
{
    // Every step, on any board of the 0..100 kPa line: the template holds
    // only configuration the simulated default board already has, the
    // verifications three points each to keep a board quick.
    return QByteArrayLiteral(R"({
    "format": "vm8kp-procedure",
    "version": 1,
    "name": "VM-8KP 0-100 kPa line",
    "steps": [
        {"step": "identify", "source": "board"},
        {"step": "as-found", "points": [0, 50, 100], "valueTolerance": 0.1, "currentTolerance": 0.1,
         "toleranceKind": "percent-of-span", "decisionRule": "simple", "order": "up"},
        {"step": "dac-calibration", "low": 4, "high": 20},
        {"step": "apply-template", "fields": {"point_count": "2", "filter": "10", "user_decimals": "2",
                                              "limit_enable": "0", "main_display": "1", "secondary_display": "0"}},
        {"step": "linearisation", "points": 3,
         "stability": {"readings": 6, "bandPercent": 0.02, "timeoutS": 30}},
        {"step": "normalisation", "stability": {"readings": 6, "bandPercent": 0.02, "timeoutS": 30}},
        {"step": "write-all"},
        {"step": "as-left", "points": [0, 50, 100], "valueTolerance": 0.1, "currentTolerance": 0.1,
         "toleranceKind": "percent-of-span", "decisionRule": "simple", "order": "up"},
        {"step": "certificate", "output": "certificates"},
        {"step": "label", "output": "labels", "format": "pdf"}
    ]
}
)");
}

} // namespace model::production
