#pragma once

#include <QString>
#include <QStringList>

class QLocale;

// The window's language. Chinese is the source language: every text of the
// forms and the model is written in Chinese, and English comes from a
// translation file (vm8kp_en.qm) loaded at run time. Without it the program
// stays in Chinese.
//
// The layers below the window have no translation of their own (the
// command-line client prints their texts unchanged); the window translates
// their texts where it shows them, through display().
namespace language {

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
// Whether text has Chinese characters.
bool hasChinese(const QString &text);

// The texts marked in model_texts.cpp.
extern const char *const kModelTexts[];
extern const int kModelTextCount;

} // namespace language
