#pragma once

#include "records/users.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

class QSettings;

namespace cli {

// The bench's users, in the records database the command line uses.
QString usersDatabasePath(const QSettings &settings);

// A password from a file: only a regular file of this account that nobody
// else may read or write (mode 0600 or stricter), its first line.
std::optional<QByteArray> readPasswordFile(const QString &path, QString *problem);
// A password typed on the terminal (/dev/tty), not echoed; never from
// standard input, which a script may fill.
std::optional<QByteArray> askPassword(const QString &prompt, QString *problem);

// Who signs in: --operator NAME (or the setting records/operator) with the
// password from --password-file FILE or the terminal.
struct Credentials {
    QString name;
    QString passwordFile; // empty: ask on the terminal
};
// The password of who: from the file, or asked on the terminal.
std::optional<QByteArray> passwordOf(const Credentials &who, QString *problem);
std::optional<records::User> signIn(records::Users &users, const Credentials &who, records::Role needed,
                                    QString *problem);

// "users list|add|passwd|role|disable".
struct UsersCommand {
    QStringList args; // after "users"
    bool json = false;
    Credentials who;         // the administrator (or, for passwd, the user)
    QString role;            // --role
    QString newPasswordFile; // --new-password-file; empty: ask twice on the terminal
    QStringList given;       // options given: "operator", "password-file", "role", "new-password-file"
};
// 0 done, 2 wrong usage or refused (nothing changed), 3 the database
// could not be read or written.
int runUsersCommand(const UsersCommand &command, records::Users &users, std::FILE *out = stdout,
                    std::FILE *err = stderr);

} // namespace cli
