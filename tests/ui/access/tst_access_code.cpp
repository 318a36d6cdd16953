/*
 * Checks the access code twice over: directly through ui::AccessCode on settings files in
 * temporary directories, and through the built vm8kp program run as a child process. The direct
 * tests cover storing as Argon2id, refusing damaged records, rehashing the older salted SHA-256
 * record on its first correct use, the factory file's code, and the reasons a new code is refused.
 * The process tests use Program, which gives each run its own HOME and XDG directories and no
 * display. Each sets a known code through the API first and then feeds `--help` or
 * `--set-access-code` through standard input or a pseudo-terminal. They check the exit code, the
 * messages and the settings bytes afterwards.
 */
#include "ui/access/access_code.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The code a test sets through the API before it changes it.
const QString kOldCode = QStringLiteral("Old 1");

// A hash as an earlier version kept it: a salt and SHA-256(salt + code).
void storeLegacy(QSettings &settings, const QString &code)
{
    // A fixed salt makes the stored record the same on every run: kSaltKey holds the salt as hex,
    // and kHashKey holds the hex digest of the salt bytes followed by the code's UTF-8 bytes.
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    settings.setValue(QLatin1String(ui::AccessCode::kSaltKey), QString::fromLatin1(salt.toHex()));
    settings.setValue(
        QLatin1String(ui::AccessCode::kHashKey),
        QString::fromLatin1(QCryptographicHash::hash(salt + code.toUtf8(), QCryptographicHash::Sha256).toHex()));
}

QString programPath()
{
    // Only the test executable's own directory is searched, so a vm8kp found elsewhere on the PATH
    // is never run; the result is empty when the program is not built there, which initTestCase
    // turns into an early failure.
    return QStandardPaths::findExecutable(u"vm8kp"_s, {QCoreApplication::applicationDirPath()});
}

// The program run as an engineer would run it on a bench machine without a
// display, its settings in a directory of its own.
struct Program {
    // Removed with its contents when the Program goes, so each test starts with no settings and no
    // records of an earlier one.
    QTemporaryDir home;
    QProcess process;

    Program()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these variables the child has no display to open a window on, which
        // helpWithoutDisplay relies on to show that help and the code setting need no window.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        // HOME and the XDG directories point into the temporary directory, so the child's settings
        // and data land there and not in the user's own.
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        process.setProcessEnvironment(env);
    }

    // Assumes the program keeps its settings under XDG_CONFIG_HOME at vm8kp/vm8kp.conf; the tests
    // read and compare this file's bytes directly.
    QString settingsFile() const { return home.filePath(u"config/vm8kp/vm8kp.conf"_s); }
    // The bench's own code, set through the API.
    void setCode(const QString &code)
    {
        // The same INI file the child reads; the QSettings object writes it out when it goes out
        // of scope, so the code is on disk before run() starts the program.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        QVERIFY(ui::AccessCode::store(settings, code));
    }
    QByteArray settingsBytes() const
    {
        QFile f(settingsFile());
        // An absent file gives an empty array, so a before/after comparison also shows that no
        // file was created.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs the program to its end; false if it did not start or end.
    bool run(const QStringList &arguments, const QByteArray &input = {})
    {
        // The process is reused across runs (refusalKeepsTheCodeBefore runs it five times), and
        // each start takes the environment set in the constructor.
        process.start(programPath(), arguments);
        if (!process.waitForStarted())
            return false;
        process.write(input);
        // Closing the write channel gives the program end of input after `input`, which is how the
        // "no input" and "nothing" rows reach the program.
        process.closeWriteChannel();
        // A crash counts as failure here; the exit code itself is left to the caller, since 1 and
        // 2 are expected outcomes in several tests.
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    }
    QString out() { return QString::fromUtf8(process.readAllStandardOutput()); }
    QString err() { return QString::fromUtf8(process.readAllStandardError()); }
};

} // namespace

class TstAccessCode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void fromSettings();
    void legacyHashIsRehashedOnce();
    void factoryCodeComesFromItsFile();
    void refusalReason_data();
    void refusalReason();

    void helpWithoutDisplay_data();
    void helpWithoutDisplay();
    void setFromStandardInput_data();
    void setFromStandardInput();
    void refusalKeepsTheCodeBefore();
    void changeNeedsTheCurrentCode_data();
    void changeNeedsTheCurrentCode();
    void wrongUsage_data();
    void wrongUsage();
    void setOnTerminal_data();
    void setOnTerminal();
};

