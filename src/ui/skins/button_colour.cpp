#include "ui/skins/button_colour.h"

#include <QAbstractButton>
#include <QVariant>

namespace ui {

namespace {
const char *const kBackColour = "backColour";

// Under a skin, a widget's new sheet drops the font the window scaled it
// to; the button keeps its size.
void setOwnSheet(QAbstractButton *button, const QString &sheet)
{
    const QFont font = button->font();
    button->setStyleSheet(sheet);
    button->setFont(font);
}
} // namespace

void setButtonGreen(QAbstractButton *button)
{
    if (!button)
        return;
    button->setProperty(kBackColour, kGreen);
    // A widget's own sheet outranks the skin, so the signal colour survives
    // every skin.
    setOwnSheet(button, QStringLiteral("background-color: #00FF00; color: black;"));
    button->repaint();
}

void setButtonFace(QAbstractButton *button)
{
    if (!button)
        return;
    button->setProperty(kBackColour, QVariant());
    setOwnSheet(button, QString());
    button->repaint();
}

bool isButtonGreen(const QAbstractButton *button)
{
    if (!button)
        return false;
    const QVariant v = button->property(kBackColour);
    return v.isValid() && v.value<QColor>() == kGreen;
}

} // namespace ui
