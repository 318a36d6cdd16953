/*
 * Keeps the bench's sign-in users as an append-only log of changes in a SQLite table. list replays
 * the rows in id order to rebuild each user, and find, signInRequired, hasAdministrator and signIn
 * all read through it. Writes go through change, which checks the name and refuses a database with
 * a newer schema. Then, inside one immediate transaction, change reads the current users, checks
 * that the name does or does not exist as the change requires, and appends one row. Passwords are
 * stored only as libsodium Argon2id strings. The connection opens on first use, and the destructor
 * drops it once opened.
 */
#include "records/users.h"

#include "records/connections.h"
#include "records/record_types.h"
#include "records/schema.h"
#include "records/sql_util.h"
#include "records/tr.h"

#include <QCoreApplication>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTimeZone>

#include <sodium.h>

#include <atomic>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace records {

using namespace detail;

namespace {

// Given to openBenchSqlite as the time, in milliseconds, to wait on a database that another
// connection holds.
constexpr int kBusyTimeoutMs = 2000;

// Process-wide switch read by hashPassword; it is atomic so that a test can set it while other
// threads are hashing.
std::atomic<bool> minimalCost{false};

const QString kAdded = QStringLiteral("added");
const QString kRole = QStringLiteral("role");
const QString kPassword = QStringLiteral("password");
const QString kDisabled = QStringLiteral("disabled");

QString nextConnection()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("vm8kp-users-%1").arg(++counter);
}

bool sodiumReady()
{
    // sodium_init runs once per process, on the first call. A failure is remembered, after which
    // every hash and every check fails.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The same words whether the name or the password was wrong: the answer
// does not tell which names exist.
QString wrongSignIn()
{
    return Tr::tr("用户名或密码不正确。");
}

} // namespace

QString roleKey(Role role)
{
    // Any value other than Reviewer or Administrator maps to "operator", so
    // roleFromKey(roleKey(r)) returns r for each of the three roles.
    switch (role) {
    case Role::Reviewer:
        return QStringLiteral("reviewer");
    case Role::Administrator:
        return QStringLiteral("administrator");
    case Role::Operator:
        break;
    }
    return QStringLiteral("operator");
}

std::optional<Role> roleFromKey(const QString &key)
{
    for (Role r : {Role::Operator, Role::Reviewer, Role::Administrator}) {
        if (key == roleKey(r))
            return r;
    }
    return std::nullopt;
}

