#include "ui/skins/skins.h"

#include "tool_link/port_catalog.h"
#include "ui/window/fonts.h"
#include "ui/window/frm_test.h"
#include "ui_meter_page.h"
#include "ui_transmitter_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The build puts a copy of every skin beside the programs, the tests too.
QString skinBesideTests(const QString &name)
{
    // Empty when the copy is missing, so callers can report the skin by name.
    const QString path = QCoreApplication::applicationDirPath() + u'/' + name;
    return QFileInfo::exists(path) ? path : QString();
}

// The bench's access code in these tests, set through the API.
QString benchCode()
{
    // The code is stored through AccessCode::store, and typed texts are compared against it.
    return QStringLiteral("Bench7");
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // "<missing>" lets the comparisons tell a missing file apart from an empty one; startup's
    // fileAfter column uses it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed open marks the test failed and returns from this helper only.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString codeSettingsFile(const QTemporaryDir &tmp)
{
    const QString file = tmp.filePath(u"settings.ini"_s);
    QSettings settings(file, QSettings::IniFormat);
    // The code is stored only if the settings file lacks it, so calling makeSelector again within
    // one Bench reuses what is already there.
    if (!settings.contains(QLatin1String(ui::AccessCode::kArgon2Key)))
        ui::AccessCode::store(settings, benchCode());
    return file;
}

} // namespace

// A program directory with stand-in skins (all but "qq2009.she", whose file
// is missing), a configuration directory, the skin list and its two frames.
struct Bench {
    QTemporaryDir tmp;
    // Members are initialised in declaration order, so tmp exists before these paths are built
    // from it.
    QString programDir = tmp.filePath(u"program"_s);
    QString configDir = tmp.filePath(u"config"_s);
    QWidget window;
    // The window owns the box and both frames. selector is declared last and so is destroyed
    // first, before the widgets it was given.
    QComboBox *box = new QComboBox(&window);
    QGroupBox *frame0 = new QGroupBox(&window);
    QGroupBox *frame1 = new QGroupBox(&window);
    std::unique_ptr<ui::SkinSelector> selector;

    Bench()
    {
        QDir().mkpath(programDir);
        // Every entry except "qq2009.she" gets a file, so that one is listed but cannot be
        // applied.
        for (const QString &name : ui::skins::entryNames()) {
            if (name != u"qq2009.she"_s)
                writeBytes(QDir(programDir).filePath(name), sheetOf(name).toUtf8());
        }
        // The frames start disabled; only the access code enables them.
        frame0->setEnabled(false);
        frame1->setEnabled(false);
    }
    // Each sheet carries its own name in a comment, so sheets with the same rules still compare as
    // different skins.
    static QString sheetOf(const QString &name) { return u"QLabel { color: #123456; } /* "_s + name + u" */"_s; }
    QString choiceFile() const { return QDir(programDir).filePath(u"pifu.csv"_s); }
    void makeSelector(const QString &program, const QString &config)
    {
        // Calling this again replaces the selector, which is how a restart is imitated.
        const QSettings settings(codeSettingsFile(tmp), QSettings::IniFormat);
        selector = std::make_unique<ui::SkinSelector>(box, frame0, frame1, ui::SkinStore(program, config),
                                                      ui::AccessCode(settings));
    }
    void makeSelector() { makeSelector(programDir, configDir); }
};

class TstSkins : public QObject {
    Q_OBJECT
private slots:
    void init() { qApp->setStyleSheet(QString()); }

    void parseChoice_data();
    void parseChoice();
    void choiceRecordIsByteExact();
    void startup_data();
    void startup();
    void operatorPickAppliesAndStores();
    void accessCode_data();
    void accessCode();
    void framesStayEnabledAndCodeIsNeverStored();
    void unwritableProgramDirFallsBack_data();
    void unwritableProgramDirFallsBack();
    void nowhereToWriteIsReportedOnce();
    void realSkins_data();
    void realSkins();
    void runtimeSkinGivesStartupFonts_data();
    void runtimeSkinGivesStartupFonts();
};

