/*
 * Handles the "users" subcommand (list, add, passwd, role, disable) against a records::Users
 * store, plus the password input helpers that sign-in elsewhere can share. runUsersCommand checks
 * the subcommand and options first, then decides who makes the change, guards the last
 * administrator, reads the new password, and only then writes. A password comes either from a
 * file, through readPasswordFile, or from the controlling terminal, through askPassword;
 * passwordOf and signIn choose between them from the Credentials. Malformed or disallowed requests
 * exit with kExitUsage, and store failures exit with kExitNotDone.
 */
#include "cli/cli_users.h"

#include "cli/cli_exit.h"
#include "cli/cli_output.h"
#include "cli/tr.h"

#include "records/record_store.h"
#include "records/record_types.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

// Upper bound in bytes, both for a password file's size and for a line typed at the terminal.
constexpr qint64 kMaxPasswordFile = 4096;

const char kUsersUsage[] = "usage: vm8kp-cli [--json] users list\n"
                           "       vm8kp-cli users add NAME --role operator|reviewer|administrator\n"
                           "       vm8kp-cli users passwd NAME\n"
                           "       vm8kp-cli users role NAME --role operator|reviewer|administrator\n"
                           "       vm8kp-cli users disable NAME\n"
                           "Changes are signed by an administrator: --operator NAME with the password from\n"
                           "--password-file FILE (mode 0600) or the terminal; the first administrator of a\n"
                           "bench without one needs none. A user may change their own password. The new\n"
                           "password comes from --new-password-file FILE (mode 0600) or is asked twice on\n"
                           "the terminal.\n";

// Reports a malformed command line together with the users usage text.
int usage(std::FILE *err, const QString &problem)
{
    return usageError(err, problem, kUsersUsage);
}

// A well-formed request that is not allowed (no administrator yet, failed sign-in, last
// administrator, name taken) exits with the usage status but without the usage text.
int refused(std::FILE *err, const QString &problem)
{
    return fail(err, kExitUsage, problem);
}

// The store itself could not do the work.
int notDone(std::FILE *err, const QString &problem)
{
    return fail(err, kExitNotDone, problem);
}

// Keeps the text before the first newline and drops one trailing carriage return, so "pw\r\nrest"
// gives "pw"; bytes without a newline are kept whole.
QByteArray firstLine(QByteArray bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0)
        bytes.truncate(end);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return bytes;
}

// With --new-password-file, only the file is used and nothing is asked. Otherwise the password is
// typed twice and both entries must match byte for byte; any failure leaves its reason in problem.
std::optional<QByteArray> newPassword(const UsersCommand &c, QString *problem)
{
    if (!c.newPasswordFile.isEmpty())
        return readPasswordFile(c.newPasswordFile, problem);
    const auto first = askPassword(Tr::tr("新密码: "), problem);
    if (!first)
        return std::nullopt;
    const auto second = askPassword(Tr::tr("再次输入新密码: "), problem);
    if (!second)
        return std::nullopt;
    if (*first != *second) {
        *problem = Tr::tr("两次输入的密码不一致。");
        return std::nullopt;
    }
    return first;
}

// Only as many administrators as there are: the last one is neither
// disabled nor given another role, or nobody could manage the users.
bool lastAdministrator(records::Users &users, const QString &name)
{
    // If the list cannot be read this answers false, so the change goes on and the store's own
    // write decides.
    const auto all = users.list();
    if (!all)
        return false;
    int admins = 0;
    bool isAdmin = false;
    for (const records::User &u : *all) {
        if (!u.disabled && u.role == records::Role::Administrator) {
            ++admins;
            isAdmin = isAdmin || u.name == name;
        }
    }
    // Counts only enabled administrators: enabled admins {a, b} with name a gives false, {a} alone
    // gives true, and a disabled or non-admin name gives false.
    return isAdmin && admins == 1;
}

} // namespace

QString usersDatabasePath(const QSettings &settings)
{
    const QString path = records::StoreConfig::fromSettings(settings).localPath;
    // An empty configured local path falls back to the store's default local path.
    return path.isEmpty() ? records::StoreConfig::defaultLocalPath() : path;
}

