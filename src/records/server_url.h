#pragma once

#include <QString>

#include <optional>

namespace records {

// Where the factory-wide PostgreSQL database is.
struct ServerAddress {
    QString user;
    QString host;
    int port = 5432;
    QString database;

    // postgresql://user@host:port/database, for messages.
    QString display() const;
};

// Reads "postgresql://user@host[:port]/database" (the scheme may also be
// "postgres"). Strict: a user, a host and a database are required; host
// names, IPv4 and bracketed IPv6 addresses are accepted; user and database
// may be percent-encoded. A password in the URL, query options and anything
// else is refused with a message saying why: the password comes from libpq's
// own means (~/.pgpass, PGPASSWORD), never from the program's settings.
std::optional<ServerAddress> parseServerUrl(const QString &url, QString *error);

} // namespace records
