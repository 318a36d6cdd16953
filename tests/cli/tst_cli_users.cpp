// vm8kp-cli's users: the first administrator, changes signed by an
// administrator, sign-in for board commands once a bench has users, the
// password file's mode, and records review with its refusals.

#include "support/cli_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = CliRun;

// A password file as a person would keep it: this account's, mode 0600.
QString passwordFile(const QString &dir, const QString &name, const QByteArray &password,
                     QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    // The file is truncated, holds the password and a newline, and only then has its mode set; if
    // it cannot be opened the result is an empty path, which callers check.
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(password + '\n');
    f.close();
    // The result is not checked; a mode that did not take would show up in the CLI's answer.
    QFile::setPermissions(path, mode);
    return path;
}

} // namespace

// Most tests start from an empty bench in a new home; the review rows share one bench, set up
// once, so the passwords of its staff are hashed only once.
class TestCliUsers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstAdministratorThenSignedChanges();
    void boardCommandsSignInOnceUsersExist();
    void passwordFileMustBePrivate_data();
    void passwordFileMustBePrivate();
    void reviewRolesAndSelfApproval_data();
    void reviewRolesAndSelfApproval();
    void reviewNeedsUsersAndMeaning();

private:
    // Every CLI call runs in current_, which init points at the fresh home and the review test
    // points at the shared one.
    Run runCli(const QStringList &args) { return runCliIn(current_, args); }
    // A bench with an administrator "root", an operator "alice" and a
    // reviewer "bob", each with their own password file.
    void addStaff();
    // Makes a simulated reading signed in as the given user and returns the ID of the record it
    // began, or an empty string if the run gave none.
    QString recordOf(const QString &user);

    // A fresh home for each test; the review table shares one bench with
    // its staff (hashing passwords takes its time by design).
    std::unique_ptr<QTemporaryDir> home_;
    // A member, so it is made with the test object and lives across all data rows, unlike home_.
    QTemporaryDir reviewHome_;
    // Set only after addStaff succeeds, so a failed row leaves it false and the next row tries
    // again.
    bool reviewStaffAdded_ = false;
    QString current_;
    // The files are written again in each new home_, but with the same passwords, so staff added
    // to the shared bench in an earlier row still sign in with them.
    QString rootPw_, alicePw_, bobPw_;
};

void TestCliUsers::init()
{
    // Fails instead of skipping when the CLI is missing.
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    current_ = home_->path();
    // Passwords are passed only by file, so each test gets one file for each account.
    rootPw_ = passwordFile(home_->path(), QStringLiteral("root.pw"), "root-secret");
    alicePw_ = passwordFile(home_->path(), QStringLiteral("alice.pw"), "alice-secret");
    bobPw_ = passwordFile(home_->path(), QStringLiteral("bob.pw"), "bob-secret");
}