void TstSkins::parseChoice_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // empty: no choice
    // Only the first record counts. Quotes are removed and surrounding blanks dropped, and an
    // unquoted field ends at its first comma. For example, "  \"china.she\" ,x" gives china.she.
    QTest::newRow("quoted") << QByteArray("\"vista.she\"\r\n") << "vista.she";
    QTest::newRow("quoted, comma inside") << QByteArray("\"a,b.she\"\r\n") << "a,b.she";
    QTest::newRow("quoted after blanks, more fields") << QByteArray("  \"china.she\" ,x\r\n") << "china.she";
    QTest::newRow("unquoted with comma") << QByteArray("vista.she,xyz\r\n") << "vista.she";
    QTest::newRow("blanks dropped") << QByteArray(" \t aero.she  \r\n") << "aero.she";
    QTest::newRow("no line end") << QByteArray("0020.she") << "0020.she";
    // A bare LF also ends the first record.
    QTest::newRow("LF only, second record ignored") << QByteArray("qq2009.she\nvista.she\n") << "qq2009.she";
    // A leading UTF-8 byte order mark is skipped.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF\"aero.she\"\r\n") << "aero.she";
    // An unclosed quote runs to the line end.
    QTest::newRow("unclosed quote") << QByteArray("\"aero.she\r\n") << "aero.she";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("empty first line") << QByteArray("\r\nvista.she\r\n") << "";
    QTest::newRow("empty quotes") << QByteArray("\"\"\r\n") << "";
    // An empty first field means no choice, even when a name follows the comma.
    QTest::newRow("blanks only") << QByteArray("   ,vista.she") << "";
}

void TstSkins::parseChoice()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    // value_or turns "no choice" into an empty string, which matches the data rows.
    QCOMPARE(ui::skins::parseChoice(content).value_or(QString()), expected);
}

void TstSkins::choiceRecordIsByteExact()
{
    // The record is the quoted name followed by CRLF: 8 characters, 2 quotes and 2 line-end bytes
    // make 12.
    QCOMPARE(ui::skins::choiceRecord(u"aero.she"_s), QByteArray("\"aero.she\"\r\n"));
    QCOMPARE(ui::skins::choiceRecord(u"aero.she"_s).size(), 12);

    QTemporaryDir tmp;
    ui::SkinStore store(tmp.path(), tmp.filePath(u"config"_s));
    // With 100 bytes already there, anything left past byte 12 would mean the file was not
    // truncated.
    writeBytes(tmp.filePath(u"pifu.csv"_s), QByteArray(100, 'x')); // rewritten whole
    // ProgramDir means the write stayed in the program directory, so there is no fallback notice
    // to take.
    QCOMPARE(store.writeChoice(u"aero.she"_s), ui::SkinStore::WriteResult::ProgramDir);
    QCOMPARE(readBytes(tmp.filePath(u"pifu.csv"_s)), QByteArray("\"aero.she\"\r\n"));
    QCOMPARE(store.readChoice(), std::optional<QString>(u"aero.she"_s));
    QVERIFY(store.takeNotice().isEmpty());
}

void TstSkins::startup_data()
{
    QTest::addColumn<QByteArray>("file"); // "<none>": no file
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("applied");
    QTest::addColumn<QByteArray>("fileAfter");
    QTest::addColumn<bool>("unlocked");
    QTest::newRow("first start without file")
        << QByteArray("<none>") << "" << -1 << "" << QByteArray("<missing>") << false;
    QTest::newRow("empty file") << QByteArray("") << "" << -1 << "" << QByteArray("") << false;
    QTest::newRow("vista.she quoted") << QByteArray("\"vista.she\"\r\n") << "vista.she" << 1 << "vista.she"
                                      << QByteArray("\"vista.she\"\r\n") << false;
    QTest::newRow("unquoted with comma, rewritten")
        << QByteArray("aero.she,xyz\r\n") << "aero.she" << 4 << "aero.she" << QByteArray("\"aero.she\"\r\n") << false;
    QTest::newRow("name not in the list: shown only")
        << QByteArray("\"other.she\"\r\n") << "other.she" << -1 << "" << QByteArray("\"other.she\"\r\n") << false;
    QTest::newRow("skin file missing: stored all the same")
        << QByteArray("qq2009.she\r\n") << "qq2009.she" << 2 << "" << QByteArray("\"qq2009.she\"\r\n") << false;
    const QByteArray code = benchCode().toLatin1();
    // A file holding the access code is shown and unlocks both frames, but it is neither applied
    // as a skin nor rewritten.
    QTest::newRow("access code in the file: tested, not a skin") << code << benchCode() << -1 << "" << code << true;
}

