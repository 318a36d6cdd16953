#pragma once

#include <QString>

class QSqlDatabase;

namespace records::detail {

// The certificate number of a record in the database's certificates table:
// the one it was given before (whatever the prefix now), else the next of
// prefix, "<prefix>-000001" and on, kept at once. The sequence is counted
// per prefix inside one write transaction, so two programs on one database
// never give out one number twice. Empty, and *error, when the database
// cannot give one.
QString issueCertificateNumber(const QSqlDatabase &db, const QString &recordUuid, const QString &prefix,
                               QString *error);

// The number a record was given; empty when it has none (or *error when
// the database could not be read).
QString certificateNumberOf(const QSqlDatabase &db, const QString &recordUuid, QString *error);

} // namespace records::detail
