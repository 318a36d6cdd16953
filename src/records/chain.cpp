/*
 * Builds the canonical texts of record headers and events, links them with SHA-256, and signs or
 * verifies each hash with an Ed25519 key kept per bench in a file. headerChainText and
 * eventChainText give the bytes that chainHash folds onto the previous link's hash; BenchKey::sign
 * signs that hash, and verifySignature checks it against a stored public key. loadOrCreate either
 * validates an existing 64-byte secret key or generates one and writes it owner-only with
 * exclusive creation, so programs racing on one bench settle on a single key. The bench id is
 * derived from the public key.
 */
#include "records/chain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

#include <sodium.h>
#include <unistd.h>

namespace records::detail {

namespace {

// sodium_init runs once per process, in a function-local static that C++ initialises
// thread-safely. A failure is remembered, and every later call reports false.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The owner-only file mode (0600); kOwnerFolder below is the folder mode 0700.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner;

// The file holds the 64-byte libsodium secret key (seed and public key), nothing else.
constexpr qint64 kSecretBytes = crypto_sign_SECRETKEYBYTES;

} // namespace

QByteArray headerChainText(const QString &uuid, const RecordHeader &h, const QString &benchId)
{
    // The element order is the format other verifiers rebuild, so adding, dropping or reordering
    // an entry changes every header hash. A record that corrects none contributes JSON null, not
    // an empty string.
    const QJsonArray array{QStringLiteral("record"),
                           uuid,
                           h.boardId,
                           h.productType,
                           h.toolVersion,
                           h.programVersion,
                           h.hostName,
                           h.operatorName,
                           h.startedAt.toMSecsSinceEpoch(),
                           h.correctsRecord.isEmpty() ? QJsonValue() : QJsonValue(h.correctsRecord),
                           benchId};
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray eventChainText(int seq, const QString &kind, qint64 atMs, const QString &dataText)
{
    // Serialising a one-element array and stripping the brackets yields kind as a JSON string with
    // Qt's escaping, e.g. ["end"] becomes "end".
    QByteArray quotedKind = QJsonDocument(QJsonArray{kind}).toJson(QJsonDocument::Compact);
    quotedKind = quotedKind.mid(1, quotedKind.size() - 2); // ["kind"] -> "kind"
    QByteArray text;
    // The data text is appended verbatim rather than re-serialised, so the hashed bytes are
    // exactly the stored ones. For example, seq 3, kind end, atMs 1000 and data {"ok":true} give
    // [3,"end",1000,{"ok":true}].
    const QByteArray data = dataText.toUtf8();
    text.reserve(data.size() + quotedKind.size() + 40);
    text += '[';
    text += QByteArray::number(seq);
    text += ',';
    text += quotedKind;
    text += ',';
    text += QByteArray::number(atMs);
    text += ',';
    text += data;
    text += ']';
    return text;
}

QString dataText(const QJsonObject &data)
{
    // QJsonObject keeps its keys in sorted order, so equal objects always give the same compact
    // text, and therefore the same hash.
    return QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

QByteArray chainHash(const QByteArray &previous, const QByteArray &text)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // For an event, previous is the 32 raw bytes of the prior link's hash, not its hex form. For
    // the header it is empty, so the result is the plain SHA-256 of the text.
    hash.addData(previous);
    hash.addData(text);
    return hash.result();
}

bool verifySignature(const QByteArray &publicKey, const QByteArray &hash, const QByteArray &signature)
{
    // Keys and signatures of the wrong length are refused up front, because libsodium reads
    // fixed-size buffers through these pointers.
    if (!sodiumReady() || publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(hash.constData()), size_t(hash.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
           == 0;
}

QString benchIdOf(const QByteArray &publicKey)
{
    // Sixteen hex digits are the first 8 bytes of the digest.
    return QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex().left(16));
}

QString BenchKey::defaultPath()
{
    // Used when Qt reports no writable application data location.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.vm8kp");
    return folder + QStringLiteral("/key.ed25519");
}

std::optional<BenchKey> BenchKey::loadOrCreate(const QString &path, QString *error)
{
    if (!sodiumReady()) {
        *error = QStringLiteral("the signing library could not start");
        return std::nullopt;
    }
    BenchKey key;
    key.secretKey_.resize(crypto_sign_SECRETKEYBYTES);
    key.publicKey_.resize(crypto_sign_PUBLICKEYBYTES);
    auto *sk = reinterpret_cast<unsigned char *>(key.secretKey_.data());
    auto *pk = reinterpret_cast<unsigned char *>(key.publicKey_.data());

    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("the bench's key %1 cannot be read: %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
            return std::nullopt;
        }
        // Reading one byte past the key size lets a longer file be told apart from a 64-byte one.
        // Shorter and longer files are both refused and left untouched.
        const QByteArray bytes = file.read(kSecretBytes + 1);
        if (bytes.size() != kSecretBytes) {
            *error = QStringLiteral("the bench's key %1 is damaged (it is not a key); it is left as it is")
                         .arg(QDir::toNativeSeparators(path));
            return std::nullopt;
        }
        // The public key is the second half of the secret key; it must be
        // the one the seed makes.
        unsigned char seed[crypto_sign_SEEDBYTES];
        // The key pair is regenerated from the file's seed and compared in constant time with the
        // file. A match proves that the stored public half belongs to the seed, and it leaves pk
        // and sk filled for use.
        crypto_sign_ed25519_sk_to_seed(seed, reinterpret_cast<const unsigned char *>(bytes.constData()));
        crypto_sign_seed_keypair(pk, sk, seed);
        sodium_memzero(seed, sizeof seed);
        if (sodium_memcmp(sk, bytes.constData(), size_t(kSecretBytes)) != 0) {
            *error = QStringLiteral("the bench's key %1 is damaged (its halves do not match); it is left as it is")
                         .arg(QDir::toNativeSeparators(path));
            return std::nullopt;
        }
        // Tighten a key left readable by others.
        if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
            file.setPermissions(kOwnerOnly);
    } else {
        const QFileInfo info(path);
        QDir folder = info.absoluteDir();
        if (!folder.exists()) {
            // mkpath creates the folder and any missing parents. Only a folder made here is set to
            // 0700; an existing one keeps its mode.
            if (!folder.mkpath(QStringLiteral("."))) {
                *error = QStringLiteral("the folder %1 for the bench's key cannot be made")
                             .arg(QDir::toNativeSeparators(folder.path()));
                return std::nullopt;
            }
            QFile::setPermissions(folder.path(), kOwnerFolder);
        }
        // The pair is generated before the file is claimed. If another program creates the file
        // first, this pair is discarded.
        crypto_sign_keypair(pk, sk);
        // NewOnly: a key another program made meanwhile is never overwritten.
        QFile out(path);
        // NewOnly fails when the file already exists, so creation and claiming happen in one step.
        const bool opened = out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (!opened && QFile::exists(path)) {
            // Another program of the bench made it first: that is the key
            // (it writes its 64 bytes at once; give it a moment).
            QThread::msleep(100);
            // The second call reads the other program's key through the existing-file branch. If
            // the file is still incomplete after 100 ms, it is reported as damaged rather than
            // retried.
            return loadOrCreate(path, error);
        }
        // Permissions are narrowed before any key byte is written.
        if (opened)
            out.setPermissions(kOwnerOnly);
        // The fsync puts the key on disk before it signs anything, so a power cut cannot lose a
        // key whose signatures are already stored.
        if (!opened || out.write(key.secretKey_) != kSecretBytes || !out.flush() || ::fsync(out.handle()) != 0) {
            *error = QStringLiteral("the bench's key %1 cannot be written: %2")
                         .arg(QDir::toNativeSeparators(path), out.errorString());
            // A partly written file is removed, so the next call makes a fresh key instead of
            // rejecting a damaged one.
            if (opened) {
                out.close();
                out.remove();
            }
            return std::nullopt;
        }
        out.close();
    }
    key.id_ = benchIdOf(key.publicKey_);
    return key;
}

QByteArray BenchKey::sign(const QByteArray &hash) const
{
    // A detached Ed25519 signature is always crypto_sign_BYTES long. The null length pointer means
    // its size is not reported back.
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(hash.constData()), size_t(hash.size()),
                         reinterpret_cast<const unsigned char *>(secretKey_.constData()));
    return signature;
}

} // namespace records::detail