void TstAccessCode::initTestCase()
{
    // Fails the whole run at once, rather than in every process test with a less telling message.
    QVERIFY2(!programPath().isEmpty(), "vm8kp is not built beside the tests");
}

void TstAccessCode::fromSettings()
{
    QTemporaryDir tmp;
    QSettings settings(tmp.filePath(u"settings.ini"_s), QSettings::IniFormat);
    QVERIFY(ui::AccessCode::store(settings, u"Line 7"_s));
    QVERIFY(ui::AccessCode(settings).isAccessCode(u"Line 7"_s));
    QVERIFY(!ui::AccessCode(settings).isAccessCode(u"Line 8"_s));
    QVERIFY(!ui::AccessCode(settings).isAccessCode(u"line 7"_s));
    const QString hash = settings.value(QLatin1String(ui::AccessCode::kArgon2Key)).toString();
    // The prefix marks the Argon2id form, and the stored text must not contain the code in clear.
    QVERIFY2(hash.startsWith(u"$argon2id$"_s), qPrintable(hash));
    QVERIFY(!hash.contains(u"Line"_s));
    // A fresh salt each time: the same code never gives the same hash.
    QVERIFY(ui::AccessCode::store(settings, u"Line 7"_s));
    // Storing the same code again must give different text, which is what a fresh salt per store
    // produces.
    QVERIFY(settings.value(QLatin1String(ui::AccessCode::kArgon2Key)).toString() != hash);

    // A damaged setting locks rather than falling back to the factory code.
    settings.setValue(QLatin1String(ui::AccessCode::kArgon2Key), u"$argon2i$v=19$m=1,t=1,p=1$x$y"_s);
    // The record starts "$argon2i$", not "$argon2id$", so it is taken as malformed. QTest fails
    // the test if the expected warning is not logged, and the code must be refused.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"malformed"_s));
    QVERIFY(!ui::AccessCode(settings).isAccessCode(u"Line 7"_s));
    // With the Argon2 key gone the legacy keys are read instead; a digest that is not hex is also
    // malformed.
    settings.remove(QLatin1String(ui::AccessCode::kArgon2Key));
    storeLegacy(settings, u"Line 7"_s);
    settings.setValue(QLatin1String(ui::AccessCode::kHashKey), u"not hex"_s);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"malformed"_s));
    const ui::AccessCode damaged(settings);
    // A code is still reported as present, so a damaged legacy record does not leave the bench
    // without a code; the right code is refused all the same.
    QVERIFY(damaged.hasCode());
    QVERIFY(!damaged.isAccessCode(u"Line 7"_s));
}

// A code hashed by an earlier version still opens, once as it was: then it
// is kept as Argon2id and the old keys are gone.
void TstAccessCode::legacyHashIsRehashedOnce()
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(u"settings.ini"_s);
    {
        QSettings settings(file, QSettings::IniFormat);
        storeLegacy(settings, u"Legacy 9"_s);
    }
    {
        // The wrong code is checked in a scope of its own, so the file is read afresh by the check
        // that follows.
        const QSettings settings(file, QSettings::IniFormat);
        const ui::AccessCode code(settings);
        QVERIFY(!code.isAccessCode(u"Legacy 8"_s));
    }
    // A wrong code changes nothing.
    QVERIFY(!QSettings(file, QSettings::IniFormat).contains(QLatin1String(ui::AccessCode::kArgon2Key)));
    {
        // The settings object is const, yet after this correct code the file holds the Argon2id
        // record and no legacy keys, as the reads of `after` below confirm.
        const QSettings settings(file, QSettings::IniFormat);
        QVERIFY(ui::AccessCode(settings).isAccessCode(u"Legacy 9"_s));
    }
    const QSettings after(file, QSettings::IniFormat);
    QVERIFY(after.value(QLatin1String(ui::AccessCode::kArgon2Key)).toString().startsWith(u"$argon2id$"_s));
    QVERIFY(!after.contains(QLatin1String(ui::AccessCode::kSaltKey)));
    QVERIFY(!after.contains(QLatin1String(ui::AccessCode::kHashKey)));
    // The rewritten record still opens with the same code and refuses others, so nothing is lost
    // in the rewrite.
    QVERIFY(ui::AccessCode(after).isAccessCode(u"Legacy 9"_s));
    QVERIFY(!ui::AccessCode(after).isAccessCode(u"Legacy 8"_s));
}

