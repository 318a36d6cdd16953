#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace core {

// Texts shown to people are written in Chinese, the source language, and
// translated where they are made, in the language the program speaks at
// that moment (QCoreApplication::translate with the floor's context).
//
// A text made that way remembers its source and its arguments: after a
// language switch, Translated::remake() makes a text that is still shown
// (a status line, a caption an operation set) again in the new language.
// Each floor declares its own small class:
//
//     class Tr { VM8KP_DECLARE_TR_FUNCTIONS(model) };
//     ... Tr::tr("另一块板卡：ID %1 → %2").arg(a, b) ...
//
// VM8KP_DECLARE_TR_FUNCTIONS is Qt's Q_DECLARE_TR_FUNCTIONS whose tr()
// remembers; lupdate reads it as that (scripts/update-translations.sh).
namespace trtext {

class Translated : public QString {
public:
    using Step = std::function<QString(const QString &)>;

    Translated(const char *context, const char *source, const char *disambiguation = nullptr, int n = -1);

    // QString::arg, remembering the argument. Texts among the arguments
    // that were themselves made by tr() are made again with the whole.
    template <typename... A>
    Translated arg(A &&...a) const
    {
        Translated out(*this, QString::arg(std::forward<A>(a)...));
        out.addStep([kept = std::make_tuple(keep(std::forward<A>(a))...)](const QString &pattern) {
            return std::apply([&pattern](const auto &...v) { return pattern.arg(again(v)...); }, kept);
        });
        return out;
    }

    // The text changed by step (a label without its colon), remembering
    // the step: it is made again the same way.
    Translated with(Step step) const
    {
        Translated out(*this, step(*this));
        out.addStep(std::move(step));
        return out;
    }

    // parts joined by separator; each part that tr() made is made again
    // with the whole ("…。 …。": a message's lines on the status line).
    static Translated join(const QStringList &parts, const QString &separator);

    // shown made again in the language of the moment, when it is a text
    // that tr() made (in this or another language) not long ago; nullopt
    // for any other text.
    static std::optional<QString> remake(const QString &shown);

    struct Recipe;

private:
    Translated() = default;
    Translated(const Translated &from, QString made);
    void addStep(Step step);
    void remember() const;

    template <typename T>
    static auto keep(T &&v)
    {
        using D = std::decay_t<T>;
        if constexpr (std::is_arithmetic_v<D> || std::is_same_v<D, QChar>)
            return D(v);
        else if constexpr (std::is_constructible_v<QString, T>)
            return QString(std::forward<T>(v));
        else
            return v.toString();
    }
    template <typename T>
    static const T &again(const T &v)
    {
        return v;
    }
    static QString again(const QString &v);

    std::shared_ptr<const Recipe> recipe_;
};

// While one lives, texts that tr() makes on this thread (and texts made
// again) are the source texts, Chinese: a document always written in
// Chinese (the calibration certificate) uses the same functions as the
// window, whatever language the window speaks.
class SourceLanguage {
public:
    SourceLanguage();
    ~SourceLanguage();
    SourceLanguage(const SourceLanguage &) = delete;
    SourceLanguage &operator=(const SourceLanguage &) = delete;
};

} // namespace trtext

#define VM8KP_DECLARE_TR_FUNCTIONS(context)                                                                            \
public:                                                                                                                \
    static ::core::trtext::Translated tr(const char *sourceText, const char *disambiguation = nullptr, int n = -1)     \
    {                                                                                                                  \
        return ::core::trtext::Translated(#context, sourceText, disambiguation, n);                                    \
    }                                                                                                                  \
                                                                                                                       \
private:

} // namespace core
