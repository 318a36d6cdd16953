#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace records {

// Who may do what on the bench: an operator calibrates, a reviewer also
// reviews and approves records, an administrator also manages the users.
enum class Role { Operator, Reviewer, Administrator };

QString roleKey(Role role); // "operator", "reviewer", "administrator"
std::optional<Role> roleFromKey(const QString &key);
// A role reaches another when it may do all that one may.
inline bool reaches(Role role, Role needed)
{
    return int(role) >= int(needed);
}

// The account this program runs under, as the system names it.
QString osUserName();

struct User {
    QString name;
    Role role = Role::Operator;
    bool disabled = false;
    QString passwordHash; // Argon2id, in libsodium's text form ("$argon2id$...")
    QDateTime since;      // when the user was added
};

// The bench's users, kept in the records database beside the records. A
// change (added, role changed, password changed, disabled) is a new row,
// with who made it, when, the account and the host: users are never
// removed and rows never changed, so who could sign what at any time can
// be told afterwards. Passwords are kept only as Argon2id hashes.
//
// A bench without users works as before (the operator is the free-text
// setting); once there is one, every hand signs in.
class Users {
public:
    // The bench's database (StoreConfig::localPath or its default).
    explicit Users(const QString &databasePath);
    ~Users();
    Users(const Users &) = delete;
    Users &operator=(const Users &) = delete;

    // Every user as they are now, disabled ones too, by name; nullopt (and
    // error says why) when the database cannot be read.
    std::optional<QList<User>> list(QString *error = nullptr);
    std::optional<User> find(const QString &name, QString *error = nullptr);
    // Whether sign-in is required: some user is not disabled. False too
    // when the database cannot be read (error says why; callers refuse then).
    bool signInRequired(QString *error = nullptr);
    bool hasAdministrator(QString *error = nullptr);

    // The user when the name and password are right and the user is enabled
    // and reaches the role; else nullopt and problem says why (the same
    // words for an unknown name and a wrong password).
    std::optional<User> signIn(const QString &name, const QByteArray &password, Role needed, QString *problem);
    bool verify(const QString &name, const QByteArray &password, Role needed)
    {
        QString ignored;
        return signIn(name, password, needed, &ignored).has_value();
    }

    // The changes, each by `by` (a signed-in administrator, or the user
    // themselves for their own password; the first administrator of a
    // bench without one is added by the account alone and `by` is then the
    // new name). False and error says why: a name refused by
    // operatorNameProblem, a name already there, an unknown or disabled user,
    // an empty password, a database that cannot be written.
    bool add(const QString &name, Role role, const QByteArray &password, const QString &by, QString *error);
    bool setRole(const QString &name, Role role, const QString &by, QString *error);
    bool setPassword(const QString &name, const QByteArray &password, const QString &by, QString *error);
    bool disable(const QString &name, const QString &by, QString *error);

    // An Argon2id hash of the password in libsodium's text form; empty when
    // hashing failed (out of memory).
    static QString hashPassword(const QByteArray &password);
    static bool passwordMatches(const QString &hash, const QByteArray &password);
    // Tests only: hash with libsodium's smallest cost instead of the
    // interactive one, so a test signing in many times stays quick.
    static void setMinimalCostForTests(bool minimal);

private:
    bool open(QString *error);
    bool change(const QString &name, const QString &kind, const std::optional<Role> &role, const QString &hash,
                const QString &by, QString *error, bool mustExist);

    QString path_;
    QString connection_;
    bool open_ = false;
};

} // namespace records