// The factory's code is no part of the program: it comes from the settings
// file installed beside it. Which code that is, no test says.
void TstAccessCode::factoryCodeComesFromItsFile()
{
    // An empty path means the factory settings file was not found beside the tests.
    const QString factory = ui::AccessCode::factoryFile();
    QVERIFY2(!factory.isEmpty(), "factory.conf is not beside the tests");
    const QSettings factorySettings(factory, QSettings::IniFormat);
    // The factory file holds its code under the legacy hash key.
    QVERIFY(factorySettings.contains(QLatin1String(ui::AccessCode::kHashKey)));

    QTemporaryDir tmp;
    const QString file = tmp.filePath(u"settings.ini"_s);
    const QSettings empty(file, QSettings::IniFormat);
    const ui::AccessCode code(empty);
    QVERIFY(code.hasCode());
    QVERIFY(!code.isAccessCode(u"Line 7"_s));
    QVERIFY(!code.isAccessCode(QString()));
    // A code of the bench's own replaces it.
    QSettings settings(file, QSettings::IniFormat);
    // Once the bench stores its own code, it is the one checked.
    QVERIFY(ui::AccessCode::store(settings, u"Line 7"_s));
    QVERIFY(ui::AccessCode(settings).isAccessCode(u"Line 7"_s));
}

void TstAccessCode::refusalReason_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("reason"); // a word of the reason; empty: accepted
    QTest::newRow("letters") << u"Bench"_s << "";
    QTest::newRow("blank inside") << u"Line 7"_s << "";
    QTest::newRow("Chinese") << u"校准7号"_s << "";
    QTest::newRow("outside the basic plane") << u"A\U0001F511"_s << "";
    // kMaxLength characters are accepted and one more is refused with "longer", so the limit is
    // inclusive.
    QTest::newRow("longest") << QString(ui::AccessCode::kMaxLength, u'x') << "";
    QTest::newRow("empty") << u""_s << "empty";
    QTest::newRow("too long") << QString(ui::AccessCode::kMaxLength + 1, u'x') << "longer";
    QTest::newRow("leading blank") << u" VKR"_s << "blank";
    QTest::newRow("trailing blank") << u"VKR "_s << "blank";
    // U+3000 at either end counts as a blank, like the ASCII space in the two rows above.
    QTest::newRow("ideographic space around") << u"VKR\u3000"_s << "blank";
    // Control characters inside the code are named by their code point in lower-case hex, for
    // example a line end as U+000a.
    QTest::newRow("tab inside") << u"VK\tR"_s << "U+0009";
    QTest::newRow("line end inside") << u"VK\nR"_s << "U+000a";
    QTest::newRow("control character") << u"VK\u0001R"_s << "U+0001";
    // A high surrogate with no low surrogate after it is not valid text, and the reason says so.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u"x"_s << "valid text";
    QTest::newRow("a skin's name") << u"vista.she"_s << "skin";
}

void TstAccessCode::refusalReason()
{
    QFETCH(QString, code);
    QFETCH(QString, reason);
    // An empty reason means the code is acceptable; otherwise the reason only has to contain the
    // word given in the row.
    const QString why = ui::AccessCode::refusalReason(code);
    if (reason.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.contains(reason), qPrintable(why));
}

void TstAccessCode::helpWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{u"--help"_s};
    QTest::newRow("-h") << QStringList{u"-h"_s};
    // "-platform xcb" is an option meant for the window's application; help must still come out,
    // with exit code 0, even with no display to connect to.
    QTest::newRow("with an option of the window's application") << QStringList{u"-platform"_s, u"xcb"_s, u"-h"_s};
}

