#include "text/translated.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>

namespace core::trtext {

namespace {

// SourceLanguage guards alive on this thread.
thread_local int sourceLanguage = 0;

QString translate(const char *context, const char *source, const char *disambiguation, int n)
{
    if (sourceLanguage == 0)
        return QCoreApplication::translate(context, source, disambiguation, n);
    QString out = QString::fromUtf8(source);
    if (n >= 0)
        out.replace(QLatin1String("%n"), QString::number(n));
    return out;
}

} // namespace

SourceLanguage::SourceLanguage()
{
    ++sourceLanguage;
}

SourceLanguage::~SourceLanguage()
{
    --sourceLanguage;
}

struct Translated::Recipe {
    const char *context = nullptr;
    const char *source = nullptr;
    const char *disambiguation = nullptr;
    int n = -1;
    std::vector<Step> steps;

    QString make() const
    {
        QString out = context ? translate(context, source, disambiguation, n) : QString();
        for (const Step &step : steps)
            out = step(out);
        return out;
    }
};

namespace {

// The texts made and how to make each again. Texts without arguments are
// few (one a marked text and language) and kept for good, so that a label
// made once at start-up still switches hours later. Texts with arguments
// are kept in two generations: a text looked up moves to the newer one, so
// texts still shown stay while the flow of live readings and progress
// texts passes through.
struct Memory {
    QMutex mutex;
    QHash<QString, std::shared_ptr<const Translated::Recipe>> plain;
    QHash<QString, std::shared_ptr<const Translated::Recipe>> newer;
    QHash<QString, std::shared_ptr<const Translated::Recipe>> older;

    static constexpr qsizetype kGeneration = 4000;

    void put(const QString &text, const std::shared_ptr<const Translated::Recipe> &recipe)
    {
        if (recipe->steps.empty()) {
            plain.insert(text, recipe);
            return;
        }
        if (newer.size() >= kGeneration) {
            older = std::move(newer);
            newer.clear();
        }
        newer.insert(text, recipe);
    }
    std::shared_ptr<const Translated::Recipe> find(const QString &text)
    {
        if (const auto it = newer.constFind(text); it != newer.cend())
            return *it;
        if (const auto it = older.constFind(text); it != older.cend()) {
            const auto recipe = *it;
            put(text, recipe);
            return recipe;
        }
        if (const auto it = plain.constFind(text); it != plain.cend())
            return *it;
        return nullptr;
    }
};

Memory &memory()
{
    static Memory m;
    return m;
}

// A text whose argument is the text itself ("%1" of x) must not be made
// again without end.
thread_local int remakeDepth = 0;

} // namespace

Translated::Translated(const char *context, const char *source, const char *disambiguation, int n)
    : QString(translate(context, source, disambiguation, n))
{
    auto recipe = std::make_shared<Recipe>();
    recipe->context = context;
    recipe->source = source;
    recipe->disambiguation = disambiguation;
    recipe->n = n;
    recipe_ = std::move(recipe);
    remember();
}

Translated Translated::join(const QStringList &parts, const QString &separator)
{
    Translated out;
    static_cast<QString &>(out) = parts.join(separator);
    // One part is that part, which knows how it was made already.
    if (parts.size() < 2)
        return out;
    out.recipe_ = std::make_shared<Recipe>();
    out.addStep([parts, separator](const QString &) {
        QStringList made;
        for (const QString &part : parts)
            made << again(part);
        return made.join(again(separator));
    });
    return out;
}

Translated::Translated(const Translated &from, QString made) : QString(std::move(made)), recipe_(from.recipe_) {}

void Translated::addStep(Step step)
{
    if (!recipe_)
        return; // a text not made by tr()
    auto recipe = std::make_shared<Recipe>(*recipe_);
    recipe->steps.push_back(std::move(step));
    recipe_ = std::move(recipe);
    remember();
}

void Translated::remember() const
{
    if (isEmpty())
        return;
    Memory &m = memory();
    const QMutexLocker lock(&m.mutex);
    m.put(*this, recipe_);
}

std::optional<QString> Translated::remake(const QString &shown)
{
    if (shown.isEmpty() || remakeDepth > 4)
        return std::nullopt;
    std::shared_ptr<const Recipe> recipe;
    {
        Memory &m = memory();
        const QMutexLocker lock(&m.mutex);
        recipe = m.find(shown);
    }
    if (!recipe)
        return std::nullopt;
    ++remakeDepth;
    const QString made = recipe->make();
    --remakeDepth;
    if (made != shown) {
        Memory &m = memory();
        const QMutexLocker lock(&m.mutex);
        m.put(made, recipe);
    }
    return made;
}

QString Translated::again(const QString &v)
{
    return remake(v).value_or(v);
}

} // namespace core::trtext