void TstSkins::startup()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, applied);
    Bench b;
    if (file != "<none>")
        writeBytes(b.choiceFile(), file);
    b.makeSelector();
    // The spy exists before startup(), so any message it sends is counted; none is expected when
    // the program directory can be written.
    QSignalSpy messages(b.selector.get(), &ui::SkinSelector::statusMessage);

    b.selector->startup();

    QCOMPARE(b.box->count(), 5);
    QCOMPARE(b.box->itemText(0), u"china.she"_s);
    QCOMPARE(b.box->itemText(4), u"aero.she"_s);
    QTEST(b.box->currentText(), "text");
    QTEST(b.box->currentIndex(), "index");
    QCOMPARE(b.selector->appliedSkin(), applied);
    // The applied skin's sheet must be the application style sheet exactly, and no skin means an
    // empty sheet.
    QCOMPARE(qApp->styleSheet(), applied.isEmpty() ? QString() : Bench::sheetOf(applied));
    QTEST(readBytes(b.choiceFile()), "fileAfter");
    QTEST(b.frame0->isEnabled(), "unlocked");
    QTEST(b.frame1->isEnabled(), "unlocked");
    QCOMPARE(messages.count(), 0);
}

void TstSkins::operatorPickAppliesAndStores()
{
    Bench b;
    b.makeSelector();
    b.selector->startup();

    // The operator opens the list and chooses "0020.she".
    b.box->setCurrentIndex(3);
    // setCurrentIndex alone does not emit activated, which only user interaction does, so the test
    // emits it to stand in for the operator.
    emit b.box->activated(3);
    QCOMPARE(qApp->styleSheet(), Bench::sheetOf(u"0020.she"_s));
    QCOMPARE(readBytes(b.choiceFile()), QByteArray("\"0020.she\"\r\n"));

    // A skin whose file is missing leaves the last skin on, but is stored.
    b.box->setCurrentIndex(2);
    emit b.box->activated(2);
    // The sheet of 0020.she stays on because qq2009.she has no file, yet the choice file is
    // updated.
    QCOMPARE(qApp->styleSheet(), Bench::sheetOf(u"0020.she"_s));
    QCOMPARE(readBytes(b.choiceFile()), QByteArray("\"qq2009.she\"\r\n"));

    // The next start brings the choice back.
    qApp->setStyleSheet(QString());
    // The style sheet is cleared and the selector rebuilt, so the restored index comes only from
    // the file.
    b.makeSelector();
    b.selector->startup();
    QCOMPARE(b.box->currentIndex(), 2);
}

void TstSkins::accessCode_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("unlocks");
    QTest::newRow("exact") << benchCode() << true;
    // The comparison is exact: case, blanks and length all count.
    QTest::newRow("lower case") << benchCode().toLower() << false;
    QTest::newRow("trailing blank") << benchCode() + u' ' << false;
    QTest::newRow("leading blank") << u' ' + benchCode() << false;
    QTest::newRow("one letter short") << benchCode().chopped(1) << false;
    QTest::newRow("an entry") << u"vista.she"_s << false;
}

void TstSkins::accessCode()
{
    QFETCH(QString, typed);
    QFETCH(bool, unlocks);
    Bench b;
    b.makeSelector();
    b.selector->startup();
    // Only the edit text changes and no item is activated, so the frames react to the typed text
    // itself.
    b.box->setEditText(typed);
    QCOMPARE(b.box->currentText(), typed);
    QCOMPARE(b.frame0->isEnabled(), unlocks);
    QCOMPARE(b.frame1->isEnabled(), unlocks);
}

void TstSkins::framesStayEnabledAndCodeIsNeverStored()
{
    Bench b;
    writeBytes(b.choiceFile(), "\"china.she\"\r\n");
    b.makeSelector();
    b.selector->startup();

    b.box->clearEditText();
    QTest::keyClicks(b.box->lineEdit(), benchCode());
    QTest::keyClick(b.box->lineEdit(), Qt::Key_Return);
    QVERIFY(b.frame0->isEnabled() && b.frame1->isEnabled());
    // Return does not insert the typed code as an item, so the list keeps its five entries.
    QCOMPARE(b.box->count(), 5); // typed texts are not added to the list

    b.box->setEditText(u"other"_s);
    b.box->setCurrentIndex(1);
    emit b.box->activated(1);
    // Once unlocked, the frames stay enabled when other text is typed or an entry is picked.
    QVERIFY(b.frame0->isEnabled() && b.frame1->isEnabled());
    QCOMPARE(readBytes(b.choiceFile()), QByteArray("\"vista.she\"\r\n"));

    // The store refuses to write the code because it is not an entry, and the stored choice is
    // left as it was.
    QCOMPARE(b.selector->store().writeChoice(benchCode()), ui::SkinStore::WriteResult::NotAnEntry);
    QCOMPARE(readBytes(b.choiceFile()), QByteArray("\"vista.she\"\r\n"));
}