// Without a display the window's application cannot even be made; help must
// not need it.
void TstAccessCode::helpWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    Program program;
    QVERIFY(program.run(arguments));
    QCOMPARE(program.process.exitCode(), 0);
    const QString out = program.out();
    // Help goes to standard output, starts with the usage line and names each option the program
    // offers.
    QVERIFY2(out.startsWith(u"Usage: "_s), qPrintable(out));
    for (const QString &option :
         {u"--simulator"_s, u"--port <PATH>"_s, u"--demo"_s, u"--screenshot <FILE>"_s, u"--set-access-code"_s})
        QVERIFY2(out.contains(option), qPrintable(option));
    QVERIFY(out.contains(u"VM-8KP校准软件"_s));
    // Printing help must not create the settings file.
    QVERIFY(!QFile::exists(program.settingsFile()));
}

void TstAccessCode::setFromStandardInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("stored");  // empty: refused, nothing written
    QTest::addColumn<QString>("message"); // a word of what stderr says on refusal
    // clang-format off
    QTest::newRow("one line") << QByteArray("Line 7\n") << u"Line 7"_s << "";
    QTest::newRow("CR LF") << QByteArray("Line 7\r\n") << u"Line 7"_s << "";
    QTest::newRow("no line end") << QByteArray("Line 7") << u"Line 7"_s << "";
    // Only the line after the current code is taken, so "Second" is ignored and "First" is stored.
    QTest::newRow("only the first line") << QByteArray("First\nSecond\n") << u"First"_s << "";
    QTest::newRow("UTF-8") << QByteArray("校准7号\n") << u"校准7号"_s << "";
    // No line after the current code gives the "No access code" refusal.
    QTest::newRow("no input") << QByteArray() << "" << "No access code";
    QTest::newRow("empty line") << QByteArray("\n") << "" << "empty";
    QTest::newRow("trailing blank") << QByteArray("Line 7 \n") << "" << "blank";
    QTest::newRow("leading tab") << QByteArray("\tLine 7\n") << "" << "blank";
    QTest::newRow("control character") << QByteArray("Line\x07 7\n") << "" << "U+0007";
    QTest::newRow("not UTF-8") << QByteArray("Line \xFF\xFE\n") << "" << "not valid text";
    QTest::newRow("a skin's name") << QByteArray("aero.she\n") << "" << "skin";
    // 100000 characters are far past kMaxLength and are refused with "longer", like the API's own
    // check.
    QTest::newRow("far too long") << QByteArray(100000, 'x') + '\n' << "" << "longer";
    // clang-format on
}

