#include "records/record_types.h"
#include "records/tr.h"

namespace records {

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return QStringLiteral("pass");
    case Verdict::Fail:
        return QStringLiteral("fail");
    case Verdict::None:
        break;
    }
    return QStringLiteral("none");
}

QString operatorNameProblem(const QString &name)
{
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || category == QChar::Other_Format)
            return records::Tr::tr("操作员姓名中不能有控制字符。");
    }
    if (name.size() > 100)
        return records::Tr::tr("操作员姓名最多 100 个字符。");
    return QString();
}

} // namespace records
