/*
 * Helpers shared by the records code. sqlError merges the driver's and the database's messages,
 * execute runs one statement and reports failure through sqlError, and sqlTextLiteral quotes text
 * for SQL.
 */
#include "records/sql_util.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace records::detail {

QString sqlError(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    QString text = e.databaseText().trimmed();
    const QString driver = e.driverText().trimmed();
    if (text.isEmpty())
        text = driver;
    else if (!driver.isEmpty() && !text.contains(driver))
        text = driver + QStringLiteral(": ") + text;
    // Falls back to a fixed text so callers never show an empty reason.
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

bool execute(const QSqlDatabase &db, const QString &statement, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(statement))
        return true;
    if (error)
        *error = sqlError(q);
    return false;
}

QString sqlTextLiteral(const QString &text)
{
    QString quoted = text;
    // Doubling each quote is SQL's escape for quotes, so it's becomes 'it''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace records::detail
