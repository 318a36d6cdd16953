#include "ui/language/language.h"

#include "text/translated.h"
#include "ui/window/data_dirs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTranslator>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

namespace ui::language {
namespace {

// The contexts of the floors' texts, for a whole text stored in Chinese in
// an older record (a verdict, an event's kind), which tr() did not make here.
constexpr const char *kContexts[] = {"ui", "model", "records", "board", "tool_link", "cli"};

struct State {
    QString code = QStringLiteral("zh");
    QString dirOverride;
    std::unique_ptr<QTranslator> translator;
    // Qt's own texts (the buttons of message boxes and button boxes, the
    // file dialog): Qt speaks English by itself and needs its Chinese
    // translation (Debian: qt6-translations-l10n) for Chinese.
    std::unique_ptr<QTranslator> qtTranslator;
    QString qtCode = QStringLiteral("en");
};

State &state()
{
    static State s;
    return s;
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

QString display(const QString &text)
{
    // A text made with tr() (text/translated.h), by this floor or one below,
    // is made again in the language of the moment.
    if (const std::optional<QString> made = core::trtext::Translated::remake(text))
        return *made;
    // Otherwise a whole text as stored, e.g. in an older record: its
    // translation where one of the floors has that very text.
    if (!state().translator || !hasChinese(text))
        return text;
    const QByteArray source = text.toUtf8();
    for (const char *context : kContexts) {
        const QString shown = QCoreApplication::translate(context, source.constData());
        if (shown != text)
            return shown;
    }
    return text;
}

namespace {

// Where a widget keeps the Chinese source of each of its texts.
constexpr char kTextSource[] = "languageTextSource";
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

void setText(QWidget *widget, const QString &source)
{
    widget->setProperty(kTextSource, source);
    showText(widget, display(source));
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
        if (const QVariant v = w->property(kTextSource); v.isValid())
            showText(w, display(v.toString()));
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
