#include "ui/access/access_code.h"

#include "ui/skins/skins.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>

namespace ui {

Q_LOGGING_CATEGORY(lcAccessCode, "vm8kp.access", QtWarningMsg)

namespace {

// The factory access code, as salt and SHA-256(salt + code).
constexpr char kFactorySaltHex[] = "3eb6eb30be1a67365e8a5939d2b2210f";
constexpr char kFactoryHashHex[] = "587610a3fe26e7399b524f0aa12b184b302d058c283cb6d871140ba6983072a2";

bool isHex(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    return re.match(text).hasMatch();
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

void AccessCode::load(const QSettings &settings)
{
    salt_ = QByteArray::fromHex(kFactorySaltHex);
    hash_ = QByteArray::fromHex(kFactoryHashHex);
    if (!settings.contains(QLatin1String(kSaltKey)) && !settings.contains(QLatin1String(kHashKey)))
        return;
    const QString saltHex = settings.value(QLatin1String(kSaltKey)).toString().trimmed();
    const QString hashHex = settings.value(QLatin1String(kHashKey)).toString().trimmed();
    if (!isHex(saltHex) || !isHex(hashHex) || hashHex.size() != 64) {
        // A damaged setting must not quietly reopen the factory code.
        qCWarning(lcAccessCode) << "access code setting is malformed; the meter frames stay locked";
        usable_ = false;
        return;
    }
    salt_ = QByteArray::fromHex(saltHex.toLatin1());
    hash_ = QByteArray::fromHex(hashHex.toLatin1());
}

QByteArray AccessCode::digest(const QByteArray &salt, const QString &code)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(salt);
    h.addData(code.toUtf8());
    return h.result();
}

bool AccessCode::isAccessCode(const QString &text) const
{
    if (!usable_)
        return false;
    const QByteArray d = digest(salt_, text);
    if (d.size() != hash_.size())
        return false;
    // Compare every byte, so the time taken says nothing about the code.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < d.size(); ++i)
        diff |= static_cast<unsigned char>(d[i] ^ hash_[i]);
    return diff == 0;
}

QString AccessCode::refusalReason(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("The access code is empty.");
    if (code.size() > kMaxLength)
        return QStringLiteral("The access code is longer than %1 characters.").arg(kMaxLength);
    if (code.front().isSpace() || code.back().isSpace()) {
        return QStringLiteral("The access code begins or ends with a blank; the code is compared "
                              "exactly, so the blank would have to be typed as well.");
    }
    if (!QStringView(code).isValidUtf16())
        return QStringLiteral("The access code is not valid text.");
    for (const char32_t c : code.toUcs4()) {
        // Tabs, line ends and other control characters cannot be typed into
        // the skin list.
        if (!QChar::isPrint(c))
            return QStringLiteral("The access code holds a character that cannot be typed (U+%1).")
                .arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    if (skins::isEntry(code)) {
        return QStringLiteral("The access code is the name of a skin in the skin list; picking "
                              "that skin would unlock the meter frames.");
    }
    return {};
}

void AccessCode::store(QSettings &settings, const QString &code)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray salt(reinterpret_cast<const char *>(words), sizeof words);
    settings.setValue(QLatin1String(kSaltKey), QString::fromLatin1(salt.toHex()));
    settings.setValue(QLatin1String(kHashKey), QString::fromLatin1(digest(salt, code).toHex()));
}

} // namespace ui