QString osUserName()
{
#ifndef Q_OS_WIN
    // When the account has no entry in the password database, the name falls back to the numeric
    // uid, for example "uid 1001".
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("uid %1").arg(geteuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

Users::Users(const QString &databasePath) : path_(databasePath), connection_(nextConnection()) {}

Users::~Users()
{
    if (open_)
        dropConnection(connection_);
}

bool Users::open(QString *error)
{
    if (open_)
        return true;
    // open_ is set only after a successful open, so a failed attempt is tried again on the next
    // call.
    if (!openBenchSqlite(connection_, path_, kBusyTimeoutMs, error))
        return false;
    // A newer program's database may keep its users otherwise: read only
    // what this program knows, and never write.
    open_ = true;
    return true;
}

std::optional<QList<User>> Users::list(QString *error)
{
    QString problem;
    if (!open(&problem)) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    // Ordering by id replays the changes in the order they were written. Later rows depend on
    // earlier ones: a role or password change only has an effect after the name's "added" row.
    if (!q.exec(QStringLiteral("SELECT name, change, role, password_hash, at_ms FROM user_changes ORDER BY id"))) {
        if (error)
            *error = sqlError(q);
        return std::nullopt;
    }
    // The changes in order make each user as they are now.
    QMap<QString, User> users;
    while (q.next()) {
        const QString name = q.value(0).toString();
        const QString change = q.value(1).toString();
        // A second "added" row for a name replaces the whole user, which also clears an earlier
        // disabled flag.
        if (change == kAdded) {
            User u;
            u.name = name;
            u.since = QDateTime::fromMSecsSinceEpoch(q.value(4).toLongLong(), QTimeZone::utc());
            users.insert(name, u);
        }
        // Changes for a name that was never added are skipped.
        const auto it = users.find(name);
        if (it == users.end())
            continue;
        // A role key this program does not know leaves the previous role in place. Only "added"
        // and "role" rows can set the role.
        if (const auto role = roleFromKey(q.value(2).toString()); role && (change == kAdded || change == kRole))
            it->role = *role;
        if (change == kAdded || change == kPassword)
            it->passwordHash = q.value(3).toString();
        if (change == kDisabled)
            it->disabled = true;
    }
    // QMap keeps its keys sorted, so the users come back ordered by name.
    return users.values();
}

std::optional<User> Users::find(const QString &name, QString *error)
{
    const auto all = list(error);
    if (!all)
        return std::nullopt;
    for (const User &u : *all) {
        // The name looked up is trimmed, matching change(), which stores names trimmed.
        if (u.name == name.trimmed())
            return u;
    }
    return std::nullopt;
}

bool Users::signInRequired(QString *error)
{
    const auto all = list(error);
    return all && std::any_of(all->cbegin(), all->cend(), [](const User &u) { return !u.disabled; });
}

bool Users::hasAdministrator(QString *error)
{
    const auto all = list(error);
    return all && std::any_of(all->cbegin(), all->cend(), [](const User &u) {
               return !u.disabled && u.role == Role::Administrator;
           });
}

std::optional<User> Users::signIn(const QString &name, const QByteArray &password, Role needed, QString *problem)
{
    QString error;
    const std::optional<User> user = find(name, &error);
    // A read error is reported as itself, not as a wrong sign-in.
    if (!error.isEmpty()) {
        *problem = error;
        return std::nullopt;
    }
    // The password is checked before the disabled flag, so only someone who knows the password
    // learns that an account is disabled.
    if (!user || !passwordMatches(user->passwordHash, password)) {
        *problem = wrongSignIn();
        return std::nullopt;
    }
    if (user->disabled) {
        *problem = Tr::tr("用户 %1 已停用。").arg(user->name);
        return std::nullopt;
    }
    if (!reaches(user->role, needed)) {
        *problem = Tr::tr("用户 %1 的角色是 %2，此操作需要 %3。").arg(user->name, roleKey(user->role), roleKey(needed));
        return std::nullopt;
    }
    problem->clear();
    return user;
}

bool Users::change(const QString &rawName, const QString &kind, const std::optional<Role> &role, const QString &hash,
                   const QString &by, QString *error, bool mustExist)
{
    const QString name = rawName.trimmed();
    if (const QString problem = operatorNameProblem(name); !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    if (!open(error))
        return false;
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // A newer schema is refused before anything is written, matching the read-only rule stated in
    // open().
    if (readSchemaVersion(db, Dialect::Sqlite).newer()) {
        *error = newerSchemaMessage(path_, readSchemaVersion(db, Dialect::Sqlite).version);
        return false;
    }
    // The check and the change in one write transaction: two programs
    // adding one name at once cannot both succeed.
    if (!execute(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    // Returns false so that each failure path can end with "return rollback();". ROLLBACK's own
    // error is thrown away, which keeps the first message.
    auto rollback = [&db] {
        QString ignored;
        execute(db, QStringLiteral("ROLLBACK"), &ignored);
        return false;
    };
    // Cleared because find reports a failure only through a non-empty error, which is tested next.
    error->clear();
    const std::optional<User> existing = find(name, error);
    if (!error->isEmpty())
        return rollback();
    if (mustExist && !existing) {
        *error = Tr::tr("没有用户 %1。").arg(name);
        return rollback();
    }
    if (!mustExist && existing) {
        *error = Tr::tr("用户 %1 已存在。").arg(name);
        return rollback();
    }
    // Changes to a disabled user are refused, so a role or password change cannot bring a disabled
    // account back. mustExist has already guaranteed that existing holds a user here.
    if (mustExist && existing->disabled) {
        *error = Tr::tr("用户 %1 已停用。").arg(name);
        return rollback();
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO user_changes (name, change, role, password_hash, at_ms, by_name, os_user, "
                             "host_name) VALUES (:name, :change, :role, :hash, :at, :by, :os, :host)"));
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":change"), kind);
    // Rows that carry no role or no hash store a text-typed SQL NULL instead; a "disabled" row,
    // for example, has both as NULL.
    q.bindValue(QStringLiteral(":role"), role ? QVariant(roleKey(*role)) : QVariant(QMetaType::fromType<QString>()));
    q.bindValue(QStringLiteral(":hash"), hash.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(hash));
    q.bindValue(QStringLiteral(":at"), QDateTime::currentMSecsSinceEpoch());
    q.bindValue(QStringLiteral(":by"), by.trimmed());
    q.bindValue(QStringLiteral(":os"), osUserName());
    q.bindValue(QStringLiteral(":host"), QSysInfo::machineHostName());
    if (!q.exec()) {
        *error = sqlError(q);
        return rollback();
    }
    // Releases the insert's statement, so nothing of the query is still active when COMMIT runs.
    q.finish();
    // If COMMIT fails, the transaction is rolled back and COMMIT's error is the one kept.
    if (!execute(db, QStringLiteral("COMMIT"), error))
        return rollback();
    error->clear();
    return true;
}

bool Users::add(const QString &name, Role role, const QByteArray &password, const QString &by, QString *error)
{
    // An empty password is refused before any hashing is done, and setPassword does the same.
    if (password.isEmpty()) {
        *error = Tr::tr("密码不能为空。");
        return false;
    }
    const QString hash = hashPassword(password);
    if (hash.isEmpty()) {
        *error = Tr::tr("无法计算密码的散列值。");
        return false;
    }
    return change(name, kAdded, role, hash, by, error, false);
}

bool Users::setRole(const QString &name, Role role, const QString &by, QString *error)
{
    return change(name, kRole, role, QString(), by, error, true);
}

bool Users::setPassword(const QString &name, const QByteArray &password, const QString &by, QString *error)
{
    if (password.isEmpty()) {
        *error = Tr::tr("密码不能为空。");
        return false;
    }
    const QString hash = hashPassword(password);
    if (hash.isEmpty()) {
        *error = Tr::tr("无法计算密码的散列值。");
        return false;
    }
    return change(name, kPassword, std::nullopt, hash, by, error, true);
}

bool Users::disable(const QString &name, const QString &by, QString *error)
{
    return change(name, kDisabled, std::nullopt, QString(), by, error, true);
}

QString Users::hashPassword(const QByteArray &password)
{
    if (!sodiumReady())
        return QString();
    // crypto_pwhash_STRBYTES is large enough for the NUL-terminated encoded hash, including its
    // parameters and salt.
    char out[crypto_pwhash_STRBYTES];
    const bool minimal = minimalCost.load();
    // Tests can drop to libsodium's minimum limits so that hashing stays fast. The limits are
    // written into the hash string, so crypto_pwhash_str_verify can check hashes made with either
    // setting.
    const unsigned long long ops = minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t mem = minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // crypto_pwhash_str uses Argon2id.
    if (crypto_pwhash_str_alg(out, password.constData(), static_cast<unsigned long long>(password.size()), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool Users::passwordMatches(const QString &hash, const QByteArray &password)
{
    // Only hashes beginning with the Argon2id prefix are verified; any other stored form never
    // matches.
    if (!sodiumReady() || !hash.startsWith(QLatin1String("$argon2id$")))
        return false;
    const QByteArray h = hash.toLatin1();
    return crypto_pwhash_str_verify(h.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size()))
           == 0;
}

void Users::setMinimalCostForTests(bool minimal)
{
    minimalCost = minimal;
}

} // namespace records
