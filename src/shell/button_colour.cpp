/*
 * Turns a button green or gives it back its skin's face, and records which in a dynamic property
 * that isButtonGreen reads back.
 */
#include "shell/button_colour.h"

#include <QAbstractButton>
#include <QVariant>

namespace {
const char *const kBackColour = "backColour";
}

void setButtonGreen(QAbstractButton *button)
{
    if (!button)
        return;
    button->setProperty(kBackColour, kGreen);
    // A widget's own sheet outranks the skin, so the signal colour survives
    // every skin.
    button->setStyleSheet(QStringLiteral("background-color: #00FF00; color: black;"));
    button->repaint();
}

void setButtonFace(QAbstractButton *button)
{
    if (!button)
        return;
    // An invalid property makes isButtonGreen false until the button is set green again.
    button->setProperty(kBackColour, QVariant());
    button->setStyleSheet(QString());
    button->repaint();
}

bool isButtonGreen(const QAbstractButton *button)
{
    if (!button)
        return false;
    const QVariant v = button->property(kBackColour);
    return v.isValid() && v.value<QColor>() == kGreen;
}
