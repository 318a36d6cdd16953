#include "ui/language/language.h"

#include "text/translated.h"
#include "ui/window/data_dirs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace ui::language {
namespace {

constexpr char kContext[] = "model";

struct Pattern {
    QString source;
    QRegularExpression match;
    // The same without the anchors, for patterns framed by fixed text
    // ("(第%1点)") that may stand inside a longer text; else invalid.
    QRegularExpression inside;
};

// A marked text looked for inside longer texts. A label's colon is also
// left off, as messages name the field without it.
struct Piece {
    QString text;
    QString source;
    bool colonDropped = false;
};

struct State {
    QString code = QStringLiteral("zh");
    QString dirOverride;
    std::unique_ptr<QTranslator> translator;
    // Qt's own texts (the buttons of message boxes and button boxes, the
    // file dialog): Qt speaks English by itself and needs its Chinese
    // translation (Debian: qt6-translations-l10n) for Chinese.
    std::unique_ptr<QTranslator> qtTranslator;
    QString qtCode = QStringLiteral("en");
    // Built on first use: marked texts with placeholders as whole-text
    // patterns, the others longest first for piecewise translation.
    std::vector<Pattern> patterns;
    std::vector<Piece> pieces;
    bool indexed = false;
    QHash<QString, QString> cache;
};

State &state()
{
    static State s;
    return s;
}

void buildIndex()
{
    State &s = state();
    if (s.indexed)
        return;
    s.indexed = true;
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    for (int i = 0; i < kModelTextCount; ++i) {
        const QString source = QString::fromUtf8(kModelTexts[i]);
        if (!source.contains(placeholder)) {
            s.pieces.push_back({source, source, false});
            if (source.size() > 1 && (source.endsWith(u':') || source.endsWith(u'：')))
                s.pieces.push_back({source.chopped(1).trimmed(), source, true});
            continue;
        }
        QString regex = QStringLiteral("^");
        qsizetype from = 0;
        for (auto it = placeholder.globalMatch(source); it.hasNext();) {
            const auto m = it.next();
            regex += QRegularExpression::escape(source.mid(from, m.capturedStart() - from));
            regex += QStringLiteral("(.*?)");
            from = m.capturedEnd();
        }
        regex += QRegularExpression::escape(source.mid(from));
        static const QRegularExpression framed(QStringLiteral("^[^%].*[^0-9]$"));
        const QString inner = regex.mid(1).replace(QStringLiteral("(.*?)"), QStringLiteral("([-+0-9.]+)"));
        s.patterns.push_back(
            {source, QRegularExpression(regex + QStringLiteral("$"), QRegularExpression::DotMatchesEverythingOption),
             source.contains(framed) ? QRegularExpression(inner) : QRegularExpression()});
    }
    // The most specific pattern wins: the one with the most fixed text.
    std::stable_sort(s.patterns.begin(), s.patterns.end(),
                     [](const Pattern &a, const Pattern &b) { return a.source.size() > b.source.size(); });
    std::stable_sort(s.pieces.begin(), s.pieces.end(),
                     [](const Piece &a, const Piece &b) { return a.text.size() > b.text.size(); });
}

QString translated(const QString &source)
{
    return QCoreApplication::translate(kContext, source.toUtf8().constData());
}

// %1 … %9 of a translated pattern replaced by the values, which may hold
// '%' themselves (QString::arg would substitute into them).
QString fill(const QString &pattern, const QStringList &values)
{
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'%' && i + 1 < pattern.size() && pattern.at(i + 1) >= u'1' && pattern.at(i + 1) <= u'9') {
            const int n = pattern.at(i + 1).unicode() - u'1';
            if (n < values.size()) {
                out += values.at(n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString translate(const QString &text, int depth)
{
    const QString whole = translated(text);
    if (whole != text || depth > 5)
        return whole;
    const State &s = state();
    // A value is one piece: a pattern whose value would swallow the next
    // line or the next of a list of texts ("…失败（ERR）；第2次…") is not the
    // pattern of the whole; the pieces are translated one by one below.
    static const QRegularExpression pieceBreak(QStringLiteral("[\\n\\x{ff1b}]"));
    for (const Pattern &p : s.patterns) {
        const auto m = p.match.match(text);
        if (!m.hasMatch())
            continue;
        const QString target = translated(p.source);
        if (target == p.source)
            continue;
        QStringList values;
        bool onePiece = true;
        for (int i = 1; i <= m.lastCapturedIndex(); ++i) {
            onePiece = onePiece && !m.captured(i).contains(pieceBreak);
            values << m.captured(i);
        }
        if (!onePiece)
            continue;
        for (QString &value : values) {
            if (hasChinese(value))
                value = translate(value, depth + 1);
        }
        return fill(target, values);
    }
    // Lines one by one; a line after the first with its line break, as the
    // texts that begin a new line are marked ("\n%1%：%2").
    if (text.indexOf(u'\n', 1) > 0) {
        const QStringList lines = text.split(u'\n');
        QString out = translate(lines.first(), depth + 1);
        for (qsizetype i = 1; i < lines.size(); ++i)
            out += translate(QLatin1Char('\n') + lines.at(i), depth + 1);
        return out;
    }
    // A list of texts joined by "；".
    if (text.contains(QChar(0xff1b))) {
        QStringList parts = text.split(QChar(0xff1b));
        for (QString &part : parts)
            part = translate(part, depth + 1);
        return parts.join(translated(QString(QChar(0xff1b))));
    }
    QString out = text;
    // Numbered pieces first ("标准值(第2点)"), with numbers only as values.
    for (const Pattern &p : s.patterns) {
        if (!p.inside.isValid() || p.inside.pattern().isEmpty() || !out.contains(p.inside))
            continue;
        const QString target = translated(p.source);
        if (target == p.source)
            continue;
        QString replaced;
        qsizetype from = 0;
        for (auto it = p.inside.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            replaced += out.mid(from, m.capturedStart() - from);
            replaced += fill(target, m.capturedTexts().mid(1));
            from = m.capturedEnd();
        }
        out = replaced + out.mid(from);
    }
    for (const Piece &piece : s.pieces) {
        if (!hasChinese(out))
            break;
        if (!out.contains(piece.text))
            continue;
        QString target = translated(piece.source);
        if (target == piece.source)
            continue;
        if (piece.colonDropped && (target.endsWith(u':') || target.endsWith(u'：')))
            target = target.chopped(1).trimmed();
        out.replace(piece.text, target);
    }
    return out;
}

} // namespace

QStringList codes()
{
    return {QStringLiteral("zh"), QStringLiteral("en")};
}

QString nativeName(const QString &code)
{
    return code == QLatin1String("en") ? QStringLiteral("English") : QStringLiteral("中文");
}

QString forLocale(const QLocale &locale)
{
    const QLocale::Language language = locale.language();
    if (language == QLocale::Chinese || language == QLocale::C)
        return QStringLiteral("zh");
    return QStringLiteral("en");
}

QString translationsDir()
{
    if (!state().dirOverride.isEmpty())
        return state().dirOverride;
    // Where the skins are: beside the program in the build tree, the
    // installed share folder otherwise.
    const QStringList dirs = data_dirs::translationDirs();
    for (const QString &dir : dirs) {
        if (QFileInfo(dir).isDir())
            return dir;
    }
    return dirs.isEmpty() ? QString() : dirs.first();
}

void setTranslationsDir(const QString &dir)
{
    state().dirOverride = dir;
}

namespace {

// Gives Qt's own texts the language code. Without Qt's translation files
// they stay in English, which is no reason to say anything.
void applyQtLanguage(State &s, const QString &code)
{
    if (s.qtCode == code)
        return;
    std::unique_ptr<QTranslator> next;
    if (code == QLatin1String("zh")) {
        next = std::make_unique<QTranslator>();
        if (!next->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            next.reset();
    }
    if (s.qtTranslator)
        QCoreApplication::removeTranslator(s.qtTranslator.get());
    s.qtTranslator = std::move(next);
    if (s.qtTranslator)
        QCoreApplication::installTranslator(s.qtTranslator.get());
    s.qtCode = code;
}

} // namespace

QString apply(const QString &code)
{
    State &s = state();
    QString error;
    std::unique_ptr<QTranslator> next;
    if (!codes().contains(code)) {
        error = QStringLiteral("Unknown language \"%1\" (known: zh, en); the program stays in Chinese.").arg(code);
    } else if (code != QLatin1String("zh")) {
        const QString file = QStringLiteral("%1/vm8kp_%2.qm").arg(translationsDir(), code);
        next = std::make_unique<QTranslator>();
        if (!QFileInfo::exists(file))
            error = QStringLiteral("The translation file %1 is missing; the program stays in Chinese.").arg(file);
        else if (!next->load(file))
            error = QStringLiteral("The translation file %1 cannot be read (damaged?); the program stays in "
                                   "Chinese.")
                        .arg(file);
        if (!error.isEmpty())
            next.reset();
    }
    const QString wanted = next ? code : QStringLiteral("zh");
    applyQtLanguage(s, wanted);
    if (wanted == s.code && !next) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        return error;
    }
    if (s.translator)
        QCoreApplication::removeTranslator(s.translator.get());
    s.translator = std::move(next);
    if (s.translator)
        QCoreApplication::installTranslator(s.translator.get());
    s.code = wanted;
    s.cache.clear();
    // Installing posts the change to the windows; deliver it now, so the
    // caller finds every text switched.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    return error;
}

QString current()
{
    return state().code;
}

bool hasChinese(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4e00 && u <= 0x9fff) || (u >= 0x3000 && u <= 0x303f) || (u >= 0xff00 && u <= 0xffef))
            return true;
    }
    return false;
}