void TstSkins::unwritableProgramDirFallsBack_data()
{
    QTest::addColumn<bool>("readOnlyDir"); // else: the program path is not a directory
    QTest::newRow("read-only directory") << true;
    QTest::newRow("program path is a file") << false;
}

void TstSkins::unwritableProgramDirFallsBack()
{
    QFETCH(bool, readOnlyDir);
    // Permission bits do not stop root, so the read-only case cannot be tested under root.
    if (readOnlyDir && ::geteuid() == 0)
        QSKIP("root writes into read-only directories");
    Bench b;
    QString program = b.programDir;
    if (readOnlyDir) {
        // An older choice in the program directory loses to the user's one.
        writeBytes(b.choiceFile(), "\"vista.she\"\r\n");
        // With owner read and execute only, nothing can be created or replaced in the directory.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    } else {
        program = b.tmp.filePath(u"program-file"_s);
        writeBytes(program, "not a directory");
    }
    QDir().mkpath(b.configDir);
    // The user's choice is written unquoted, so its quoted rewrite below shows where the selector
    // writes.
    writeBytes(QDir(b.configDir).filePath(u"pifu.csv"_s), "aero.she\r\n");

    b.makeSelector(program, b.configDir);
    QSignalSpy messages(b.selector.get(), &ui::SkinSelector::statusMessage);
    b.selector->startup();
    // The user's aero.she wins over the vista.she in the program directory.
    QCOMPARE(b.box->currentText(), u"aero.she"_s);
    QCOMPARE(readBytes(QDir(b.configDir).filePath(u"pifu.csv"_s)), QByteArray("\"aero.she\"\r\n"));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), u"程序目录不可写，换肤选择保存在用户配置目录。"_s);

    b.box->setCurrentIndex(0);
    emit b.box->activated(0);
    QCOMPARE(readBytes(QDir(b.configDir).filePath(u"pifu.csv"_s)), QByteArray("\"china.she\"\r\n"));
    // The notice is sent once, even after a second write to the configuration directory.
    QCOMPARE(messages.count(), 1); // said once
    if (readOnlyDir) {
        QCOMPARE(readBytes(b.choiceFile()), QByteArray("\"vista.she\"\r\n"));
        // Write permission is restored so QTemporaryDir can delete the directory.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void TstSkins::nowhereToWriteIsReportedOnce()
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(u"plain-file"_s);
    writeBytes(file, "x");
    // Both places lie under a plain file, so neither can be written.
    ui::SkinStore store(file, file + u"/config"_s);
    // Each failed write is expected to log one warning, so two are expected.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"could not be saved"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"could not be saved"_s));
    QCOMPARE(store.writeChoice(u"aero.she"_s), ui::SkinStore::WriteResult::Failed);
    // The notice is handed out after the first failure only.
    QVERIFY(!store.takeNotice().isEmpty());
    QCOMPARE(store.writeChoice(u"aero.she"_s), ui::SkinStore::WriteResult::Failed);
    QVERIFY(store.takeNotice().isEmpty());
    QCOMPARE(store.readChoice(), std::nullopt);
}

void TstSkins::realSkins_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : ui::skins::entryNames())
        QTest::newRow(qPrintable(name)) << name;
}