// The order matters: root is added first, signed by no one, as a bench without users allows, and
// then signs for alice and bob.
void TestCliUsers::addStaff()
{
    Run r = runCli({"users", "add", "root", "--role", "administrator", "--new-password-file", rootPw_});
    // A failure returns only from addStaff; callers check QTest::currentTestFailed() themselves.
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = runCli({"users", "add", "alice", "--role", "operator", "--new-password-file", alicePw_, "--operator", "root",
                "--password-file", rootPw_});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = runCli({"users", "add", "bob", "--role", "reviewer", "--new-password-file", bobPw_, "--operator", "root",
                "--password-file", rootPw_});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

QString TestCliUsers::recordOf(const QString &user)
{
    // Any name other than alice or bob uses root's password file.
    const QString pw = user == QLatin1String("alice") ? alicePw_ : user == QLatin1String("bob") ? bobPw_ : rootPw_;
    // The reading itself goes to read.json in home_, while the record goes to the bench in
    // current_.
    const Run r = runCli({"--simulator", "--json", "--operator", user, "--password-file", pw, "read", "-o",
                          home_->filePath(QStringLiteral("read.json"))});
    if (r.exitCode != 0)
        qWarning("%s", qPrintable(r.err));
    // When the run failed the warning shows why, and the caller's isEmpty check turns a missing
    // record ID into a failure.
    return r.json().value(QStringLiteral("record")).toString();
}

void TestCliUsers::firstAdministratorThenSignedChanges()
{
    // Without an administrator only one may be added, by the account alone.
    Run r = runCli({"users", "add", "alice", "--role", "operator", "--new-password-file", alicePw_});
    // A first user who is not an administrator is refused, which leaves the bench without users
    // for addStaff.
    QCOMPARE(r.exitCode, 2);
    addStaff();
    // addStaff's own QVERIFY2 returns only from addStaff, so this stops the test too.
    if (QTest::currentTestFailed())
        return;

    const QStringList asRoot{"--operator", "root", "--password-file", rootPw_};
    const QStringList asAlice{"--operator", "alice", "--password-file", alicePw_};
    const QString carolPw = passwordFile(home_->path(), QStringLiteral("carol.pw"), "carol-secret");
    struct Case {
        const char *what;
        QStringList args;
        int exit;
    };
    // The cases run in order and build on each other: alice's password becomes the one in carolPw,
    // and carol is added then disabled, which the list check below expects.
    const QList<Case> cases{
        {"a second administrator without signing in",
         {"users", "add", "eve", "--role", "administrator", "--new-password-file", carolPw},
         2},
        {"an operator adds a user",
         QStringList{"users", "add", "carol", "--role", "operator", "--new-password-file", carolPw} + asAlice, 2},
        {"the administrator's wrong password",
         {"users", "add", "carol", "--role", "operator", "--new-password-file", carolPw, "--operator", "root",
          "--password-file", alicePw_},
         2},
        {"a name that is there", QStringList{"users", "add", "alice", "--role", "operator"} + asRoot, 2},
        {"a name with a control character",
         QStringList{"users", "add", "a\nb", "--role", "operator", "--new-password-file", carolPw} + asRoot, 2},
        {"an unknown role",
         QStringList{"users", "add", "carol", "--role", "boss", "--new-password-file", carolPw} + asRoot, 2},
        {"an operator disables someone", QStringList{"users", "disable", "bob"} + asAlice, 2},
        {"the last administrator is not disabled", QStringList{"users", "disable", "root"} + asRoot, 2},
        {"nor made an operator", QStringList{"users", "role", "root", "--role", "operator"} + asRoot, 2},
        {"a user changes their own password",
         QStringList{"users", "passwd", "alice", "--new-password-file", carolPw} + asAlice, 0},
        {"the administrator adds carol",
         QStringList{"users", "add", "carol", "--role", "operator", "--new-password-file", carolPw} + asRoot, 0},
        {"the administrator disables carol", QStringList{"users", "disable", "carol"} + asRoot, 0},
    };
    // QVERIFY2 leaves the test at the first case with the wrong exit code, naming the case, its
    // exit and its error text.
    for (const Case &c : cases) {
        r = runCli(c.args);
        QVERIFY2(r.exitCode == c.exit,
                 qPrintable(QStringLiteral("%1: exit %2, %3").arg(QLatin1String(c.what)).arg(r.exitCode).arg(r.err)));
    }
    // alice's old password is gone, the new one works.
    r = runCli({"--simulator", "--operator", "alice", "--password-file", alicePw_, "version"});
    // alice's first file no longer signs her in, since her password was changed to the one in
    // carolPw.
    QCOMPARE(r.exitCode, 2);
    r = runCli({"--simulator", "--operator", "alice", "--password-file", carolPw, "version"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    r = runCli({"--json", "users", "list"});
    QCOMPARE(r.exitCode, 0);
    QStringList listed;
    for (const QJsonValue &v : r.json().value(QStringLiteral("users")).toArray()) {
        const QJsonObject u = v.toObject();
        // Each user becomes name:role:disabled, with the disabled flag written as 0 or 1.
        listed << QStringLiteral("%1:%2:%3")
                      .arg(u.value(QStringLiteral("name")).toString(), u.value(QStringLiteral("role")).toString())
                      .arg(u.value(QStringLiteral("disabled")).toBool());
    }
    // The expected list is in name order, so the CLI must list users in that order.
    QCOMPARE(listed, (QStringList{"alice:operator:0", "bob:reviewer:0", "carol:operator:1", "root:administrator:0"}));
    // No password, nor its hash, is ever shown.
    QVERIFY(!r.out.contains(QStringLiteral("argon2")));
}

void TestCliUsers::boardCommandsSignInOnceUsersExist()
{
    // A bench without users works as before.
    Run r = runCli({"--simulator", "--operator", "anyone", "version"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    addStaff();
    if (QTest::currentTestFailed())
        return;
    // Counted after addStaff, so only records begun by the refused runs below could change the
    // count.
    const Run before = runCli({"--json", "records", "list"});
    const int records = int(before.json().value(QStringLiteral("records")).toArray().size());

    // Refused in turn: no user given, a user without a password file, alice with bob's password,
    // and an unknown name with a valid file.
    for (const QStringList &refused :
         {QStringList{"--simulator", "read"}, QStringList{"--simulator", "--operator", "alice", "read"},
          QStringList{"--simulator", "--operator", "alice", "--password-file", bobPw_, "read"},
          QStringList{"--simulator", "--operator", "nobody", "--password-file", alicePw_, "read"}}) {
        r = runCli(refused);
        QVERIFY2(r.exitCode == 2, qPrintable(refused.join(QLatin1Char(' ')) + QStringLiteral(": ") + r.err));
    }
    // Refused before anything was done: no record was begun.
    r = runCli({"--json", "records", "list"});
    QCOMPARE(r.json().value(QStringLiteral("records")).toArray().size(), records);

    // A signed-in read succeeds and its record keeps who ran it, with their role, the OS user and
    // the host.
    const QString uuid = recordOf(QStringLiteral("alice"));
    QVERIFY(!uuid.isEmpty());
    r = runCli({"--json", "records", "show", uuid});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject record = r.json();
    QCOMPARE(record.value(QStringLiteral("operator")).toString(), QStringLiteral("alice"));
    QCOMPARE(record.value(QStringLiteral("operatorRole")).toString(), QStringLiteral("operator"));
    QVERIFY(!record.value(QStringLiteral("osUser")).toString().isEmpty());
    QVERIFY(!record.value(QStringLiteral("hostName")).toString().isEmpty());
}

void TestCliUsers::passwordFileMustBePrivate_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0600") << 0600 << true;
    QTest::newRow("0400") << 0400 << true;
    QTest::newRow("0640 group reads") << 0640 << false;
    QTest::newRow("0604 others read") << 0604 << false;
    QTest::newRow("0620 group writes") << 0620 << false;
    QTest::newRow("0644") << 0644 << false;
}

void TestCliUsers::passwordFileMustBePrivate()
{
    QFETCH(int, mode);
    QFETCH(bool, accepted);
    // One administrator is enough to sign in.
    const Run added = runCli({"users", "add", "alice", "--role", "administrator", "--new-password-file", alicePw_});
    QVERIFY2(added.exitCode == 0, qPrintable(added.err));
    // Turns the octal mode into Qt flags; for example 0640 gives ReadOwner, WriteOwner and
    // ReadGroup.
    QFileDevice::Permissions permissions;
    const std::pair<int, QFileDevice::Permission> bits[] = {
        {0400, QFileDevice::ReadOwner},  {0200, QFileDevice::WriteOwner}, {0040, QFileDevice::ReadGroup},
        {0020, QFileDevice::WriteGroup}, {0004, QFileDevice::ReadOther},  {0002, QFileDevice::WriteOther}};
    for (const auto &[bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    // QFile's owner bits follow the user's; set both to be sure.
    if (mode & 0400)
        permissions |= QFileDevice::ReadUser;
    if (mode & 0200)
        permissions |= QFileDevice::WriteUser;
    // The same password alice was added with, so only the mode decides the answer.
    const QString file = passwordFile(home_->path(), QStringLiteral("mode.pw"), "alice-secret", permissions);
    QVERIFY(!file.isEmpty());
    const Run r = runCli({"--simulator", "--operator", "alice", "--password-file", file, "version"});
    QCOMPARE(r.exitCode, accepted ? 0 : 2);
    // A refused mode must name 0600 in the message, telling the user what to set.
    if (!accepted)
        QVERIFY2(r.err.contains(QStringLiteral("0600")), qPrintable(r.err));

    // Neither a link to a good file nor a folder will do.
    const QString link = home_->filePath(QStringLiteral("link.pw"));
    // The link points at alice's own file, which is mode 0600, so the refusal must come from its
    // being a link; the home folder is refused as not being a file.
    QVERIFY(QFile::link(alicePw_, link));
    QCOMPARE(runCli({"--simulator", "--operator", "alice", "--password-file", link, "version"}).exitCode, 2);
    QCOMPARE(runCli({"--simulator", "--operator", "alice", "--password-file", home_->path(), "version"}).exitCode, 2);
}

void TestCliUsers::reviewRolesAndSelfApproval_data()
{
    QTest::addColumn<QString>("reviewer");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<bool>("allowSelfApproval");
    QTest::addColumn<int>("exit");
    QTest::addColumn<bool>("selfApproval");
    // The record is alice's (an operator) or bob's (a reviewer).
    QTest::newRow("reviewer reviews") << "bob"
                                      << "reviewed" << false << 0 << false;
    QTest::newRow("reviewer approves") << "bob"
                                       << "approved" << false << 0 << false;
    QTest::newRow("administrator approves") << "root"
                                            << "approved" << false << 0 << false;
    QTest::newRow("operator may not review") << "alice"
                                             << "reviewed" << false << 2 << false;
    QTest::newRow("operator may not approve") << "alice"
                                              << "approved" << true << 2 << false;
    QTest::newRow("performer may not approve") << "bob*"
                                               << "approved" << false << 2 << false;
    QTest::newRow("performer may review") << "bob*"
                                          << "reviewed" << false << 0 << false;
    QTest::newRow("one-person bench approves, said so") << "bob*"
                                                        << "approved" << true << 0 << true;
}

void TestCliUsers::reviewRolesAndSelfApproval()
{
    QFETCH(QString, reviewer);
    QFETCH(QString, meaning);
    QFETCH(bool, allowSelfApproval);
    QFETCH(int, exit);
    QFETCH(bool, selfApproval);
    // Set in every row, because init points current_ back at the new home_ before each row.
    current_ = reviewHome_.path();
    if (!reviewStaffAdded_) {
        addStaff();
        if (QTest::currentTestFailed())
            return;
        reviewStaffAdded_ = true;
    }
    // "bob*": the reviewer performed the calibration himself.
    const bool performer = reviewer.endsWith(QLatin1Char('*'));
    reviewer.remove(QLatin1Char('*'));
    // Each row makes a new record, so reviews from earlier rows on the shared bench cannot be
    // counted here.
    const QString uuid = recordOf(performer ? reviewer : QStringLiteral("alice"));
    QVERIFY(!uuid.isEmpty());
    {
        QSettings settings(QDir(current_).filePath(QStringLiteral("config/vm8kp/vm8kp.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("records/allowSelfApproval"), allowSelfApproval);
    }
    const QString pw = reviewer == QLatin1String("alice") ? alicePw_
                       : reviewer == QLatin1String("bob") ? bobPw_
                                                          : rootPw_;
    Run r = runCli({"records", "review", uuid, "--meaning", meaning, "--operator", reviewer, "--password-file", pw});
    QVERIFY2(r.exitCode == exit, qPrintable(r.err));

    r = runCli({"--json", "records", "show", uuid});
    QList<QJsonObject> reviews;
    for (const QJsonValue &e : r.json().value(QStringLiteral("events")).toArray()) {
        if (e.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("review"))
            reviews << e.toObject().value(QStringLiteral("data")).toObject();
    }
    // A refused review must leave no review event, and an accepted one exactly one.
    QCOMPARE(reviews.size(), exit == 0 ? 1 : 0);
    if (exit != 0)
        return;
    const QJsonObject &d = reviews.first();
    QCOMPARE(d.value(QStringLiteral("meaning")).toString(), meaning);
    QCOMPARE(d.value(QStringLiteral("printedName")).toString(), reviewer);
    // alice never passes a review, so only root and bob reach here; the role stored is the
    // signer's, not the record maker's.
    QCOMPARE(d.value(QStringLiteral("role")).toString(),
             reviewer == QLatin1String("root") ? QStringLiteral("administrator") : QStringLiteral("reviewer"));
    QCOMPARE(d.value(QStringLiteral("selfApproval")).toBool(), selfApproval);
    // The text view shows the signature above the events.
    r = runCli({"records", "show", uuid});
    // The meaning is padded to nine characters, so "approved" and bob give "approved  bob (".
    QVERIFY2(r.out.contains(QStringLiteral("%1 %2 (").arg(meaning, -9).arg(reviewer)), qPrintable(r.out));
}

// Checks that signing needs users and a known meaning, and that a record made before users existed
// is still bound by who made it.
void TestCliUsers::reviewNeedsUsersAndMeaning()
{
    // A record made before the bench had users.
    Run r = runCli(
        {"--simulator", "--json", "--operator", "bob", "read", "-o", home_->filePath(QStringLiteral("read.json"))});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QString uuid = r.json().value(QStringLiteral("record")).toString();
    // Nobody can sign on a bench without users.
    r = runCli({"records", "review", uuid, "--meaning", "reviewed", "--operator", "bob"});
    QCOMPARE(r.exitCode, 2);
    addStaff();
    if (QTest::currentTestFailed())
        return;
    const QStringList asBob{"--operator", "bob", "--password-file", bobPw_};
    // Refused for no --meaning, then for a meaning that is neither reviewed nor approved.
    QCOMPARE(runCli(QStringList{"records", "review", uuid} + asBob).exitCode, 2);
    QCOMPARE(runCli(QStringList{"records", "review", uuid, "--meaning", "signed"} + asBob).exitCode, 2);
    QCOMPARE(runCli(QStringList{"records", "review", "00000000-0000-0000-0000-000000000000", "--meaning", "reviewed"}
                    + asBob)
                 .exitCode,
             2);
    // --meaning goes only with review, so list refuses it.
    QCOMPARE(runCli({"records", "list", "--meaning", "reviewed"}).exitCode, 2);
    // An earlier record is reviewed like any other: bob made it before
    // users existed, so he may review but not approve it.
    QCOMPARE(runCli(QStringList{"records", "review", uuid, "--meaning", "reviewed"} + asBob).exitCode, 0);
    // This home has no allowSelfApproval setting, so bob, as the one who made the record, may not
    // approve it.
    QCOMPARE(runCli(QStringList{"records", "review", uuid, "--meaning", "approved"} + asBob).exitCode, 2);
}

// Runs the tests without a GUI application; the moc include is needed because Q_OBJECT is declared
// in this source file.
QTEST_GUILESS_MAIN(TestCliUsers)
#include "tst_cli_users.moc"
