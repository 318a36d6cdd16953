// The bench's users: names that may go into a record, Argon2id hashes,
// sign-in by role, and a history of changes that is never rewritten.

#include "records/record_store.h"
#include "records/users.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace records;

namespace {

// Opens the SQLite file through its own named connection rather than through Users, so the tests
// see exactly what was stored. It returns column 0 of the first row. When exec fails or no row
// comes back, it returns an invalid QVariant and, if error is given, fills it with the query's
// last error text; that is how a refused UPDATE or DELETE reports its message.
QVariant rawValue(const QString &path, const QString &sql, QString *error = nullptr)
{
    // One fixed connection name is used, so calls must not nest; each call removes the connection
    // before returning, which lets the next call add it again.
    const QString name = QStringLiteral("raw-users");
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            value = q.value(0);
        else if (error)
            *error = q.lastError().text();
        // The inner scope ends db and q before removeDatabase, because Qt warns and keeps a
        // connection that is still in use when it is removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

} // namespace

class TestUsers : public QObject {
    Q_OBJECT
private slots:
    // Lowers the hashing cost once for every test, so each add stays quick.
    // realCostHashStaysInteractive switches it off only briefly.
    void initTestCase() { Users::setMinimalCostForTests(true); }
    void init()
    {
        // init runs before every test function and every data row, so each row starts with an
        // empty store in a new directory; replacing the pointer deletes the old directory.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("records.sqlite"));
    }

    void names_data();
    void names();
    void passwordIsStoredAsArgon2idHashOnly();
    void signInByRole_data();
    void signInByRole();
    void wrongPasswordAndUnknownNameAreAlike();
    void disabledUserCannotSignIn();
    void changesAreKeptNotRewritten();
    void realCostHashStaysInteractive();
    void recordHeaderKeepsRoleAndAccount();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

// The rows cover the length limit (kMaxNameLength characters pass, one more fails), trimming of
// outer spaces, and rejection of C0 and C1 control characters, bidirectional marks, embeddings,
// isolates and the line separator.
void TestUsers::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << QStringLiteral("alice") << true;
    QTest::newRow("chinese") << QStringLiteral("张三") << true;
    QTest::newRow("spaces around are trimmed") << QStringLiteral("  alice  ") << true;
    QTest::newRow("inner space") << QStringLiteral("Li Ming") << true;
    QTest::newRow("64 characters") << QString(kMaxNameLength, QLatin1Char('a')) << true;
    QTest::newRow("65 characters") << QString(kMaxNameLength + 1, QLatin1Char('a')) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("only spaces") << QStringLiteral("   ") << false;
    QTest::newRow("newline forges a line") << QStringLiteral("alice\nbob") << false;
    QTest::newRow("tab") << QStringLiteral("alice\tbob") << false;
    QTest::newRow("escape") << QStringLiteral("alice\x1b[31m") << false;
    QTest::newRow("C1 next line") << QStringLiteral("alice") + QChar(0x85) + QStringLiteral("bob") << false;
    QTest::newRow("C1 CSI") << QStringLiteral("alice") + QChar(0x9b) << false;
    QTest::newRow("right-to-left override") << QStringLiteral("alice") + QChar(0x202e) + QStringLiteral("bob") << false;
    QTest::newRow("left-to-right embedding") << QChar(0x202a) + QStringLiteral("alice") << false;
    QTest::newRow("isolate") << QStringLiteral("al") + QChar(0x2066) + QStringLiteral("ice") << false;
    QTest::newRow("pop isolate") << QStringLiteral("alice") + QChar(0x2069) << false;
    QTest::newRow("right-to-left mark") << QStringLiteral("alice") + QChar(0x200f) << false;
    QTest::newRow("left-to-right mark") << QChar(0x200e) + QStringLiteral("alice") << false;
    QTest::newRow("line separator") << QStringLiteral("alice") + QChar(0x2028) + QStringLiteral("bob") << false;
}

// One validator for every name that enters: the users take what a record takes.
void TestUsers::names()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    // The free validator and Users::add must agree: an empty problem string means the name is
    // accepted.
    QCOMPARE(operatorNameProblem(name).isEmpty(), accepted);
    Users users(path_);
    QString error;
    // When the name is refused, add must return false, leave an error text and store nothing.
    QCOMPARE(users.add(name, Role::Operator, "pw", QStringLiteral("admin"), &error), accepted);
    QCOMPARE(error.isEmpty(), accepted);
    const auto all = users.list();
    // The listing itself has to succeed even when nothing was added.
    QVERIFY(all);
    QCOMPARE(all->size(), accepted ? 1 : 0);
    // The stored name is the trimmed one, for example "  alice  " is kept as "alice".
    if (accepted)
        QCOMPARE(all->first().name, name.trimmed());
}

