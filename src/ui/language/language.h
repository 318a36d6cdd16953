#pragma once

#include <QString>
#include <QStringList>

class QLineEdit;
class QLocale;
class QWidget;

// The window's language. Chinese is the source language: every text of the
// forms and the model is written in Chinese, and English comes from a
// translation file (vm8kp_en.qm) loaded at run time. Without it the program
// stays in Chinese.
//
// The layers below the window have no translation of their own (the
// command-line client prints their texts unchanged); the window translates
// their texts where it shows them, through display().
namespace ui::language {

inline constexpr char kSettingsKey[] = "ui/language";

// "zh" and "en".
QStringList codes();
// The name of a language in that language, for the choice in the window.
QString nativeName(const QString &code);
// "zh" for a Chinese locale or none (C/POSIX), otherwise "en".
QString forLocale(const QLocale &locale);

// Where the translation files lie: translations/ beside the program, or
// share/vm8kp/translations beside its bin/ directory once installed.
QString translationsDir();
// Tests point the lookup elsewhere; empty: back to the default.
void setTranslationsDir(const QString &dir);

// Switches the running program to code. Returns an empty string on success,
// otherwise what went wrong, for the operator; the language is then Chinese.
// Every open window gets QEvent::LanguageChange before this returns.
QString apply(const QString &code);
QString current();

// The text as the window shows it: text itself in Chinese, its translation
// in English. Texts built from a marked pattern ("等待读数 %1/%2") keep their
// values; parts of texts pieced together are translated piece by piece.
QString display(const QString &text);
QString display(const QString &text, const char *disambiguation);
// Whether text has Chinese characters.
bool hasChinese(const QString &text);

// Texts that code gives its widgets (the forms' texts have retranslateUi):
// the widget keeps the Chinese source and shows display(source); retranslate()
// shows every kept source again in the language now chosen. A text that
// changes with the state is simply set again, in Chinese, each time.
// setText: a label's or a button's text, a group box's title.
// disambiguation tells one use of a short text from another ("关闭": a
// list's "off" and a window's "close"), as marked by QT_TRANSLATE_NOOP3.
void setText(QWidget *widget, const QString &source, const char *disambiguation = nullptr);
void setToolTip(QWidget *widget, const QString &source);
void setWindowTitle(QWidget *widget, const QString &source);
void setPlaceholderText(QLineEdit *edit, const QString &source);
// root and every widget below it, the windows it owns included.
void retranslate(QWidget *root);

// The texts marked in model_texts.cpp.
extern const char *const kModelTexts[];
extern const int kModelTextCount;

} // namespace ui::language
