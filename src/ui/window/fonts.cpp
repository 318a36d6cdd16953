/*
 * Makes the window's two Chinese design font families resolve to installed CJK families and,
 * outside Windows, sets a CJK interface font for the whole application.
 */
#include "ui/window/fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace ui {

namespace {

// An installed family is left alone; otherwise it maps onto the first candidate the font database
// knows, in list order, and stays unmapped when none is installed.
void substitute(const QString &family, const QStringList &candidates)
{
    if (QFontDatabase::hasFamily(family))
        return;
    for (const QString &candidate : candidates) {
        if (QFontDatabase::hasFamily(candidate)) {
            QFont::insertSubstitution(family, candidate);
            return;
        }
    }
}

} // namespace

void installFontSubstitutions()
{
    substitute(QStringLiteral("宋体"), {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
                                        QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC")});
    substitute(QStringLiteral("黑体"), {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                                        QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei")});
}

void applyInterfaceFont(QApplication &app)
{
#ifdef Q_OS_WIN
    // Windows picks a CJK-capable interface font by itself.
    Q_UNUSED(app);
#else
    const QString family = QStringLiteral("Noto Sans CJK SC");
    // Without this family the application keeps its default font unchanged.
    if (!QFontDatabase::hasFamily(family))
        return;
    QFont font = app.font();
    font.setFamilies({family});
    font.setPointSize(9);
    app.setFont(font);
#endif
}

} // namespace ui