void TestUsers::passwordIsStoredAsArgon2idHashOnly()
{
    const QByteArray password = "correct horse 7";
    {
        Users users(path_);
        QString error;
        QVERIFY2(users.add(QStringLiteral("alice"), Role::Reviewer, password, QStringLiteral("root"), &error),
                 qPrintable(error));
    }
    // Reads the hash from the change history, where it is stored as a PHC-format string that
    // begins with the algorithm name.
    const QString hash = rawValue(path_, QStringLiteral("SELECT password_hash FROM user_changes")).toString();
    QVERIFY2(hash.startsWith(QLatin1String("$argon2id$")), qPrintable(hash));
    QVERIFY(!hash.contains(QString::fromLatin1(password)));
    // Scanning the whole database file catches the plain password left in any table or column, not
    // only in password_hash.
    QFile file(path_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(password));
    // Two users with one password have different hashes (salted).
    Users users(path_);
    QString error;
    QVERIFY(users.add(QStringLiteral("bob"), Role::Operator, password, QStringLiteral("root"), &error));
    QVERIFY(users.find(QStringLiteral("alice"))->passwordHash != users.find(QStringLiteral("bob"))->passwordHash);
}

void TestUsers::signInByRole_data()
{
    QTest::addColumn<Role>("role");
    QTest::addColumn<Role>("needed");
    QTest::addColumn<bool>("allowed");
    // Roles are listed from lowest to highest. A user passes when their role is at or above the
    // needed one, for example a reviewer needing administrator is table[1][2], false.
    const QList<Role> roles{Role::Operator, Role::Reviewer, Role::Administrator};
    const bool table[3][3] = {
        // needed: operator, reviewer, administrator
        {true, false, false}, // operator
        {true, true, false},  // reviewer
        {true, true, true},   // administrator
    };
    // r selects the user's role and n selects the needed role, giving nine rows.
    for (int r = 0; r < 3; ++r) {
        for (int n = 0; n < 3; ++n) {
            QTest::addRow("%s needs %s", qPrintable(roleKey(roles[r])), qPrintable(roleKey(roles[n])))
                << roles[r] << roles[n] << table[r][n];
        }
    }
}

void TestUsers::signInByRole()
{
    QFETCH(Role, role);
    QFETCH(Role, needed);
    QFETCH(bool, allowed);
    Users users(path_);
    QString error;
    QVERIFY(users.add(QStringLiteral("u"), role, "pw", QStringLiteral("root"), &error));
    QString problem;
    const auto user = users.signIn(QStringLiteral("u"), "pw", needed, &problem);
    // signIn and verify must give the same answer, and a refusal always leaves a non-empty
    // problem.
    QCOMPARE(user.has_value(), allowed);
    QCOMPARE(problem.isEmpty(), allowed);
    QCOMPARE(users.verify(QStringLiteral("u"), "pw", needed), allowed);
    // The returned user carries the role it was added with, not the needed role: an administrator
    // signing in where an operator is needed is still an administrator.
    if (user)
        QCOMPARE(user->role, role);
}

void TestUsers::wrongPasswordAndUnknownNameAreAlike()
{
    Users users(path_);
    QString error;
    QVERIFY(users.add(QStringLiteral("alice"), Role::Administrator, "right", QStringLiteral("alice"), &error));
    QString wrongPassword, unknownName, emptyPassword;
    QVERIFY(!users.signIn(QStringLiteral("alice"), "wrong", Role::Operator, &wrongPassword));
    QVERIFY(!users.signIn(QStringLiteral("nobody"), "right", Role::Operator, &unknownName));
    QVERIFY(!users.signIn(QStringLiteral("alice"), QByteArray(), Role::Operator, &emptyPassword));
    // A wrong password, an unknown name and an empty password give one identical message, so the
    // message does not tell whether a name exists.
    QVERIFY(!wrongPassword.isEmpty());
    QCOMPARE(unknownName, wrongPassword);
    QCOMPARE(emptyPassword, wrongPassword);
    // A hash of another kind (or a tampered one) never matches.
    QVERIFY(!Users::passwordMatches(QStringLiteral("right"), "right"));
    QVERIFY(!Users::passwordMatches(QString(), QByteArray()));
    // Names at sign-in are trimmed just as at add, so " alice " finds alice.
    QVERIFY(users.signIn(QStringLiteral(" alice "), "right", Role::Administrator, &error));
}

void TestUsers::disabledUserCannotSignIn()
{
    Users users(path_);
    QString error;
    QVERIFY(users.add(QStringLiteral("alice"), Role::Operator, "pw", QStringLiteral("root"), &error));
    // Sign-in is required once an enabled user exists.
    QVERIFY(users.signInRequired());
    QVERIFY(users.disable(QStringLiteral("alice"), QStringLiteral("root"), &error));
    QString problem;
    QVERIFY(!users.signIn(QStringLiteral("alice"), "pw", Role::Operator, &problem));
    // Unlike the generic failure, the refusal for a disabled user names that user.
    QVERIFY(problem.contains(QStringLiteral("alice")));
    // Disabled, not gone: the name is not given to someone else, and a
    // bench whose only user is disabled works as one without users.
    QVERIFY(!users.add(QStringLiteral("alice"), Role::Operator, "other", QStringLiteral("root"), &error));
    QVERIFY(!users.setPassword(QStringLiteral("alice"), "new", QStringLiteral("root"), &error));
    QVERIFY(users.find(QStringLiteral("alice"))->disabled);
    QVERIFY(!users.signInRequired());
}