// Each skin of our own restyles the window without touching what the window
// colours and sizes itself: the black/green boxes, the green state buttons
// and the fonts that the layout scaling sets.
void TstSkins::realSkins()
{
    QFETCH(QString, name);
    const QString path = skinBesideTests(name);
    QVERIFY2(!path.isEmpty(), qPrintable(name));
    const QString sheet = QString::fromUtf8(readBytes(path));
    // A sheet may contain no font rule and no font- property, or it could change sizes the window
    // sets itself; !important is refused as well.
    QVERIFY(!sheet.contains(QRegularExpression(u"\\bfont\\b|font-"_s)));
    QVERIFY(!sheet.contains(u"!important"_s));

    // Any warning that mentions a style sheet, in any case and with or without the space, fails
    // the test, which catches sheets Qt cannot parse.
    QTest::failOnWarning(QRegularExpression(u"(?i)style ?sheet"_s));
    QTemporaryDir tmp;
    QVERIFY(ui::SkinStore(QFileInfo(path).absolutePath(), tmp.path()).applySkin(name));
    QCOMPARE(qApp->styleSheet(), sheet);
    const QRegularExpression url(u"url\\(([^)]*)\\)"_s);
    // Each url() argument is taken as written and must be a path QFile::exists accepts.
    for (const QRegularExpressionMatch &m : url.globalMatch(sheet))
        QVERIFY2(QFile::exists(m.captured(1)), qPrintable(m.captured(1)));

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *parameter = new QLineEdit;
    // Widget-level sheets like the ones the window sets for itself; the skin applied to the whole
    // application must not override them.
    parameter->setStyleSheet(u"background-color: black; color: #80FF80;"_s);
    auto *state = new QPushButton;
    state->setStyleSheet(u"background-color: #00FF00; color: black;"_s);
    auto *label = new QLabel(u"校准"_s);
    QFont f = label->font();
    // The explicit 18 pt font stands in for the layout scaling.
    f.setPointSizeF(18);
    label->setFont(f);
    for (QWidget *w : {static_cast<QWidget *>(parameter), static_cast<QWidget *>(state), static_cast<QWidget *>(label),
                       static_cast<QWidget *>(new QPushButton(u"找端口"_s))})
        layout->addWidget(w);
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage p = parameter->grab().toImage();
    // The centre pixel of each grab must keep the widget's own background colour.
    QCOMPARE(QColor(p.pixel(p.width() / 2, p.height() / 2)), QColor(Qt::black));
    const QImage s = state->grab().toImage();
    QCOMPARE(QColor(s.pixel(s.width() / 2, s.height() / 2)), QColor(0x00, 0xFF, 0x00));
    QCOMPARE(label->font().pointSizeF(), 18.0);
    // fontInfo is the font actually resolved, so it shows that no skin rule shrank the label.
    QCOMPARE(label->fontInfo().pointSizeF() > 12, true);
}

// The font every control of a window asks for and the one it gets, by the
// control's place in the window (class, name and rank among its siblings),
// the drop-down lists of the combo boxes included.
using FontSizes = std::map<QString, QString>;

// Builds the path from the widget up to, but not including, root. Each step is
// class:objectName#rank, where rank is the index among the parent's direct widget children, so
// unnamed siblings stay distinct. root itself gives an empty string.
static QString placeOf(const QWidget *widget, const QWidget *root)
{
    QStringList parts;
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        const qsizetype rank = parent ? parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).indexOf(w) : 0;
        parts.prepend(u"%1:%2#%3"_s.arg(QLatin1String(w->metaObject()->className()), w->objectName()).arg(rank));
    }
    return parts.join(u'/');
}

static FontSizes fontSizes(const QWidget *root)
{
    FontSizes sizes;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        // Records the requested point size, the requested pixel size (-1 when the font is set in
        // points) and the pixel size actually drawn.
        sizes[placeOf(w, root)] = u"%1 pt / %2 px, drawn %3 px"_s.arg(w->font().pointSizeF())
                                      .arg(w->font().pixelSize())
                                      .arg(w->fontInfo().pixelSize());
    }
    return sizes;
}

static void compareFontSizes(const FontSizes &actual, const FontSizes &expected)
{
    // The counts are compared first, so a missing or extra control fails even when every expected
    // place matches.
    QCOMPARE(actual.size(), expected.size());
    for (const auto &[place, size] : expected) {
        const auto it = actual.find(place);
        QVERIFY2(it != actual.end(), qPrintable(place));
        QVERIFY2(it->second == size, qPrintable(place + u": "_s + it->second + u", expected "_s + size));
    }
}

// A program directory holding the five real skins and, if given, a choice.
struct SkinnedProgram {
    QTemporaryDir tmp;
    core::PortCatalog ports;

