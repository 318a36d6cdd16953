#include "cli/verify_command.h"
#include "cli/tr.h"

#include "text/number_text.h"

#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

bool inputIsTerminal()
{
    return isatty(fileno(stdin)) != 0;
}

namespace {

void prompt(const QString &text)
{
    std::fprintf(stderr, "%s", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QTextStream &input()
{
    static QTextStream in(stdin);
    return in;
}

QString pointText(const model::Verification::Prompt &p)
{
    const QString unit = p.unit.isEmpty() ? QString() : QLatin1Char(' ') + p.unit;
    return cli::Tr::tr("第%1/%2点（%3%）：请施加参考值 %4%5")
        .arg(p.index + 1)
        .arg(p.count)
        .arg(QString::number(p.percent, 'g', 15), core::numtext::formatPattern(p.nominal, QStringLiteral("0.000")),
             unit);
}

} // namespace

std::optional<model::Verification::Reference> askReference(const model::Verification::Prompt &p)
{
    using model::Verification;
    for (;;) {
        prompt(pointText(p) + cli::Tr::tr("，输入参考表的读数（n 采用标称值，未测量；q 取消）："));
        QString line;
        if (!input().readLineInto(&line))
            return std::nullopt;
        line = line.trimmed();
        // An empty line is no reading: the nominal value is never taken
        // without being asked for.
        if (line.isEmpty())
            continue;
        if (line.compare(QLatin1String("q"), Qt::CaseInsensitive) == 0)
            return std::nullopt;
        if (line.compare(QLatin1String("n"), Qt::CaseInsensitive) == 0)
            return Verification::Reference(p.nominal, Verification::Source::Nominal);
        const std::optional<double> value = core::numtext::parseNumber(line);
        if (value && std::isfinite(*value))
            return Verification::Reference(*value, Verification::Source::Measured);
        std::fprintf(stderr, "%s\n", cli::Tr::tr("“%1”不是有效的数值。").arg(line).toLocal8Bit().constData());
    }
}

std::optional<model::Verification::Reference> waitForNominalReference(const model::Verification::Prompt &p)
{
    using model::Verification;
    prompt(pointText(p) + cli::Tr::tr("（标称值，未测量），就绪后按回车（q 取消）："));
    QString line;
    if (!input().readLineInto(&line) || line.trimmed().compare(QLatin1String("q"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return Verification::Reference(p.nominal, Verification::Source::Nominal);
}

bool waitForGivenReference(const model::Verification::Prompt &p, double reference)
{
    prompt(pointText(p)
           + cli::Tr::tr("（参考表读数 %1），就绪后按回车（q 取消）：")
                 .arg(core::numtext::formatPattern(reference, QStringLiteral("0.000"))));
    QString line;
    return input().readLineInto(&line) && line.trimmed().compare(QLatin1String("q"), Qt::CaseInsensitive) != 0;
}

QString verificationTable(const model::Verification::Result &r)
{
    using model::Verification;
    auto number = [](const std::optional<double> &v) {
        return v ? core::numtext::formatPattern(*v, QStringLiteral("0.000")) : QStringLiteral("-");
    };
    auto cell = [](const QString &text, int width) { return text.rightJustified(width); };
    QString table = cli::Tr::tr("%1  板卡ID %2  校准范围 %3..%4 %5  允差 示值 ±%6 %  电流 ±%7 %\n")
                        .arg(Verification::title(r.as), r.boardId, core::numtext::floatText(r.rangeLow),
                             core::numtext::floatText(r.rangeHigh), r.unit)
                        .arg(r.valueTolerance, 0, 'f', 2)
                        .arg(r.currentTolerance, 0, 'f', 2);
    const QStringList head{cli::Tr::tr("点(%)"),    cli::Tr::tr("标称值"),  cli::Tr::tr("参考值"),
                           cli::Tr::tr("示值"),     cli::Tr::tr("误差(%)"), cli::Tr::tr("期望(mA)"),
                           cli::Tr::tr("电流(mA)"), cli::Tr::tr("误差(%)"), cli::Tr::tr("结果")};
    for (const QString &h : head)
        table += cell(h, 10);
    table += QLatin1Char('\n');
    for (const Verification::PointResult &p : r.points) {
        table += cell(QString::number(p.percent, 'g', 15), 10) + cell(number(p.nominal), 10)
                 + cell(number(p.reference)
                            + (p.source == Verification::Source::Nominal ? QStringLiteral("*") : QString()),
                        10)
                 + cell(number(p.measuredValue), 10) + cell(number(p.valueError), 10)
                 + cell(number(p.expectedCurrent), 10) + cell(number(p.measuredCurrent), 10)
                 + cell(number(p.currentError), 10) + cell(p.passed ? cli::Tr::tr("合格") : cli::Tr::tr("不合格"), 10)
                 + QLatin1Char('\n');
        if (!p.failure.isEmpty())
            table += QStringLiteral("    %1\n").arg(p.failure);
    }
    if (r.nominalReferences())
        table += cli::Tr::tr("* 参考值：标称值，未测量\n");
    if (r.completed)
        table += cli::Tr::tr("结论：%1\n").arg(r.passed ? cli::Tr::tr("合格") : cli::Tr::tr("不合格"));
    else if (r.cancelled)
        table += cli::Tr::tr("结论：已取消，未完成\n");
    else
        table += cli::Tr::tr("结论：未完成（%1）\n").arg(r.cause.isEmpty() ? r.failure : r.cause);
    return table;
}