void TestUsers::changesAreKeptNotRewritten()
{
    {
        Users users(path_);
        QString error;
        QVERIFY(users.add(QStringLiteral("alice"), Role::Operator, "one", QStringLiteral("root"), &error));
        QVERIFY(users.setRole(QStringLiteral("alice"), Role::Reviewer, QStringLiteral("root"), &error));
        QVERIFY(users.setPassword(QStringLiteral("alice"), "two", QStringLiteral("alice"), &error));
        // The failed calls below (unknown bob, duplicate alice, empty password for carol) must add
        // no rows, which the count of three checks.
        QVERIFY(!users.setRole(QStringLiteral("bob"), Role::Reviewer, QStringLiteral("root"), &error));
        QVERIFY(!users.add(QStringLiteral("alice"), Role::Operator, "three", QStringLiteral("root"), &error));
        QVERIFY(!users.add(QStringLiteral("carol"), Role::Operator, QByteArray(), QStringLiteral("root"), &error));
        // verify uses the latest password and role; the old password fails even for the lowest
        // role.
        QVERIFY(users.verify(QStringLiteral("alice"), "two", Role::Reviewer));
        QVERIFY(!users.verify(QStringLiteral("alice"), "one", Role::Operator));
    }
    // Only the three successful changes are rows: an add, a role change and a password change,
    // each with who made it.
    QCOMPARE(rawValue(path_, QStringLiteral("SELECT count(*) FROM user_changes")).toInt(), 3);
    QCOMPARE(rawValue(path_, QStringLiteral("SELECT group_concat(change || ':' || by_name, ',') FROM user_changes"))
                 .toString(),
             QStringLiteral("added:root,role:root,password:alice"));
    // Each change also records the operating-system account it was made under.
    QVERIFY(!rawValue(path_, QStringLiteral("SELECT os_user FROM user_changes LIMIT 1")).toString().isEmpty());
    // Both statements must be refused by the database itself with an append-only message, and the
    // count afterwards stays at three.
    for (const char *sql : {"UPDATE user_changes SET role = 'administrator'", "DELETE FROM user_changes"}) {
        QString error;
        rawValue(path_, QString::fromLatin1(sql), &error);
        QVERIFY2(error.contains(QStringLiteral("append-only")), sql);
    }
    QCOMPARE(rawValue(path_, QStringLiteral("SELECT count(*) FROM user_changes")).toInt(), 3);
}

// The cost a bench really uses: Argon2id at libsodium's interactive
// limits, and a hash made so verifies.
void TestUsers::realCostHashStaysInteractive()
{
    // The cost switch is static state, so it is set back before any check below can end the test
    // early and leave later tests on the real cost.
    Users::setMinimalCostForTests(false);
    const QString hash = Users::hashPassword("pw");
    Users::setMinimalCostForTests(true);
    QVERIFY(hash.startsWith(QLatin1String("$argon2id$")));
    // In the PHC string m is the memory cost in KiB; 65536 KiB is 64 MiB, libsodium's interactive
    // memory limit.
    QVERIFY2(hash.contains(QLatin1String("m=65536")), qPrintable(hash));
    QVERIFY(Users::passwordMatches(hash, "pw"));
    // A one-letter case change must fail.
    QVERIFY(!Users::passwordMatches(hash, "pW"));
}

void TestUsers::recordHeaderKeepsRoleAndAccount()
{
    StoreConfig config;
    config.localPath = path_;
    // A RecordStore on the same file as the users, checking that the record header keeps the
    // operator's role.
    RecordStore store(config);
    RecordHeader header;
    header.boardId = QStringLiteral("100001");
    header.operatorName = QStringLiteral("alice");
    header.operatorRole = QStringLiteral("reviewer");
    const QString uuid = store.beginRecord(header);
    QVERIFY(!uuid.isEmpty());
    const auto record = store.record(uuid);
    QVERIFY(record);
    QCOMPARE(record->header.operatorRole, QStringLiteral("reviewer"));
    // The store fills osUser itself from osUserName(), though the header passed in left it unset.
    QCOMPARE(record->header.osUser, osUserName());
    QVERIFY(!record->header.osUser.isEmpty());
    // The role must also come back through the listing, not only through record().
    const Page page = store.list({}, 0, 10);
    QCOMPARE(page.rows.size(), 1);
    QCOMPARE(page.rows.first().header.operatorRole, QStringLiteral("reviewer"));
}

// A QCoreApplication main, with no GUI.
QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
