#include "ui/skins/skins.h"
#include "ui/window/data_dirs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray sheetFrom(const QString &where)
{
    return "QLabel { color: #123456; } /* " + where.toUtf8() + " */";
}

} // namespace

// The program finds its skins beside itself in the build tree and under
// <prefix>/share/vm8kp when a package installed it, and keeps the skin
// choice where that layout wants it.
class TstDataDirs : public QObject {
    Q_OBJECT
private slots:
    void init() { qApp->setStyleSheet(QString()); }

    void layouts_data();
    void layouts();
    void installedIgnoresChoiceBesideProgram();
    void translationDirs();
    void buildTreeProgramUsesSkinsBesideIt();
};

void TstDataDirs::layouts_data()
{
    QTest::addColumn<bool>("skinsBeside");
    QTest::addColumn<bool>("skinsInstalled");
    QTest::addColumn<QString>("appliedFrom"); // "beside", "installed" or empty: none applied
    QTest::addColumn<bool>("choiceBeside");

    // Both present: the build tree's own skins win, and nothing changes
    // for it (its choice stays beside the program).
    QTest::newRow("build tree") << true << false << u"beside"_s << true;
    QTest::newRow("build tree inside a prefix") << true << true << u"beside"_s << true;
    // bin/ is writable here, as for root: still the user's folder.
    QTest::newRow("installed") << false << true << u"installed"_s << false;
    QTest::newRow("no skins anywhere") << false << false << QString() << true;
}

void TstDataDirs::layouts()
{
    QFETCH(bool, skinsBeside);
    QFETCH(bool, skinsInstalled);
    QFETCH(QString, appliedFrom);
    QFETCH(bool, choiceBeside);

    QTemporaryDir tmp;
    const QString bin = tmp.filePath(u"prefix/bin"_s);
    const QString installed = tmp.filePath(u"prefix/share/vm8kp/skins"_s);
    const QString config = tmp.filePath(u"config"_s);
    QVERIFY(QDir().mkpath(bin));
    for (const QString &name : ui::skins::entryNames()) {
        if (skinsBeside)
            writeBytes(QDir(bin).filePath(name), sheetFrom(u"beside"_s));
        if (skinsInstalled)
            writeBytes(QDir(installed).filePath(name), sheetFrom(u"installed"_s));
    }

    QCOMPARE(ui::data_dirs::runsInstalled(bin), !skinsBeside && skinsInstalled);
    // The translations come from where the skins come from.
    const QStringList translationDirs = appliedFrom == u"installed"_s
                                            ? QStringList{tmp.filePath(u"prefix/share/vm8kp/translations"_s)}
                                            : QStringList{QDir(bin).filePath(u"translations"_s), bin};
    QCOMPARE(ui::data_dirs::translationDirs(bin), translationDirs);
    ui::SkinStore store = ui::SkinStore::forProgram(bin, config);
    QCOMPARE(store.applySkin(u"vista.she"_s), !appliedFrom.isEmpty());
    QCOMPARE(qApp->styleSheet(), appliedFrom.isEmpty() ? QString() : QString::fromUtf8(sheetFrom(appliedFrom)));

    QCOMPARE(store.writeChoice(u"aero.she"_s),
             choiceBeside ? ui::SkinStore::WriteResult::ProgramDir : ui::SkinStore::WriteResult::ConfigDir);
    // Where an installed program keeps it is no news to the operator.
    QVERIFY(store.takeNotice().isEmpty());
    const QString beside = QDir(bin).filePath(u"pifu.csv"_s);
    const QString inConfig = QDir(config).filePath(u"pifu.csv"_s);
    QCOMPARE(QFile::exists(beside), choiceBeside);
    QCOMPARE(QFile::exists(inConfig), !choiceBeside);
    QCOMPARE(readBytes(choiceBeside ? beside : inConfig), QByteArray("\"aero.she\"\r\n"));
    QCOMPARE(ui::SkinStore::forProgram(bin, config).readChoice(), std::optional<QString>(u"aero.she"_s));
}

// A choice file left in an installed bin/ (by hand, or by an older version
// run as root) is not the user's: only the configuration folder counts.
void TstDataDirs::installedIgnoresChoiceBesideProgram()
{
    QTemporaryDir tmp;
    const QString bin = tmp.filePath(u"usr/bin"_s);
    const QString config = tmp.filePath(u"config"_s);
    QVERIFY(QDir().mkpath(bin));
    writeBytes(tmp.filePath(u"usr/share/vm8kp/skins/china.she"_s), sheetFrom(u"installed"_s));
    writeBytes(QDir(bin).filePath(u"pifu.csv"_s), "\"vista.she\"\r\n");

    QCOMPARE(ui::SkinStore::forProgram(bin, config).readChoice(), std::nullopt);
    writeBytes(QDir(config).filePath(u"pifu.csv"_s), "\"0020.she\"\r\n");
    QCOMPARE(ui::SkinStore::forProgram(bin, config).readChoice(), std::optional<QString>(u"0020.she"_s));
}

void TstDataDirs::translationDirs()
{
    QCOMPARE(ui::data_dirs::installedDir(u"/usr/bin/"_s, u"skins"_s), u"/usr/share/vm8kp/skins"_s);
    QCOMPARE(ui::data_dirs::installedDir(u"/opt/vm8kp/bin"_s, u"translations"_s),
             u"/opt/vm8kp/share/vm8kp/translations"_s);
    QVERIFY(ui::data_dirs::installedDir(QString(), u"skins"_s).isEmpty());
    QVERIFY(ui::data_dirs::translationDirs(QString()).isEmpty());
    // The tests run in the build tree, beside the skins.
    const QString programDir = QCoreApplication::applicationDirPath();
    QCOMPARE(ui::data_dirs::translationDirs(),
             QStringList({QDir(programDir).filePath(u"translations"_s), QDir::cleanPath(programDir)}));
}

// The tests and the program share the build folder, where the skins are
// copied beside them: the running program's store reads them there.
void TstDataDirs::buildTreeProgramUsesSkinsBesideIt()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    QVERIFY2(QFile::exists(QDir(programDir).filePath(u"aero.she"_s)), qPrintable(programDir));
    const ui::SkinStore store;
    QCOMPARE(store.programDir(), programDir);
    QCOMPARE(store.skinDir(), programDir);
}

QTEST_MAIN(TstDataDirs)
#include "tst_data_dirs.moc"