void TstAccessCode::setFromStandardInput()
{
#ifdef Q_OS_WIN
    // QSKIP leaves the test here, so the rest needs the INI file that settingsFile points to.
    QSKIP("the settings live in the registry on Windows");
#endif
    QFETCH(QByteArray, input);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    Program program;
    program.setCode(kOldCode);
    const QByteArray before = program.settingsBytes();
    // The current code first, then the new one.
    QVERIFY(program.run({u"--set-access-code"_s}, kOldCode.toUtf8() + '\n' + input));
    const QString out = program.out();
    const QString err = program.err();

    if (stored.isEmpty()) {
        // A refusal exits with 1, gives the reason and "not changed" on stderr, prints nothing on
        // stdout, and leaves the settings file byte for byte as it was.
        QCOMPARE(program.process.exitCode(), 1);
        QVERIFY2(err.contains(message) && err.contains(u"not changed"_s), qPrintable(err));
        QVERIFY(out.isEmpty());
        QCOMPARE(program.settingsBytes(), before);
        return;
    }
    QCOMPARE(program.process.exitCode(), 0);
    // On success stdout names the settings file that was written.
    QVERIFY2(out.contains(program.settingsFile()), qPrintable(out));
    const QByteArray file = [&] {
        QFile f(program.settingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!file.isEmpty());
    // The code's UTF-8 bytes must not appear anywhere in the file, only its hash.
    QVERIFY(!file.contains(stored.toUtf8())); // a hash, never the code

#ifdef Q_OS_UNIX
    // 0x0077 covers the group and other permission bits, so the file must carry permissions for
    // its owner alone.
    QCOMPARE(QFile::permissions(program.settingsFile()) & 0x0077, QFile::Permissions());
#endif
    const QSettings settings(program.settingsFile(), QSettings::IniFormat);
    const ui::AccessCode code(settings);
    QVERIFY(code.isAccessCode(stored));
    QVERIFY(!code.isAccessCode(kOldCode));
    if (stored.toLower() != stored)
        QVERIFY(!code.isAccessCode(stored.toLower()));
    QVERIFY(!code.isAccessCode(stored + u' '));
    QVERIFY(!code.isAccessCode(stored.chopped(1)));
}

void TstAccessCode::refusalKeepsTheCodeBefore()
{
#ifdef Q_OS_WIN
    QSKIP("the settings live in the registry on Windows");
#endif
    Program program;
    program.setCode(kOldCode);
    // The code becomes "Bench 3" first, and the bytes after this change are what every refusal
    // below must keep.
    QVERIFY(program.run({u"--set-access-code"_s}, "Old 1\nBench 3\n"));
    QCOMPARE(program.process.exitCode(), 0);
    const QByteArray before = program.settingsBytes();

    for (const QByteArray &bad :
         {QByteArray("Bench 3\n\n"), QByteArray("Bench 3\n Bench 4\n"), QByteArray("Bench 3\n"), QByteArray()}) {
        QVERIFY(program.run({u"--set-access-code"_s}, bad));
        QCOMPARE(program.process.exitCode(), 1);
    }
    QCOMPARE(program.settingsBytes(), before);
    // The settings file is still the one written by the successful change, and it still opens with
    // "Bench 3".
    QVERIFY(ui::AccessCode(QSettings(program.settingsFile(), QSettings::IniFormat)).isAccessCode(u"Bench 3"_s));
}

void TstAccessCode::changeNeedsTheCurrentCode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("the current code") << QByteArray("Old 1\nBench 4\n") << 0 << "";
    QTest::newRow("a wrong current code") << QByteArray("Old 2\nBench 4\n") << 1 << "wrong";
    // With one line only, "Bench 4" is read as the current code and refused as wrong.
    QTest::newRow("the new code alone") << QByteArray("Bench 4\n") << 1 << "wrong";
    QTest::newRow("nothing") << QByteArray() << 1 << "No access code";
}

// Only who knows the code may change it; the change is recorded, never the code.
void TstAccessCode::changeNeedsTheCurrentCode()
{
#ifdef Q_OS_WIN
    QSKIP("the settings live in the registry on Windows");
#endif
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    Program program;
    program.setCode(kOldCode);
    const QByteArray before = program.settingsBytes();
    QVERIFY(program.run({u"--set-access-code"_s}, input));
    QCOMPARE(program.process.exitCode(), exitCode);
    const QSettings settings(program.settingsFile(), QSettings::IniFormat);
    if (exitCode != 0) {
        QVERIFY2(program.err().contains(message), qPrintable(program.err()));
        QCOMPARE(program.settingsBytes(), before);
        // A refused change leaves the old code working, not just the bytes equal.
        QVERIFY(ui::AccessCode(settings).isAccessCode(kOldCode));
        return;
    }
    QVERIFY(ui::AccessCode(settings).isAccessCode(u"Bench 4"_s));
    // The audit trail of the configuration has it, without a code.
    QFile records(program.home.filePath(u"data/vm8kp/vm8kp/records.sqlite"_s));
    QVERIFY2(records.open(QIODevice::ReadOnly), qPrintable(records.fileName()));
    const QByteArray bytes = records.readAll();
    QVERIFY(bytes.contains("meters/accessCode"));
    QVERIFY(!bytes.contains("Bench 4") && !bytes.contains("Old 1"));
}

void TstAccessCode::wrongUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The code must come only from input, never from the arguments, so these forms are usage
    // errors.
    QTest::newRow("code on the command line") << QStringList{u"--set-access-code"_s, u"Line7"_s};
    QTest::newRow("code as the option's value") << QStringList{u"--set-access-code=Line7"_s};
    QTest::newRow("with a window option") << QStringList{u"--set-access-code"_s, u"--simulator"_s};
    QTest::newRow("unknown option") << QStringList{u"--set-access-code"_s, u"--force"_s};
}

