#include "records/server_url.h"

#include <QRegularExpression>

namespace records {

namespace {

// Appended to every refusal message so the user sees the expected form.
const QString kShape = QStringLiteral("postgresql://user@host[:port]/database");

// error may be null; the empty return value alone then tells the caller that the URL was refused.
std::optional<ServerAddress> refuse(QString *error, const QString &why)
{
    if (error)
        *error = QStringLiteral("The database URL is not usable: %1. It must look like %2.").arg(why, kShape);
    return std::nullopt;
}

// Unreserved characters and percent escapes; the escapes must decode to
// text.
std::optional<QString> decodedPart(const QString &part)
{
    // Only unreserved characters or %XX escapes are allowed, and at least one character is
    // required. For example "line%20a" passes, while "line a" and an empty part fail.
    static const QRegularExpression allowed(QStringLiteral("^(?:[A-Za-z0-9._~-]|%[0-9A-Fa-f]{2})+$"));
    if (!allowed.match(part).hasMatch())
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(part.toLatin1());
    const QString text = QString::fromUtf8(bytes);
    // Re-encoding and comparing catches escapes that are not valid UTF-8. For example "%FF"
    // decodes to a lone byte that fromUtf8 turns into a replacement character, whose UTF-8 form
    // differs from that byte. "%00" decodes to NUL and is refused by the second test.
    if (text.toUtf8() != bytes || text.contains(QChar(0)))
        return std::nullopt;
    return text;
}

} // namespace

QString ServerAddress::display() const
{
    // A host containing ":" is an IPv6 address and is bracketed so that its colons are not read as
    // the port separator. For example host ::1 with port 5432 is shown as [::1]:5432. The port is
    // always shown, even when it is the default.
    const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, shownHost).arg(port).arg(database);
}

std::optional<ServerAddress> parseServerUrl(const QString &url, QString *error)
{
    const QString text = url.trimmed();
    if (text.isEmpty())
        return refuse(error, QStringLiteral("it is empty"));

    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    const QString scheme = schemeEnd < 0 ? QString() : text.left(schemeEnd).toLower();
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres"))
        return refuse(error, QStringLiteral("it does not begin with postgresql://"));
    const QString rest = text.mid(schemeEnd + 3);

    // The check covers the whole remainder, so a "?" or "#" anywhere is refused, even inside the
    // user or the database name.
    if (rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('#')))
        return refuse(error, QStringLiteral("it carries options after \"?\" or \"#\"; "
                                            "set connection options through libpq's environment "
                                            "(PGSSLMODE ...) instead"));

    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // A trailing "/" with nothing after it counts as naming no database.
    if (slash < 0 || slash == rest.size() - 1)
        return refuse(error, QStringLiteral("it names no database"));
    const QString authority = rest.left(slash);
    const QString path = rest.mid(slash + 1);

    // The last "@" splits the user from the host, so any earlier "@" stays in the user part and is
    // refused below with the hint to write %40.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return refuse(error, QStringLiteral("it names no user (user@host)"));
    const QString userInfo = authority.left(at);
    const QString hostPort = authority.mid(at + 1);

    // Any ":" in the user part is read as user:password and refused before decoding, so a password
    // is never put into the address.
    if (userInfo.contains(QLatin1Char(':'))) {
        if (error)
            *error = QStringLiteral("The database URL carries a password, which this program does not "
                                    "take from a URL or its settings. Remove it from the URL and give it "
                                    "to the database client in ~/.pgpass (or PGPASSWORD).");
        return std::nullopt;
    }
    if (userInfo.isEmpty())
        return refuse(error, QStringLiteral("it names no user (user@host)"));
    if (userInfo.contains(QLatin1Char('@')))
        return refuse(error, QStringLiteral("the user name holds \"@\"; write it as %40"));
    const std::optional<QString> user = decodedPart(userInfo);
    if (!user)
        return refuse(error, QStringLiteral("the user name \"%1\" holds characters a URL cannot carry "
                                            "unescaped")
                                 .arg(userInfo));

    ServerAddress address;
    address.user = *user;

    QString portText;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            return refuse(error, QStringLiteral("the IPv6 address has no closing \"]\""));
        static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
        const QString host = hostPort.mid(1, close - 1);
        if (!ipv6.match(host).hasMatch() || !host.contains(QLatin1Char(':')))
            return refuse(error, QStringLiteral("\"%1\" is not an IPv6 address").arg(host));
        address.host = host;
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return refuse(error, QStringLiteral("unexpected \"%1\" after the IPv6 address").arg(after));
            portText = after.mid(1);
            if (portText.isEmpty())
                return refuse(error, QStringLiteral("the port after \":\" is missing"));
        }
    } else {
        // Outside brackets the first ":" starts the port, so an unbracketed IPv6 address leaves a
        // fragment that fails the host-name pattern below.
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        const QString host = colon < 0 ? hostPort : hostPort.left(colon);
        if (colon >= 0) {
            portText = hostPort.mid(colon + 1);
            if (portText.isEmpty())
                return refuse(error, QStringLiteral("the port after \":\" is missing"));
        }
        if (host.isEmpty())
            return refuse(error, QStringLiteral("it names no host"));
        static const QRegularExpression hostName(QStringLiteral(
            "^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
        if (!hostName.match(host).hasMatch())
            return refuse(error, QStringLiteral("\"%1\" is not a host name or address").arg(host));
        address.host = host;
    }

    if (!portText.isEmpty()) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        // At most five digits reach toInt, so the value cannot overflow. For example "0" and
        // "70000" fall outside 1 to 65535 and are refused, while "5433" is taken. Without a port,
        // the default of 5432 remains.
        const int port = digits.match(portText).hasMatch() ? portText.toInt() : 0;
        if (port < 1 || port > 65535)
            return refuse(error, QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(portText));
        address.port = port;
    }

    // Only one path segment is accepted, and decodedPart would refuse a literal "/" anyway; this
    // check gives a clearer message.
    if (path.contains(QLatin1Char('/')))
        return refuse(error, QStringLiteral("the database name \"%1\" holds \"/\"").arg(path));
    const std::optional<QString> database = decodedPart(path);
    if (!database)
        return refuse(error, QStringLiteral("the database name \"%1\" holds characters a URL cannot carry "
                                            "unescaped")
                                 .arg(path));
    address.database = *database;

    // Cleared on success so that a caller reusing the string does not see an older message.
    if (error)
        error->clear();
    return address;
}

} // namespace records
