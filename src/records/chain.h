#pragma once

#include "records/record_types.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Tamper evidence of the records: every record is a hash chain, and every
// link is signed with the bench's own Ed25519 key.
//
// The chain, so that another program can verify it:
//
//   hash(header) = SHA-256(canonical bytes of the header)
//   hash(event n) = SHA-256(hash of link n-1 (32 bytes) || canonical bytes of event n)
//
// where link 0 is the header and the canonical bytes are UTF-8 text:
//
// - of the header, the compact JSON array (no spaces, strings as JSON
//   escapes them)
//     ["record", uuid, board_id, product_type, tool_version, program_version,
//      host_name, operator_name, started_ms, corrects_uuid or null, bench_id]
//   with started_ms milliseconds since 1970-01-01T00:00Z as an integer;
// - of an event, the text
//     "[" seq "," kind as a JSON string "," at_ms "," data "]"
//   where seq and at_ms are decimal integers and data is the event's data
//   exactly as stored in the events table (compact JSON, keys sorted). The
//   result is itself a JSON array [seq, kind, at_ms, {data}].
//
// Hashes are stored as lowercase hex (chain_hash). Each row also carries the
// Ed25519 signature (crypto_sign_detached, lowercase hex) of the 32-byte hash
// it makes, by the bench named in bench_id, whose public key is in the
// benches table: the newest link of a record is always signed, and so is
// every shorter chain. The server keeps the canonical text it received
// (chain_text) so that PostgreSQL can recompute the hash on receipt.
//
// Records made before chaining have no hash; their rows stay as they are.
namespace records::detail {

inline constexpr int kHashBytes = 32;

QByteArray headerChainText(const QString &uuid, const RecordHeader &header, const QString &benchId);
QByteArray eventChainText(int seq, const QString &kind, qint64 atMs, const QString &dataText);
// The stored text of an event's data.
QString dataText(const QJsonObject &data);
// SHA-256 of previous || text; previous is empty for the header.
QByteArray chainHash(const QByteArray &previous, const QByteArray &text);

bool verifySignature(const QByteArray &publicKey, const QByteArray &hash, const QByteArray &signature);

// The bench's key pair. The private key lives in a file of its own (0600,
// in a 0700 folder), never in a database and never printed; the public key
// is stored with the records.
class BenchKey {
public:
    // The key in path, made there at first use; nullopt when it cannot be
    // read or made (error says why). A file that is not a key is not
    // replaced.
    static std::optional<BenchKey> loadOrCreate(const QString &path, QString *error);
    // key.ed25519 in the user's data folder of this application.
    static QString defaultPath();

    // The first 16 hex digits of the public key's SHA-256.
    QString id() const { return id_; }
    QByteArray publicKey() const { return publicKey_; }
    QByteArray sign(const QByteArray &hash) const;

private:
    QString id_;
    QByteArray publicKey_;
    QByteArray secretKey_;
};

QString benchIdOf(const QByteArray &publicKey);

} // namespace records::detail