// Wrong usage ends with 2, reads nothing and writes nothing.
void TstAccessCode::wrongUsage()
{
    QFETCH(QStringList, arguments);
    Program program;
    QVERIFY(program.run(arguments, "Line 7\n"));
    QCOMPARE(program.process.exitCode(), 2);
    const QString err = program.err();
    QVERIFY(!err.isEmpty());
    // The stderr message must not repeat the code that was given on the command line.
    QVERIFY2(!err.contains(u"Line7"_s), qPrintable(err)); // the code is not repeated
    // No settings file means nothing was written, not even an empty one.
    QVERIFY(!QFile::exists(program.settingsFile()));
}

void TstAccessCode::setOnTerminal_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("typed the same twice") << QByteArray("Bench 5\n") << QByteArray("Bench 5\n") << 0;
    QTest::newRow("typed differently") << QByteArray("Bench 5\n") << QByteArray("Bench 6\n") << 1;
}

// On a terminal the code is asked for twice and what is typed is not shown.
void TstAccessCode::setOnTerminal()
{
#ifndef Q_OS_UNIX
    QSKIP("pseudo-terminals are a Unix matter");
#else
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(int, exitCode);

    // O_NOCTTY keeps the test process from taking the pseudo-terminal as its controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    // grantpt and unlockpt must succeed before the slave side named by ptsname can be opened.
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    const QByteArray terminal = ptsname(master);
    QVERIFY(!terminal.isEmpty());

    // Everything the program says on the terminal, read until `text` shows.
    QByteArray shown;
    // Polls in 100 ms steps up to 30 s; `shown` keeps growing across calls, so a later call also
    // sees text read earlier. It returns whether `text` has arrived.
    auto readUntil = [&](const QByteArray &text) {
        const QDeadlineTimer deadline(30000);
        while (!shown.contains(text) && !deadline.hasExpired()) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // On Linux a read on the master fails once no process has the slave open any more.
            if (n <= 0)
                break; // the program has ended and closed the terminal
            shown.append(buffer, n);
        }
        return shown.contains(text);
    };

    Program program;
    // Standard input and error on the terminal, as when typing at a shell.
    program.process.setChildProcessModifier([path = terminal.constData()] {
        const int fd = ::open(path, O_RDWR);
        if (fd >= 0) {
            ::dup2(fd, STDIN_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
    });
    // The code is set before the program starts, since "Old 1" is what the test types as the
    // current code.
    program.setCode(kOldCode);
    const QByteArray before = program.settingsBytes();
    program.process.start(programPath(), {u"--set-access-code"_s});
    QVERIFY(program.process.waitForStarted());

    QVERIFY2(readUntil("Current access code: "), shown.constData());
    // Each answer is written only after its prompt shows, so the program is already waiting for
    // that line.
    QVERIFY(::write(master, "Old 1\n", 6) == 6);
    QVERIFY2(readUntil("New access code: "), shown.constData());
    QVERIFY(::write(master, first.constData(), first.size()) == first.size());
    // The new code is asked for a second time; the row decides whether the two typings match.
    QVERIFY2(readUntil("Repeat the new access code: "), shown.constData());
    QVERIFY(::write(master, second.constData(), second.size()) == second.size());
    QVERIFY(program.process.waitForFinished(60000));
    // No end-of-transmission byte is expected to arrive; the call only drains what the program
    // printed before exit. It stops when the read fails or at the deadline.
    readUntil("\x04"); // whatever is left

    QCOMPARE(program.process.exitCode(), exitCode);
    // The terminal output includes whatever the terminal echoed, so neither the current code nor a
    // new one may appear in it.
    QVERIFY2(!shown.contains("Bench") && !shown.contains("Old 1"), shown.constData());
    if (exitCode == 0) {
        QVERIFY(ui::AccessCode(QSettings(program.settingsFile(), QSettings::IniFormat)).isAccessCode(u"Bench 5"_s));
    } else {
        // Two different typings are refused with a message about them differing, and the file is
        // left unchanged.
        QVERIFY2(shown.contains("differ"), shown.constData());
        QCOMPARE(program.settingsBytes(), before);
    }
#endif
}

QTEST_MAIN(TstAccessCode)
#include "tst_access_code.moc"