QString display(const QString &text, const char *disambiguation)
{
    if (!disambiguation || !state().translator)
        return display(text);
    const QString shown = QCoreApplication::translate(kContext, text.toUtf8().constData(), disambiguation);
    return shown != text ? shown : display(text);
}

QString display(const QString &text)
{
    // A text the floors below made with tr() (text/translated.h) is made
    // again in the language of the moment.
    if (const std::optional<QString> made = trtext::Translated::remake(text))
        return *made;
    State &s = state();
    if (!s.translator || !hasChinese(text))
        return text;
    if (const auto it = s.cache.constFind(text); it != s.cache.cend())
        return *it;
    buildIndex();
    const QString shown = translate(text, 0);
    // Live readings and progress texts differ each time; keep the cache small.
    if (s.cache.size() > 2000)
        s.cache.clear();
    s.cache.insert(text, shown);
    return shown;
}

namespace {

// Where a widget keeps the Chinese source of each of its texts.
constexpr char kTextSource[] = "languageTextSource";
constexpr char kTextDisambiguation[] = "languageTextDisambiguation";
constexpr char kToolTipSource[] = "languageToolTipSource";
constexpr char kTitleSource[] = "languageTitleSource";
constexpr char kPlaceholderSource[] = "languagePlaceholderSource";

void showText(QWidget *widget, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *box = qobject_cast<QGroupBox *>(widget))
        box->setTitle(text);
}

} // namespace

