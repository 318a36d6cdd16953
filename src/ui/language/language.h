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
// Every floor translates its texts where it makes them (Tr::tr, see
// text/translated.h; the window's is ui/language/tr.h); display() makes a
// text that is shown again in the language chosen since.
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

// The text as the window shows it in the language of the moment: a text
// that tr() made, made again with its values; else a whole text as stored
// in Chinese (an older record's verdict) translated by its source; any
// other text as it is.
QString display(const QString &text);
// Whether text has Chinese characters.
bool hasChinese(const QString &text);

// Texts that code gives its widgets (the forms' texts have retranslateUi),
// made by Tr::tr(): the widget keeps the text and retranslate() shows it
// again, through display(), in the language now chosen. A text that changes
// with the state is simply set again each time.
// setText: a label's or a button's text, a group box's title.
void setText(QWidget *widget, const QString &source);
void setToolTip(QWidget *widget, const QString &source);
void setWindowTitle(QWidget *widget, const QString &source);
void setPlaceholderText(QLineEdit *edit, const QString &source);
// root and every widget below it, the windows it owns included.
void retranslate(QWidget *root);

} // namespace ui::language
