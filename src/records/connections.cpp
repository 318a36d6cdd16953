#include "records/connections.h"

#include "records/private_files.h"
#include "records/schema.h"
#include "records/sql_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace records::detail {

namespace {

// Warnings and above are shown by default; it carries problems that do not stop a database from
// opening.
Q_LOGGING_CATEGORY(lcRecordFiles, "vm8kp.records", QtWarningMsg)

QString openError(const QSqlDatabase &db)
{
    // Prefers the database's own text, then the driver's, then a fixed phrase, so a message never
    // ends with an empty reason.
    const QSqlError e = db.lastError();
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

} // namespace

bool openSqlite(const QString &name, const QString &path, int busyTimeoutMs, QString *error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        *error = QStringLiteral("The Qt SQLite driver (QSQLITE) is not installed, so records cannot be saved "
                                "(on Debian: apt-get install libqt6sql6-sqlite).");
        return false;
    }
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    // The records are for this account alone: a new folder 0700, the
    // database and the files SQLite puts beside it 0600 (SQLite gives them
    // the database's mode, so the database is made before SQLite opens it).
    if (!private_files::makeFolder(folder.absolutePath(), private_files::isOwnFolder(folder.absolutePath()))) {
        *error = QStringLiteral("The folder %1 for the records database could not be created.")
                     .arg(QDir::toNativeSeparators(folder.absolutePath()));
        return false;
    }
    // A failure here is only logged, and opening goes on; SQLite then creates the file itself when
    // it opens it.
    if (QString why; !private_files::create(file.absoluteFilePath(), &why))
        qCWarning(lcRecordFiles, "%s", qPrintable(why));

    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file.absoluteFilePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        QString why;
        if (!db.open()) {
            why = openError(db);
        } else {
            QSqlQuery q(db);
            // WAL is kept in the file; asking again is cheap and converts a
            // database that some tool created in the old journal mode.
            if (!q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeoutMs))
                || !q.exec(QStringLiteral("PRAGMA journal_mode = WAL"))
                || !q.exec(QStringLiteral("PRAGMA synchronous = FULL"))
                || !q.exec(QStringLiteral("PRAGMA foreign_keys = ON"))
                // Paging through a history of many records rereads the same
                // index pages; keep more of them than the default 2 MB.
                || !q.exec(QStringLiteral("PRAGMA cache_size = -16384")))
                why = sqlError(q);
            else
                ok = true;
        }
        // Called whether or not opening succeeded, so the files are restricted on both paths.
        private_files::restrictDatabase(file.absoluteFilePath());
        if (!ok) {
            *error = QStringLiteral("The records database %1 could not be opened: %2")
                         .arg(QDir::toNativeSeparators(file.absoluteFilePath()), why);
        }
    }
    if (!ok)
        dropConnection(name);
    return ok;
}

bool openPostgres(const QString &name, const ServerAddress &server, int connectTimeoutS, QString *error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        *error = QStringLiteral("The Qt PostgreSQL driver (QPSQL) is not installed, so records cannot be sent "
                                "to %1 (on Debian: apt-get install libqt6sql6-psql).")
                     .arg(server.display());
        return false;
    }
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.user);
        db.setDatabaseName(server.database);
        db.setConnectOptions(
            QStringLiteral("connect_timeout=%1;application_name=vm8kp-records").arg(qMax(1, connectTimeoutS)));
        ok = db.open();
        if (!ok) {
            *error = QStringLiteral("The records server %1 could not be reached: %2")
                         .arg(server.display(), openError(db));
        }
    }
    if (!ok)
        dropConnection(name);
    return ok;
}

void dropConnection(const QString &name)
{
    {
        // The false argument fetches the handle without opening it. For a name that was never
        // added, the handle is invalid and isOpen is false, so only removeDatabase acts.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool openBenchSqlite(const QString &name, const QString &path, int busyTimeoutMs, QString *error)
{
    if (!openSqlite(name, path, busyTimeoutMs, error))
        return false;
    // The migration is tagged with the running application's version. A failed or refused
    // migration drops the connection, so the name can be reused.
    const SchemaCheck schema = migrate(QSqlDatabase::database(name, false), Dialect::Sqlite,
                                       QCoreApplication::applicationVersion());
    if (!schema.ok) {
        dropConnection(name);
        if (error)
            *error = schema.error;
        return false;
    }
    return true;
}

} // namespace records::detail
