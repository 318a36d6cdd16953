#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QWidget;

namespace ui::access {

struct SignInAnswer {
    QString name;
    QByteArray password;
};

// Asks a user's name and password ("登录"); nullopt when cancelled. problem,
// when not empty, says why the last try was refused.
std::optional<SignInAnswer> askSignIn(QWidget *parent, const QString &problem = QString());

} // namespace ui::access