// Accepts only a regular file owned by the effective user, with no group or other permission bits
// and at most kMaxPasswordFile bytes. O_NOFOLLOW makes a symbolic link in the final path component
// fail to open, and only the first line of the file is the password.
std::optional<QByteArray> readPasswordFile(const QString &path, QString *problem)
{
#ifndef Q_OS_WIN
    // Opened first and checked on what was opened: the file cannot be
    // swapped between the check and the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *problem = Tr::tr("无法读取密码文件 %1。").arg(path);
        return std::nullopt;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    // Every refusal after a successful open closes the descriptor before returning.
    auto refuse = [&](const QString &why) -> std::optional<QByteArray> {
        ::close(fd);
        *problem = why;
        return std::nullopt;
    };
    if (!statted || !S_ISREG(st.st_mode))
        return refuse(Tr::tr("密码文件 %1 不是普通文件。").arg(path));
    if (st.st_uid != ::geteuid())
        return refuse(Tr::tr("密码文件 %1 不属于当前用户。").arg(path));
    if ((st.st_mode & 077) != 0)
        return refuse(Tr::tr("密码文件 %1 的权限必须是 0600（其他人不能读写）。").arg(path));
    if (st.st_size > kMaxPasswordFile)
        return refuse(Tr::tr("密码文件 %1 太大。").arg(path));
    // Reads at most the size fstat reported. If the file shrinks, reading stops at end of file and
    // the truncate keeps only the bytes read; anything added beyond that size is not read.
    QByteArray bytes(qsizetype(st.st_size), '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0)
            return refuse(Tr::tr("无法读取密码文件 %1。").arg(path));
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    const QByteArray password = firstLine(bytes);
    // A file whose first line is empty, such as one starting with a newline, counts as empty.
    if (password.isEmpty()) {
        *problem = Tr::tr("密码文件 %1 是空的。").arg(path);
        return std::nullopt;
    }
    return password;
#else
    Q_UNUSED(path)
    *problem = Tr::tr("此系统不支持密码文件。");
    return std::nullopt;
#endif
}

// Prompts on and reads from the controlling terminal rather than standard input, so piped input is
// never taken as a password.
std::optional<QByteArray> askPassword(const QString &prompt, QString *problem)
{
#ifndef Q_OS_WIN
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *problem = Tr::tr("没有终端可以输入密码；请用 --password-file FILE。");
        return std::nullopt;
    }
    const QByteArray p = prompt.toLocal8Bit();
    // A failed prompt write is ignored; reading still goes on.
    [[maybe_unused]] const ssize_t written = ::write(fd, p.constData(), size_t(p.size()));
    termios saved{};
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    // When the descriptor is not a terminal, echo is left untouched and nothing needs restoring.
    // Otherwise echo is turned off while ECHONL still echoes the newline, and TCSAFLUSH discards
    // input typed before the prompt.
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    char c = 0;
    // Stops at a newline, at end of input or at kMaxPasswordFile bytes; longer typed input is cut
    // there and the rest stays unread.
    while (line.size() < kMaxPasswordFile && ::read(fd, &c, 1) == 1 && c != '\n')
        line.append(c);
    if (isTerminal)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        *problem = Tr::tr("密码不能为空。");
        return std::nullopt;
    }
    return line;
#else
    Q_UNUSED(prompt)
    *problem = Tr::tr("没有终端可以输入密码；请用 --password-file FILE。");
    return std::nullopt;
#endif
}

// Requires a sign-in name before asking for anything. A password file, when given, takes the place
// of the terminal prompt.
std::optional<QByteArray> passwordOf(const Credentials &who, QString *problem)
{
    const QString name = who.name.trimmed();
    if (name.isEmpty()) {
        *problem = Tr::tr("此工作台已有用户，请用 --operator NAME 登录。");
        return std::nullopt;
    }
    return who.passwordFile.isEmpty() ? askPassword(Tr::tr("%1 的密码: ").arg(name), problem)
                                      : readPasswordFile(who.passwordFile, problem);
}

// Passes the trimmed name and the least role needed to Users::signIn, which reports its refusal
// through problem.
std::optional<records::User> signIn(records::Users &users, const Credentials &who, records::Role needed,
                                    QString *problem)
{
    const std::optional<QByteArray> password = passwordOf(who, problem);
    if (!password)
        return std::nullopt;
    return users.signIn(who.name.trimmed(), *password, needed, problem);
}