void setText(QWidget *widget, const QString &source, const char *disambiguation)
{
    widget->setProperty(kTextSource, source);
    widget->setProperty(kTextDisambiguation, disambiguation ? QByteArray(disambiguation) : QVariant());
    showText(widget, display(source, disambiguation));
}

void setToolTip(QWidget *widget, const QString &source)
{
    widget->setProperty(kToolTipSource, source);
    widget->setToolTip(display(source));
}

void setWindowTitle(QWidget *widget, const QString &source)
{
    widget->setProperty(kTitleSource, source);
    widget->setWindowTitle(display(source));
}

void setPlaceholderText(QLineEdit *edit, const QString &source)
{
    edit->setProperty(kPlaceholderSource, source);
    edit->setPlaceholderText(display(source));
}

void retranslate(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (const QVariant v = w->property(kTextSource); v.isValid()) {
            const QByteArray disambiguation = w->property(kTextDisambiguation).toByteArray();
            showText(w, display(v.toString(), disambiguation.isEmpty() ? nullptr : disambiguation.constData()));
        }
        if (const QVariant v = w->property(kToolTipSource); v.isValid())
            w->setToolTip(display(v.toString()));
        if (const QVariant v = w->property(kTitleSource); v.isValid())
            w->setWindowTitle(display(v.toString()));
        if (const QVariant v = w->property(kPlaceholderSource); v.isValid()) {
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                edit->setPlaceholderText(display(v.toString()));
        }
    }
}

} // namespace ui::language