    SkinnedProgram()
    {
        ports.setIncludeSystemPorts(false);
        for (const QString &name : ui::skins::entryNames()) {
            const QString source = skinBesideTests(name);
            // Without the real skins the test cannot run at all, so the run stops here.
            if (source.isEmpty() || !QFile::copy(source, tmp.filePath(name)))
                qFatal("skin %s not found", qPrintable(name));
        }
    }
    std::unique_ptr<ui::frmTest> start(const QString &savedChoice)
    {
        // Any earlier choice is removed, so an empty savedChoice means a start with no file and no
        // skin.
        QFile::remove(tmp.filePath(u"pifu.csv"_s));
        if (!savedChoice.isEmpty()) {
            QFile file(tmp.filePath(u"pifu.csv"_s));
            // nullptr on failure lets the caller's QVERIFY(window) report it.
            if (!file.open(QIODevice::WriteOnly) || file.write(ui::skins::choiceRecord(savedChoice)) < 0)
                return nullptr;
        }
        ui::WindowServices services;
        services.ports = &ports;
        services.programDir = tmp.path();
        services.configDir = tmp.filePath(u"config"_s);
        auto window = std::make_unique<ui::frmTest>(services);
        // A do-nothing exit function, so whatever the window calls on exit has no effect here.
        window->setExitFunction([](int) {});
        // Clears any maximised or full-screen state so the later resize() calls set the size.
        window->setWindowState(Qt::WindowNoState);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }
};

void TstSkins::runtimeSkinGivesStartupFonts_data()
{
    realSkins_data();
}

// Skins change colours, never sizes: a window whose skin was picked while it
// ran has every control's font exactly as a window that restored the same
// skin at start-up, and as a window without a skin, before and after a
// resize. The window picking at run time starts with another skin, so the
// pick restyles controls a skin had styled before they were scaled.
void TstSkins::runtimeSkinGivesStartupFonts()
{
    QFETCH(QString, name);
    ui::installFontSubstitutions();
    // earlier is always a skin other than name: the last entry when name is the first, otherwise
    // the first.
    const QString earlier = name == ui::skins::entryNames().first() ? ui::skins::entryNames().last()
                                                                    : ui::skins::entryNames().first();
    const QSize large(1400, 820);
    const QSize small(1100, 640);
    SkinnedProgram program;

    // Resizing to small and then to large makes the large figures follow a real resize, not the
    // size the window started with.
    auto sizesAfterResizes = [&](ui::frmTest &window, FontSizes &atLarge, FontSizes &atSmall) {
        window.resize(small);
        window.resize(large);
        atLarge = fontSizes(&window);
        window.resize(small);
        atSmall = fontSizes(&window);
    };

    FontSizes plainLarge, plainSmall;
    {
        auto window = program.start(QString());
        QVERIFY(window);
        QVERIFY(window->skinSelector()->appliedSkin().isEmpty());
        sizesAfterResizes(*window, plainLarge, plainSmall);
        // The fonts do follow the window: the loop current display is
        // 42 points at the design height.
        const double factor = small.height() / double(window->windowLayout().designSize().height());
        QCOMPARE(window->transmitterUi().Text_AMP->font().pointSizeF(), 42 * factor);
    }

    FontSizes startupLarge, startupSmall;
    {
        auto window = program.start(name);
        QVERIFY(window);
        QCOMPARE(window->skinSelector()->appliedSkin(), name);
        sizesAfterResizes(*window, startupLarge, startupSmall);
    }
    // Clears the sheet left by the start-up window, so the third window starts with only the
    // earlier skin.
    qApp->setStyleSheet(QString());

    FontSizes runtimeLarge, runtimeSmall;
    {
        auto window = program.start(earlier);
        QVERIFY(window);
        QCOMPARE(window->skinSelector()->appliedSkin(), earlier);
        // Made large before the pick, so the pick restyles controls that were already scaled.
        window->resize(large);
        // The operator picks the skin from the list.
        QComboBox *list = window->meterUi().ComboBox_pifu;
        const int index = list->findText(name);
        list->setCurrentIndex(index);
        emit list->activated(index);
        QCOMPARE(window->skinSelector()->appliedSkin(), name);
        // The application sheet must be the copied skin file exactly.
        QCOMPARE(qApp->styleSheet(), QString::fromUtf8(readBytes(program.tmp.filePath(name))));
        runtimeLarge = fontSizes(window.get());
        window->resize(small);
        runtimeSmall = fontSizes(window.get());
    }

    // Run-time is compared with start-up at both sizes, then start-up with no skin at both sizes.
    for (const auto &[actual, expected] : {std::pair{&runtimeLarge, &startupLarge},
                                           {&runtimeSmall, &startupSmall},
                                           {&startupLarge, &plainLarge},
                                           {&startupSmall, &plainSmall}}) {
        compareFontSizes(*actual, *expected);
        // compareFontSizes stops only itself on a failure, so the loop checks and stops here.
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_MAIN(TstSkins)
#include "tst_skins.moc"