int runUsersCommand(const UsersCommand &c, records::Users &users, std::FILE *out, std::FILE *err)
{
    using records::Role;
    const QString sub = c.args.value(0);
    // Returns the first given option name that is not in allowed, or an empty string when all are
    // allowed; list passes no names, so it rejects every option.
    auto takes = [&c](std::initializer_list<const char *> allowed) {
        for (const QString &g : c.given) {
            if (std::none_of(allowed.begin(), allowed.end(), [&g](const char *a) { return g == QLatin1String(a); }))
                return g;
        }
        return QString();
    };

    if (sub == QLatin1String("list")) {
        if (c.args.size() != 1)
            return usage(err, QStringLiteral("users list takes no arguments"));
        if (const QString extra = takes({}); !extra.isEmpty())
            return usage(err, QStringLiteral("users list does not take --%1").arg(extra));
        QString problem;
        const auto all = users.list(&problem);
        if (!all)
            return notDone(err, problem);
        if (c.json) {
            QJsonArray list;
            for (const records::User &u : *all)
                list.append(QJsonObject{{QStringLiteral("name"), u.name},
                                        {QStringLiteral("role"), records::roleKey(u.role)},
                                        {QStringLiteral("disabled"), u.disabled},
                                        {QStringLiteral("since"), u.since.toString(Qt::ISODateWithMs)}});
            printJson(out,
                      {{QStringLiteral("ok"), true}, {QStringLiteral("exit"), 0}, {QStringLiteral("users"), list}});
            return kExitDone;
        }
        for (const records::User &u : *all) {
            print(out, QStringLiteral("%1  %2%3\n")
                           .arg(u.name, -20)
                           .arg(records::roleKey(u.role), -14)
                           .arg(u.disabled ? Tr::tr("已停用") : QString()));
        }
        return kExitDone;
    }

    const bool known = sub == QLatin1String("add") || sub == QLatin1String("passwd") || sub == QLatin1String("role")
                       || sub == QLatin1String("disable");
    if (!known)
        return usage(err, sub.isEmpty() ? QStringLiteral("users needs list, add, passwd, role or disable")
                                        : QStringLiteral("unknown users command \"%1\"").arg(sub));
    // Every changing subcommand takes exactly one user name, which is trimmed and then checked by
    // operatorNameProblem.
    if (c.args.size() != 2)
        return usage(err, QStringLiteral("users %1 takes one user name").arg(sub));
    const QString name = c.args.at(1).trimmed();
    if (const QString problem = records::operatorNameProblem(name); !problem.isEmpty())
        return usage(err, problem);
    const bool needsRole = sub == QLatin1String("add") || sub == QLatin1String("role");
    const bool setsPassword = sub == QLatin1String("add") || sub == QLatin1String("passwd");
    // role is filled in only for add and role, and later *role dereferences are reached only on
    // those two paths.
    std::optional<Role> role;
    if (needsRole) {
        role = records::roleFromKey(c.role);
        if (!role)
            return usage(err, QStringLiteral("users %1 needs --role operator, reviewer or administrator").arg(sub));
    } else if (c.given.contains(QStringLiteral("role"))) {
        return usage(err, QStringLiteral("users %1 does not take --role").arg(sub));
    }
    if (!setsPassword && c.given.contains(QStringLiteral("new-password-file")))
        return usage(err, QStringLiteral("users %1 does not take --new-password-file").arg(sub));

    QString problem;
    // The bool alone cannot tell "none" from a failed lookup, so a non-empty problem is checked
    // first.
    const bool haveAdministrator = users.hasAdministrator(&problem);
    if (!problem.isEmpty())
        return notDone(err, problem);

    // Who makes the change.
    QString by;
    // Without an administrator, only "add NAME --role administrator" is accepted, and the new user
    // is recorded as its own author.
    if (!haveAdministrator) {
        // A bench without an administrator: its first one is added by
        // whoever holds the account (recorded with the account and host).
        if (sub != QLatin1String("add") || role != Role::Administrator)
            return refused(err, Tr::tr("此工作台还没有管理员：请先添加一个管理员 (users add NAME --role "
                                       "administrator)。"));
        by = name;
    } else {
        // Works on a copy, so filling in the name does not alter the command.
        Credentials who = c.who;
        // A user changing their own password signs in as themselves.
        if (who.name.trimmed().isEmpty() && sub == QLatin1String("passwd"))
            who.name = name;
        // Changing one's own password needs only the Operator role. For example, "users passwd
        // alice" with no --operator signs in alice; with --operator bob, bob must be an
        // administrator.
        const bool ownPassword = sub == QLatin1String("passwd") && who.name.trimmed() == name;
        const auto signedIn = signIn(users, who, ownPassword ? Role::Operator : Role::Administrator, &problem);
        if (!signedIn)
            return refused(err, problem);
        by = signedIn->name;
    }

    // Only disable, or a role change away from Administrator, can leave no administrator; "role
    // NAME --role administrator" passes this check.
    if ((sub == QLatin1String("disable") || (sub == QLatin1String("role") && role != Role::Administrator))
        && lastAdministrator(users, name))
        return refused(err, Tr::tr("%1 是唯一的管理员，不能停用或改变其角色。").arg(name));

    bool done = false;
    QString error;
    if (setsPassword) {
        // The new password is asked for only after sign-in and the guards, so nobody types a new
        // password for a change that will be refused.
        const auto password = newPassword(c, &problem);
        if (!password)
            return refused(err, problem);
        done = sub == QLatin1String("add") ? users.add(name, *role, *password, by, &error)
                                           : users.setPassword(name, *password, by, &error);
    } else if (sub == QLatin1String("role")) {
        done = users.setRole(name, *role, by, &error);
    } else {
        done = users.disable(name, by, &error);
    }
    // Tells a refusal from a store failure by looking the name up again. A failed lookup counts as
    // not done. add is refused when the name exists; the other subcommands are refused when the
    // name is missing or disabled, and anything else is not done.
    if (!done) {
        // A name that is (or is not) there, a disabled user: refused; the
        // database: not done.
        const auto existing = users.find(name, &problem);
        if (!problem.isEmpty())
            return notDone(err, error);
        const bool refusal = sub == QLatin1String("add") ? existing.has_value() : !existing || existing->disabled;
        return refusal ? refused(err, error) : notDone(err, error);
    }
    // In text mode a successful change prints nothing.
    if (c.json)
        printJson(out, {{QStringLiteral("ok"), true},
                        {QStringLiteral("exit"), 0},
                        {QStringLiteral("user"), name},
                        {QStringLiteral("by"), by}});
    return kExitDone;
}

} // namespace cli
