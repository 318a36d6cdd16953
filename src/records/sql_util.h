#pragma once

#include <QString>

class QSqlDatabase;
class QSqlQuery;

namespace records::detail {

// The driver's and the database's words for what went wrong with q.
QString sqlError(const QSqlQuery &q);

// Runs one statement; false and *error on failure.
bool execute(const QSqlDatabase &db, const QString &statement, QString *error);

// 'text' with quotes doubled, for the few statements that cannot bind.
QString sqlTextLiteral(const QString &text);

} // namespace records::detail
