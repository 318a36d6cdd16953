/*
 * Starts and stops a PostgreSQL server for tests and runs superuser SQL on it. start() finds the
 * server programs and makes the cluster in a temporary folder, each only once; it then launches
 * postgres on a free loopback port and polls pg_isready until the server answers. A start after
 * stop() reuses the folder and its databases, and on its first attempt the same port. url(),
 * createDatabase() and runSql() need a running server and pass no password, so
 * setPasswordEnvironment() must come first. Destruction stops the server before the folder, with
 * its data and log, is removed.
 */
#pragma once

// A throw-away PostgreSQL server for the records tests and benchmark: a new
// cluster in a temporary folder, listening on 127.0.0.1 at a free port, run
// as a child of this process and stopped (fast shutdown) when done. It asks
// for a password over TCP (scram-sha-256), which the clients take from
// PGPASSWORD like any libpq program; setPasswordEnvironment() sets it.
//
// The server refuses to run as root: when the tests run as root, initdb and
// postgres run as the system's "postgres" user (the Debian package creates
// it) on a folder handed to that user. Should this process die, the kernel
// tells the server to shut down (parent-death signal), so no server is left
// running.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVersionNumber>

#include <algorithm>
#include <memory>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

class TemporaryPostgres {
public:
    // The superuser that initdb creates and that url() and runSql() connect as; when running as
    // root, it is also the system account the server programs switch to.
    static constexpr const char *kUser = "postgres";
    // initdb gets this through the password file and clients get it through PGPASSWORD, so both
    // sides use the same value.
    static constexpr const char *kPassword = "vm8kp-test-only";

    ~TemporaryPostgres()
    {
        // A destructor cannot report a failed stop, so the error text is dropped.
        QString ignored;
        stop(&ignored);
    }

    // The folder with initdb and postgres: VM8KP_PG_BINDIR, or the newest
    // /usr/lib/postgresql/<version>/bin.
    static QString findBinDir(QString *error)
    {
        // When VM8KP_PG_BINDIR is set it is the only candidate, and the installed versions are not
        // tried.
        const QString fromEnv = qEnvironmentVariable("VM8KP_PG_BINDIR");
        QStringList candidates;
        if (!fromEnv.isEmpty()) {
            candidates << fromEnv;
        } else {
            QDir versions(QStringLiteral("/usr/lib/postgresql"));
            QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            // QVersionNumber compares numerically and newest first: 16, 13, 9.6, where a plain
            // string sort would put 9.6 first.
            std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
                return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
            });
            for (const QString &v : names)
                candidates << versions.filePath(v + QStringLiteral("/bin"));
        }
        // The first folder that holds all three programs wins; pg_isready is needed because
        // startServer() polls with it.
        for (const QString &dir : candidates) {
            if (QFile::exists(dir + QStringLiteral("/initdb")) && QFile::exists(dir + QStringLiteral("/postgres"))
                && QFile::exists(dir + QStringLiteral("/pg_isready")))
                return dir;
        }
        *error = QStringLiteral("The PostgreSQL server programs (initdb, postgres, pg_isready) were not found in %1. "
                                "Install the Debian package postgresql (scripts/install-deps.sh test does) or "
                                "point VM8KP_PG_BINDIR at them.")
                     .arg(candidates.isEmpty() ? QStringLiteral("/usr/lib/postgresql/*/bin")
                                               : candidates.join(QStringLiteral(", ")));
        // *error is set whenever the result is empty.
        return QString();
    }

    static void setPasswordEnvironment() { qputenv("PGPASSWORD", kPassword); }

    // Makes the cluster (first time only) and starts the server.
    bool start(QString *error)
    {
#ifndef Q_OS_UNIX
        *error = QStringLiteral("The temporary PostgreSQL server runs on Unix only.");
        return false;
#else
        // Calling start() on a running server changes nothing and leaves *error untouched.
        if (running())
            return true;
        // binDir_ is looked up once, and later starts reuse it.
        if (binDir_.isEmpty() && (binDir_ = findBinDir(error)).isEmpty())
            return false;
        // The cluster is made only while there is no folder, so a start after stop() keeps the
        // existing data and databases.
        if (!folder_ && !makeCluster(error))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The first attempt keeps a port set by an earlier start, so URLs handed out before a
            // stop stay valid; each retry picks a new port.
            if (port_ == 0 || attempt > 0)
                port_ = freePort();
            if (startServer(error))
                return true;
            // Someone took the port between the check and the start.
        }
        // After three failures, *error holds the last attempt's message.
        return false;
