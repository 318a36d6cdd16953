/*
 * Loads the stored form of the access code once, when the object is built, and checks typed texts
 * against it. load takes the first source present, in this order: an Argon2id string, a salt and
 * SHA-256 pair, or, when neither key exists, the pair in the factory file; a key that is present
 * but unreadable leaves Kind::Locked. isAccessCode verifies through libsodium or through a
 * constant-time digest comparison. A digest match calls upgrade, which uses store to write an
 * Argon2id hash into the settings file remembered by load.
 */
#include "ui/access/access_code.h"

#include "ui/skins/skins.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>

#include <sodium.h>

namespace ui {

// Only warnings and worse are logged from this category unless logging rules enable lower levels.
Q_LOGGING_CATEGORY(lcAccessCode, "vm8kp.access", QtWarningMsg)

namespace {

bool isHex(const QString &text)
{
    // Accepts only whole pairs of hex digits, so "a1F" fails and "a1F0" passes.
    static const QRegularExpression re(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    return re.match(text).hasMatch();
}

bool sodiumReady()
{
    // sodium_init runs once, on the first call, and its result is cached, failure included; 1
    // (already initialised) counts as ready, like 0.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray legacyDigest(const QByteArray &salt, const QString &code)
{
    // The digest is SHA-256 over the salt bytes followed by the code's UTF-8 bytes: 32 bytes,
    // which is why loadLegacy demands 64 hex digits.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(salt);
    h.addData(code.toUtf8());
    return h.result();
}

QByteArray argon2Hash(const QString &code)
{
    // An empty result is how store learns that no hash could be made.
    if (!sodiumReady())
        return {};
    const QByteArray utf8 = code.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The function chooses its own random salt and writes it into the string with the costs, so
    // verification needs nothing else; out is NUL-terminated and copied up to that NUL.
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return QByteArray(out);
}

} // namespace

AccessCode::AccessCode()
{
    const QSettings settings;
    load(settings);
}

AccessCode::AccessCode(const QSettings &settings)
{
    load(settings);
}

QString AccessCode::factoryFile()
{
    const QString dir = QCoreApplication::applicationDirPath();
    // The candidates are tried in order, and the first regular file wins; cleanPath folds
    // "bin/../share" into "share".
    for (const QString &candidate :
         {dir + QStringLiteral("/factory.conf"), dir + QStringLiteral("/../share/vm8kp/factory.conf")}) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return {};
}

bool AccessCode::loadLegacy(const QSettings &settings)
{
    const QString saltHex = settings.value(QLatin1String(kSaltKey)).toString().trimmed();
    const QString hashHex = settings.value(QLatin1String(kHashKey)).toString().trimmed();
    // The salt may be any even length; the hash must be exactly 32 bytes. On false nothing is
    // changed, and load goes on to Kind::Locked.
    if (!isHex(saltHex) || !isHex(hashHex) || hashHex.size() != 64)
        return false;
    salt_ = QByteArray::fromHex(saltHex.toLatin1());
    hash_ = QByteArray::fromHex(hashHex.toLatin1());
    kind_ = Kind::Legacy;
    return true;
}

void AccessCode::load(const QSettings &settings)
{
    // Kept before any branch, so an upgrade writes into these settings even when the matching hash
    // came from factory.conf.
    settingsFile_ = settings.fileName();
    settingsFormat_ = settings.format();
    // The Argon2id key wins: if it is present, any salt and hash keys beside it are ignored.
    if (settings.contains(QLatin1String(kArgon2Key))) {
        argon2_ = settings.value(QLatin1String(kArgon2Key)).toString().trimmed().toLatin1();
        // A string without the argon2id prefix, or one too long for libsodium's fixed buffer,
        // falls through to Locked.
        if (argon2_.startsWith("$argon2id$") && argon2_.size() < crypto_pwhash_STRBYTES) {
            kind_ = Kind::Argon2;
            return;
        }
    } else if (settings.contains(QLatin1String(kSaltKey)) || settings.contains(QLatin1String(kHashKey))) {
        if (loadLegacy(settings))
            return;
    } else {
        // No code of the bench's own: the factory's, if it is installed.
        const QString factory = factoryFile();
        // No factory file: kind_ stays None, hasCode() is false, and no warning is logged.
        if (factory.isEmpty())
            return;
        // The factory file is read as INI on every platform.
        const QSettings factorySettings(factory, QSettings::IniFormat);
        if (loadLegacy(factorySettings))
            return;
    }
    // A damaged setting must not quietly reopen the factory code.
    qCWarning(lcAccessCode) << "access code setting is malformed; the meter frames stay locked";
    kind_ = Kind::Locked;
}

bool AccessCode::isAccessCode(const QString &text) const
{
    switch (kind_) {
    case Kind::None:
    case Kind::Locked:
        return false;
    case Kind::Argon2: {
        if (!sodiumReady())
            return false;
        const QByteArray utf8 = text.toUtf8();
        // A result of 0 means a match; the salt and costs come from argon2_ itself.
        return crypto_pwhash_str_verify(argon2_.constData(), utf8.constData(), quint64(utf8.size())) == 0;
    }
    case Kind::Legacy:
        break;
    }
    const QByteArray d = legacyDigest(salt_, text);
    // sodium_memcmp compares a fixed length, so texts of differing digest length are refused
    // first.
    if (d.size() != hash_.size())
        return false;
    // Compare every byte, so the time taken says nothing about the code.
    if (sodium_memcmp(d.constData(), hash_.constData(), size_t(d.size())) != 0)
        return false;
    // This object keeps Kind::Legacy, so each further match rehashes and writes again.
    upgrade(text);
    return true;
}

void AccessCode::upgrade(const QString &code) const
{
    if (settingsFile_.isEmpty())
        return;
    // A fresh QSettings on the remembered file, because the one given to load was const and may no
    // longer exist.
    QSettings settings(settingsFile_, settingsFormat_);
    // The write is only synced after store succeeded; a bad status is logged but the match still
    // counts.
    if (store(settings, code))
        settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(lcAccessCode) << "the access code could not be hashed again in" << settingsFile_;
}

QString AccessCode::refusalReason(const QString &code)
{
    // The checks run in order and the first failure's text is returned; for example, " abc" is
    // stopped by the blank check. The length is counted in UTF-16 units.
    if (code.isEmpty())
        return QStringLiteral("The access code is empty.");
    if (code.size() > kMaxLength)
        return QStringLiteral("The access code is longer than %1 characters.").arg(kMaxLength);
    if (code.front().isSpace() || code.back().isSpace()) {
        return QStringLiteral("The access code begins or ends with a blank; the code is compared "
                              "exactly, so the blank would have to be typed as well.");
    }
    // Lone surrogates are rejected here, before toUcs4 decodes the text.
    if (!QStringView(code).isValidUtf16())
        return QStringLiteral("The access code is not valid text.");
    for (const char32_t c : code.toUcs4()) {
        // Tabs, line ends and other control characters cannot be typed into
        // the skin list.
        if (!QChar::isPrint(c))
            return QStringLiteral("The access code holds a character that cannot be typed (U+%1).")
                .arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    // Runs last, after the text is known to be typable.
    if (skins::isEntry(code)) {
        return QStringLiteral("The access code is the name of a skin in the skin list; picking "
                              "that skin would unlock the meter frames.");
    }
    return {};
}

bool AccessCode::store(QSettings &settings, const QString &code)
{
    const QByteArray hash = argon2Hash(code);
    if (hash.isEmpty())
        return false;
    // The new hash is written and both salt keys are removed; the caller syncs, and on false
    // nothing has been touched.
    settings.setValue(QLatin1String(kArgon2Key), QString::fromLatin1(hash));
    settings.remove(QLatin1String(kSaltKey));
    settings.remove(QLatin1String(kHashKey));
    return true;
}

} // namespace ui
