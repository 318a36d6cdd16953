/*
 * Reads and issues per-record certificate numbers kept in the certificates table.
 * certificateNumberOf looks up a record's existing number, and issueCertificateNumber calls it
 * inside a write transaction so that a record keeps its first number. Otherwise it takes the
 * highest sequence for the prefix plus one, inserts the row and commits. Every failure after BEGIN
 * goes through one rollback path and returns an empty string, with the reason in *error.
 */
#include "records/certificate_numbers.h"

#include "records/sql_util.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace records::detail {

QString certificateNumberOf(const QSqlDatabase &db, const QString &recordUuid, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT number FROM certificates WHERE record_uuid = ?"));
    q.addBindValue(recordUuid);
    if (!q.exec()) {
        if (error)
            *error = sqlError(q);
        return {};
    }
    // Cleared on success, so an empty result with an empty *error means the record simply has no
    // number yet, as opposed to a failed read.
    if (error)
        error->clear();
    return q.next() ? q.value(0).toString() : QString();
}

QString issueCertificateNumber(const QSqlDatabase &db, const QString &recordUuid, const QString &prefix, QString *error)
{
    QString problem;
    // Every failure after BEGIN IMMEDIATE rolls back before returning, so the write lock is not
    // left held on the connection. The rollback's own error is discarded, so the caller sees the
    // first cause.
    auto fail = [&](const QString &why) {
        QString ignored;
        execute(db, QStringLiteral("ROLLBACK"), &ignored);
        if (error)
            *error = why;
        return QString();
    };
    // The write lock first: the sequence read and the row written belong
    // to one transaction.
    if (!execute(db, QStringLiteral("BEGIN IMMEDIATE"), &problem)) {
        if (error)
            *error = problem;
        return {};
    }
    const QString given = certificateNumberOf(db, recordUuid, &problem);
    // certificateNumberOf clears problem on success, so a non-empty problem here can only be a
    // read failure.
    if (!problem.isEmpty())
        return fail(problem);
    // A number issued earlier is returned unchanged even when prefix differs now. The commit only
    // ends the read-only transaction.
    if (!given.isEmpty()) {
        if (!execute(db, QStringLiteral("COMMIT"), &problem))
            return fail(problem);
        if (error)
            error->clear();
        return given;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT coalesce(max(sequence), 0) FROM certificates WHERE prefix = ?"));
    q.addBindValue(prefix);
    if (!q.exec() || !q.next())
        return fail(sqlError(q));
    // Coalescing to 0 makes the first number for a prefix sequence 1. For example, prefix AB with
    // a highest sequence of 41 gives 42 and "AB-000042". Sequences past six digits are written in
    // full, not cut.
    const qint64 sequence = q.value(0).toLongLong() + 1;
    const QString number = QStringLiteral("%1-%2").arg(prefix).arg(sequence, 6, 10, QLatin1Char('0'));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO certificates (record_uuid, number, prefix, sequence, issued_ms) "
                                  "VALUES (?, ?, ?, ?, ?)"));
    insert.addBindValue(recordUuid);
    insert.addBindValue(number);
    insert.addBindValue(prefix);
    insert.addBindValue(sequence);
    insert.addBindValue(QDateTime::currentMSecsSinceEpoch());
    if (!insert.exec())
        return fail(sqlError(insert));
    if (!execute(db, QStringLiteral("COMMIT"), &problem))
        return fail(problem);
    if (error)
        error->clear();
    return number;
}

} // namespace records::detail
