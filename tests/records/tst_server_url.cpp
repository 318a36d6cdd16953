/*
 * Data-driven Qt tests for parseServerUrl, built from two tables of PostgreSQL URLs. One table
 * lists URLs the parser must accept, with the user, host, port and database it should return. The
 * other lists URLs it must refuse, each with a piece of text the refusal message must contain.
 * QtTest pairs each _data function with the slot of the same name and hands every row to that slot
 * through QFETCH. The accepting slot also checks that the error out-parameter is cleared on
 * success.
 */
#include "records/server_url.h"

#include <QtTest>

using namespace records;

class TestServerUrl : public QObject {
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
};

void TestServerUrl::accepted_data()
{
    // The column types and their order must match the values streamed into each newRow and the
    // QFETCH types in accepted(); a mismatch only shows up when the test runs.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");

    // clang-format off
    QTest::newRow("host name, default port") << "postgresql://calib@db.factory.example/records"
                                             << "calib" << "db.factory.example" << 5432 << "records";
    QTest::newRow("port") << "postgresql://calib@10.1.2.3:6543/records" << "calib" << "10.1.2.3" << 6543 << "records";
    // The scheme is matched without regard to case, and the short form is accepted; with no port
    // given, the result must be 5432.
    QTest::newRow("short scheme, any case") << "POSTGRES://calib@db/records" << "calib" << "db" << 5432 << "records";
    // The brackets around an IPv6 address are stripped from the host, so "[fe80::1]:5433" yields
    // host "fe80::1" and port 5433.
    QTest::newRow("IPv6 with port") << "postgresql://calib@[fe80::1]:5433/records" << "calib" << "fe80::1" << 5433
                                    << "records";
    QTest::newRow("IPv6 without port") << "postgresql://calib@[::1]/records" << "calib" << "::1" << 5432 << "records";
    // Escapes are decoded: %2D becomes "-", %40 becomes "@" and %20 becomes a blank, giving user
    // "line-3@plant" and database "cal records".
    QTest::newRow("percent-encoded user and database")
        << "postgresql://line%2D3%40plant@db/cal%20records" << "line-3@plant" << "db" << 5432 << "cal records";
    // Leading blanks and the trailing newline are trimmed before parsing.
    QTest::newRow("surrounding blanks") << "  postgresql://calib@db/records \n" << "calib" << "db" << 5432 << "records";
    QTest::newRow("highest port") << "postgresql://calib@db:65535/records" << "calib" << "db" << 65535 << "records";
    // clang-format on
}

void TestServerUrl::accepted()
{
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    // The error starts out non-empty, so comparing it with an empty string below proves the parser
    // clears it on success rather than leaving it untouched.
    QString error = QStringLiteral("stale");
    const std::optional<ServerAddress> address = parseServerUrl(url, &error);
    // QVERIFY2 ends the row before address is dereferenced and shows the parser's message as the
    // reason.
    QVERIFY2(address, qPrintable(error));
    QCOMPARE(error, QString());
    QCOMPARE(address->user, user);
    QCOMPARE(address->host, host);
    QCOMPARE(address->port, port);
    QCOMPARE(address->database, database);
}

void TestServerUrl::refused_data()
{
    QTest::addColumn<QString>("url");
    // The message column holds only a fragment that the error must contain, so the wording around
    // it can change without breaking rows.
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("empty") << "" << "empty";
    QTest::newRow("no scheme") << "calib@db/records" << "postgresql://";
    QTest::newRow("other scheme") << "mysql://calib@db/records" << "postgresql://";
    QTest::newRow("password") << "postgresql://calib:s3cret@db/records" << "~/.pgpass";
    QTest::newRow("empty password") << "postgresql://calib:@db/records" << "password";
    QTest::newRow("no user") << "postgresql://db/records" << "names no user";
    QTest::newRow("empty user") << "postgresql://@db/records" << "names no user";
    // A second "@" is refused, and the message points to %40 as the way to write "@" inside a user
    // name.
    QTest::newRow("two @") << "postgresql://a@b@db/records" << "%40";
    QTest::newRow("no host") << "postgresql://calib@/records" << "names no host";
    QTest::newRow("no database") << "postgresql://calib@db" << "names no database";
    QTest::newRow("empty database") << "postgresql://calib@db/" << "names no database";
    QTest::newRow("path in database") << "postgresql://calib@db/a/b" << "holds \"/\"";
    QTest::newRow("query options") << "postgresql://calib@db/records?sslmode=require" << "PGSSLMODE";
    QTest::newRow("fragment") << "postgresql://calib@db/records#x" << "options";
    QTest::newRow("port zero") << "postgresql://calib@db:0/records" << "1 to 65535";
    // 65536 is one past the highest port that accepted_data proves is still allowed.
    QTest::newRow("port too big") << "postgresql://calib@db:65536/records" << "1 to 65535";
    QTest::newRow("port not a number") << "postgresql://calib@db:54x/records" << "1 to 65535";
    QTest::newRow("port empty") << "postgresql://calib@db:/records" << "port after";
    QTest::newRow("several hosts") << "postgresql://calib@db1,db2/records" << "not a host name";
    QTest::newRow("blank in host") << "postgresql://calib@db one/records" << "not a host name";
    QTest::newRow("host ends with dot") << "postgresql://calib@db./records" << "not a host name";
    QTest::newRow("IPv6 unclosed") << "postgresql://calib@[::1/records" << "closing";
    QTest::newRow("IPv6 junk") << "postgresql://calib@[zz]/records" << "IPv6";
    QTest::newRow("blank in user") << "postgresql://ca lib@db/records" << "user name";
    QTest::newRow("broken escape") << "postgresql://calib@db/rec%zzords" << "database name";
    QTest::newRow("escape not UTF-8") << "postgresql://calib@db/rec%FFords" << "database name";
    // clang-format on
}

void TestServerUrl::refused()
{
    QFETCH(QString, url);
    QFETCH(QString, message);
    QString error;
    // A refusal is an empty optional; the error must then be filled in.
    QVERIFY(!parseServerUrl(url, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // The password is never repeated in a message someone may see or log.
    QVERIFY(!error.contains(QStringLiteral("s3cret")));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestServerUrl)

#include "tst_server_url.moc"