#endif
    }

    // Fast shutdown: open sessions are ended, as when a server goes away.
    bool stop(QString *error)
    {
#ifdef Q_OS_UNIX
        // Stopping a server that never started, or has already stopped, succeeds.
        if (!running())
            return true;
        ::kill(pid_t(server_->processId()), SIGINT);
        // After 30 seconds the server is killed outright, and the error carries the tail of its
        // log.
        if (!server_->waitForFinished(30000)) {
            server_->kill();
            server_->waitForFinished(5000);
            *error = QStringLiteral("The PostgreSQL server did not stop in time.\n") + log();
            server_.reset();
            return false;
        }
        server_.reset();
#else
        Q_UNUSED(error)
#endif
        return true;
    }

    bool running() const
    {
        // server_ is null before the first start, after stop() and after a failed start.
        return server_ && server_->state() != QProcess::NotRunning;
    }
    int port() const
    {
        return port_;
    }

    QString url(const QString &database) const
    {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(QLatin1String(kUser)).arg(port_).arg(database);
    }

    // A new empty database.
    bool createDatabase(const QString &name, QString *error)
    {
        // Connects to the "postgres" database that initdb creates; the name is double-quoted as an
        // identifier, so its case is kept.
        return runSql(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE \"%1\"").arg(name)}, error);
    }

    // Runs statements as the superuser on one database.
    bool runSql(const QString &database, const QStringList &statements, QString *error)
    {
        // One fixed connection name, added at the start of each call and removed at its end.
        const QString name = QStringLiteral("temporary-postgres-admin");
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(port_);
            db.setUserName(QLatin1String(kUser));
            db.setDatabaseName(database);
            // No password is set here; the server's password check over TCP is met from
            // PGPASSWORD.
            if (!db.open()) {
                *error = db.lastError().text();
                ok = false;
            }
            // The statements run in order with no transaction around them, so after the first
            // failure the rest are skipped but the earlier ones stay in effect.
            for (const QString &statement : statements) {
                if (!ok)
                    break;
                QSqlQuery q(db);
                if (!q.exec(statement)) {
                    *error = statement + QStringLiteral(": ") + q.lastError().text();
                    ok = false;
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    QString log() const
    {
        if (!folder_)
            return QString();
        QFile f(folder_->filePath(QStringLiteral("server.log")));
        // Only the last 4000 bytes of the log are returned, which keeps error messages short.
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(4000)) : QString();
    }

private:
#ifdef Q_OS_UNIX
    static int freePort()
    {
        // Binding to port 0 lets the kernel choose a free port, which getsockname() reads back.
        // The socket is closed at once, so the port is only known to be free at that moment, which
        // is why start() retries. The result is 0 if any step fails.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        int port = 0;
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (s >= 0)
            ::close(s);
        return port;
    }

    // Runs the server's programs as the "postgres" user when this process is
    // root; the server ends with this process.
    void prepare(QProcess &process, bool endWithParent)
    {
        // The values are copied into the lambda, which runs in the child between fork and exec.
        const uid_t uid = uid_;
        const gid_t gid = gid_;
        const bool switchUser = asRoot_;
        process.setChildProcessModifier([uid, gid, switchUser, endWithParent] {
            if (switchUser) {
                // The groups and group ID are dropped before the user ID, because once setuid()
                // gives up root they can no longer change. A failure ends the child with code 126
                // before exec, so initdb reports the failure through its exit code.
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(126);
            }
#ifdef Q_OS_LINUX
            // Only the server gets the parent-death signal; initdb is waited for in any case.
            // SIGINT makes the shutdown a fast one.
            if (endWithParent)
                ::prctl(PR_SET_PDEATHSIG, SIGINT);
#else
            Q_UNUSED(endWithParent)
#endif
        });
    }

    bool makeCluster(QString *error)
    {
        // Root is judged by the effective user ID.
        asRoot_ = ::geteuid() == 0;
        if (asRoot_) {
            const passwd *pw = ::getpwnam(kUser);
            if (!pw) {
                *error = QStringLiteral("Running as root, the PostgreSQL server needs the user \"postgres\", which "
                                        "does not exist (the Debian package postgresql creates it).");
                return false;
            }
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
        }
        // Under /tmp, which the postgres user can reach whatever TMPDIR says.
        auto folder = std::make_unique<QTemporaryDir>(asRoot_ ? QStringLiteral("/tmp/vm8kp-pg-XXXXXX")
                                                              : QDir::tempPath() + QStringLiteral("/vm8kp-pg-XXXXXX"));
        // On any failure from here on, the folder is still local, so the unique_ptr removes it and
        // the next start() begins again.
        if (!folder->isValid()) {
            *error = QStringLiteral("No temporary folder for PostgreSQL: %1").arg(folder->errorString());
            return false;
        }
        // initdb reads the superuser's password from this file.
        const QString passwordFile = folder->filePath(QStringLiteral("password"));
        {
            QFile f(passwordFile);
            if (!f.open(QIODevice::WriteOnly) || f.write(kPassword) < 0) {
                *error = QStringLiteral("Could not write %1").arg(passwordFile);
                return false;
            }
        }
        if (asRoot_) {
            // The folder and the password file both go to the postgres user, so initdb can read
            // the password and create the data folder inside.
            for (const QString &path : {folder->path(), passwordFile}) {
                if (::chown(QFile::encodeName(path).constData(), uid_, gid_) != 0) {
                    *error = QStringLiteral("Could not hand %1 to the postgres user").arg(path);
                    return false;
                }
            }
        }
        QProcess initdb;
        prepare(initdb, false);
        initdb.setProcessChannelMode(QProcess::MergedChannels);
        // Connections over the Unix socket are trusted and TCP connections need the password. The
        // cluster uses UTF8 with the C locale, and --no-sync skips flushing to disk.
        initdb.start(binDir_ + QStringLiteral("/initdb"),
                     {QStringLiteral("-D"), folder->filePath(QStringLiteral("data")), QStringLiteral("-U"),
                      QLatin1String(kUser), QStringLiteral("--pwfile=") + passwordFile,
                      QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"),
                      QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                      QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")});
        if (!initdb.waitForFinished(120000) || initdb.exitStatus() != QProcess::NormalExit || initdb.exitCode() != 0) {
            *error = QStringLiteral("initdb failed: %1").arg(QString::fromLocal8Bit(initdb.readAll()));
            return false;
        }
        // Only a finished cluster is kept, and folder_ is what start() checks to skip making
        // another.
        folder_ = std::move(folder);
        return true;
    }

    bool startServer(QString *error)
    {
        server_ = std::make_unique<QProcess>();
        prepare(*server_, true);
        // Both output streams append to server.log, so output from earlier runs is kept and log()
        // shows the latest.
        server_->setStandardOutputFile(folder_->filePath(QStringLiteral("server.log")), QIODevice::Append);
        server_->setStandardErrorFile(folder_->filePath(QStringLiteral("server.log")), QIODevice::Append);
        // -k puts the Unix socket in the temporary folder, and listen_addresses limits TCP to the
        // loopback address. Turning off fsync, synchronous_commit and full_page_writes gives up
        // crash safety for speed.
        server_->start(binDir_ + QStringLiteral("/postgres"),
                       {QStringLiteral("-D"), folder_->filePath(QStringLiteral("data")), QStringLiteral("-p"),
                        QString::number(port_), QStringLiteral("-k"), folder_->path(), QStringLiteral("-c"),
                        QStringLiteral("listen_addresses=127.0.0.1"), QStringLiteral("-c"), QStringLiteral("fsync=off"),
                        QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"),
                        QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
                        QStringLiteral("shared_buffers=32MB"), QStringLiteral("-c"),
                        QStringLiteral("max_connections=40")});
        // waitForStarted() only shows that the program launched; the loop below checks whether it
        // accepts connections.
        if (!server_->waitForStarted(10000)) {
            *error = QStringLiteral("postgres did not start: %1").arg(server_->errorString());
            server_.reset();
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            // A server that ends during startup is reported with its log, and start() then tries
            // again on a new port.
            if (server_->state() == QProcess::NotRunning) {
                *error = QStringLiteral("postgres ended at start:\n") + log();
                server_.reset();
                return false;
            }
            QProcess ready;
            ready.start(binDir_ + QStringLiteral("/pg_isready"),
                        {QStringLiteral("-q"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(port_)});
            // pg_isready -q exits with 0 once the server accepts connections. Otherwise the loop
            // waits 100 ms and asks again, for up to 60 seconds.
            if (ready.waitForFinished(5000) && ready.exitStatus() == QProcess::NormalExit && ready.exitCode() == 0)
                return true;
            QThread::msleep(100);
        }
        *error = QStringLiteral("postgres did not accept connections within a minute:\n") + log();
        QString ignored;
        // A server that is still not ready after a minute is shut down so it does not linger.
        stop(&ignored);
        return false;
    }
#endif

    // The folder of the server programs, found once and then reused.
    QString binDir_;
    // Owns the cluster's folder, holding the data, the password file and server.log; it is removed
    // with the object.
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QProcess> server_;
    // 0 until the first start picks a port.
    int port_ = 0;
    // Set by makeCluster(); prepare() switches user only when it is true.
    bool asRoot_ = false;
#ifdef Q_OS_UNIX
    // The postgres user's IDs, used only when asRoot_ is true.
    uid_t uid_ = 0;
    gid_t gid_ = 0;
#endif
};
