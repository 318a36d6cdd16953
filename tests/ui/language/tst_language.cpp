/*
 * Checks the window's English translation: walks every text the main window and its own windows
 * show, looking for Chinese; measures whether English texts fit their controls at 1366x768;
 * switches languages at run time and compares texts before and after; and covers translations that
 * fail to load, a damaged saved setting, Qt's own button texts and texts pieced together from tr()
 * results. Each test builds its own AppFixture in app_, and cleanup points translations back at
 * the default directory, returns to Chinese and destroys the fixture, then the record store and
 * then its directory, so every test starts in Chinese. shownTexts and paintedTexts gather texts,
 * and chinese keeps those not yet translated.
 */
#include "support/app_fixture.h"

#include "board/parameter_table.h"
#include "model/tr.h"
#include "model/verification/verification.h"
#include "records/record_store.h"
#include "ui/engineering/simulator_panel.h"
#include "ui/language/language.h"
#include "ui/language/language_selector.h"
#include "ui/language/tr.h"
#include "ui/plot/error_plot.h"
#include "ui/records/history_button.h"
#include "ui/records/history_model.h"
#include "ui/records/history_window.h"
#include "ui/records/record_view.h"
#include "ui/records/write_all_preview.h"
#include "ui/window/fonts.h"
#include "ui/window/window_operator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Every text the window shows, as "where: text". Text boxes hold the
// operator's values and are left out unless asked for.
QStringList shownTexts(ui::frmTest &window, bool withHidden, bool withBoxes)
{
    // Entries read "objectName what: text"; add drops empty texts, so a blank control adds
    // nothing.
    QStringList out;
    const auto add = [&out](const QObject *w, const QString &what, const QString &text) {
        if (!text.isEmpty())
            out << QStringLiteral("%1 %2: %3").arg(w->objectName(), what, text);
    };
    // Tab 2 is the memory page; its widgets are skipped unless hidden ones are asked for.
    QWidget *rawPage = window.tabs()->widget(2);
    // A widget inside tab 0 or 1 counts when it is visible within its own tab page, so widgets of
    // the tab that is not current still count; any other widget must be visible relative to the
    // window.
    const auto shown = [&](QWidget *w) {
        if (withHidden)
            return true;
        if (rawPage->isAncestorOf(w))
            return false; // the memory page's tab is out of reach for good
        // Only tabs 0 and 1 are checked here; the raw page was handled just above.
        for (int i = 0; i < 2; ++i) {
            if (window.tabs()->widget(i)->isAncestorOf(w))
                return w->isVisibleTo(window.tabs()->widget(i));
        }
        return w->isVisibleTo(&window);
    };
    // The window title comes first, then the tab labels; a hidden tab's label is listed only with
    // withHidden.
    add(&window, QStringLiteral("title"), window.windowTitle());
    for (int i = 0; i < window.tabs()->count(); ++i) {
        if (withHidden || window.tabs()->isTabVisible(i))
            add(window.tabs(), QStringLiteral("tab %1").arg(i), window.tabs()->tabText(i));
    }
    // findChildren searches recursively, so nested widgets and the window's child windows are
    // walked too.
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!shown(w))
            continue;
        add(w, QStringLiteral("tooltip"), w->toolTip());
        // The window's own windows (status history, trace, verification).
        if (w->isWindow())
            add(w, QStringLiteral("title"), w->windowTitle());
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            add(w, QStringLiteral("placeholder"), edit->placeholderText());
        // Item views add every header and cell text, with rows capped at 50 per column so large
        // tables stay bounded.
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
            const QAbstractItemModel *m = view->model();
            for (int c = 0; c < m->columnCount(); ++c) {
                add(w, QStringLiteral("header %1").arg(c), m->headerData(c, Qt::Horizontal).toString());
                for (int r = 0; r < qMin(m->rowCount(), 50); ++r)
                    add(w, QStringLiteral("cell %1,%2").arg(r).arg(c), m->index(r, c).data().toString());
            }
        }
        // A widget adds at most one of label text, button text, group title or line-edit text,
        // checked in that order; a line edit's own value comes only with withBoxes.
        if (auto *label = qobject_cast<QLabel *>(w))
            add(w, QStringLiteral("text"), label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(w, QStringLiteral("text"), button->text());
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            add(w, QStringLiteral("title"), box->title());
        else if (auto *edit = qobject_cast<QLineEdit *>(w); edit && withBoxes)
            add(w, QStringLiteral("text"), edit->text());
        // Combo box items are always added, whatever the flags.
        if (auto *list = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < list->count(); ++i)
                add(w, QStringLiteral("item %1").arg(i), list->itemText(i));
        }
    }
    return out;
}

// The texts a widget paints (a plot draws its words instead of showing
// them in widgets of their own).
class PaintedTexts : public QPaintDevice {
public:
    // Filled by the engine as the painter draws text items; read after painting ends.
    QStringList texts;

    // paintEngine is const, so it hands out the mutable engine member.
    QPaintEngine *paintEngine() const override { return &engine_; }

protected:
    // Fixed metrics, 800 by 500 pixels at 96 dpi with a pixel ratio of 1, give the painter a
    // complete device to begin on without any real surface.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 800;
        case PdmHeight:
            return 500;
        case PdmWidthMM:
            return 211;
        case PdmHeightMM:
            return 132;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scale factor that goes with a pixel ratio of 1.
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        // Any metric not listed reports 0.
        return 0;
    }

private:
    // Draws nothing; only drawTextItem does any work, adding each text to the device's list
    // through a reference.
    class Engine : public QPaintEngine {
    public:
        // Claims every feature so that QPainter does not fall back to emulating operations, which
        // could turn text into paths that drawTextItem never sees.
        explicit Engine(QStringList &texts) : QPaintEngine(AllFeatures), texts_(texts) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts_ << item.text(); }
        Type type() const override { return User; }

    private:
        QStringList &texts_;
    };
    // texts is declared before engine_, so the reference binds to a list that already exists;
    // mutable because paintEngine() is const.
    mutable Engine engine_{texts};
};

// Renders the widget through the recording device and returns every text it drew; the widget's
// current size decides its layout, so callers size it first.
QStringList paintedTexts(QWidget *widget)
{
    PaintedTexts device;
    QPainter painter(&device);
    widget->render(&painter);
    // Painting is ended before the list is read, so every text is in it.
    painter.end();
    return device.texts;
}

// Keeps the texts that hasChinese flags; an empty result means everything was translated.
QStringList chinese(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts) {
        if (ui::language::hasChinese(t))
            out << t;
    }
    return out;
}

} // namespace

// The window in English: every text it shows translated and fitting its
// control, switching back and forth at run time, and a translation that
// cannot be loaded.
class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Font substitutions are installed once for the whole run.
        ui::installFontSubstitutions();
        // Standard paths point to test locations, so the user's real ones are left untouched.
        QStandardPaths::setTestModeEnabled(true);
    }
    void cleanup()
    {
        // The default directory is restored before switching to Chinese, so a temporary directory
        // left by a test cannot affect that switch.
        ui::language::setTranslationsDir(QString());
        ui::language::apply(QStringLiteral("zh"));
        // The fixture goes first, since its history launcher may hold the store pointer; then the
        // store, before the directory that holds its database.
        app_.reset();
        store_.reset();
        storeDir_.reset();
    }

    void englishWindowShowsNoChinese();
    void englishTextsFitAt1366x768();
    void switchingBackRestoresEveryChineseText();
    void historyWindowInEnglish();
    void writeAllPreviewInEnglish();
    void simulatorPanelFollowsTheLanguage();
    void translationThatCannotBeLoaded_data();
    void translationThatCannotBeLoaded();
    void damagedLanguageSettingIsPassedOver();
    void qtOwnTextsFollowTheLanguage();
    void piecedTextsInEnglish_data();
    void piecedTextsInEnglish();
    void windowTextsFollowTheLanguage();

private:
    // Connects, reads all, switches calibration mode on and back off, and
    // raises two messages: a code out of range and a board that does not
    // answer.
    void operate();
    // Looks up a button of the fixture's window by object name.
    QAbstractButton *button(const char *name) { return app_->find<QAbstractButton>(QLatin1String(name)); }

    // Created anew by each test and reset in cleanup.
    std::unique_ptr<AppFixture> app_;
    // Only historyWindowInEnglish creates this directory and the store inside it.
    std::unique_ptr<QTemporaryDir> storeDir_;
    std::unique_ptr<records::RecordStore> store_;
};

void TestLanguage::operate()
{
    // The connection is made through the window's own buttons, as an operator would.
    QVERIFY(app_->connectThroughButtons());
    button("Command_read_all")->click();
    // Two clicks: calibration mode on, then off again.
    button("Command_jz_en")->click();
    button("Command_jz_en")->click();
    // A value of 300 is out of range, so the next click raises the first message checked at the
    // end of the English walk.
    app_->find<QLineEdit>(QStringLiteral("Text_si"))->setText(QStringLiteral("300"));
    button("Command_yjcs_en")->click();
    // With a valid value, the hook makes the board leave OWIRA=0N=3 unanswered, which raises the
    // second message.
    app_->find<QLineEdit>(QStringLiteral("Text_si"))->setText(QStringLiteral("1"));
    app_->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.text == QLatin1String("OWIRA=0N=3"))
            return sim::HookAction::withFault(sim::Fault::NoReply);
        return std::nullopt;
    });
    button("Command_yjcs_en")->click();
    // An empty hook removes the fault, so later exchanges are answered again.
    app_->sim().setRequestHook({});
    // Exactly two messages: out of range, then no answer.
    QCOMPARE(app_->messages.size(), 2);
}

void TestLanguage::englishWindowShowsNoChinese()
{
    // apply returns an empty string on success and an error text otherwise.
    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    app_ = std::make_unique<AppFixture>();
    // Texts are gathered before and after operating, so that texts shown only after reading or
    // after errors are included.
    QStringList texts = shownTexts(app_->window(), false, false);
    operate();
    texts += shownTexts(app_->window(), false, false);
    // The status text is added on its own, as the walk does not include it.
    texts << QStringLiteral("status: ") + app_->window().windowOperator().statusText();
    for (const QString &message : app_->messages)
        texts << QStringLiteral("message: ") + message;
    // Each of tabs 0 and 1 is made current and walked again.
    for (int tab : {0, 1}) {
        app_->window().tabs()->setCurrentIndex(tab);
        texts += shownTexts(app_->window(), false, false);
    }
    // The status bar's own windows, opened after the switch: the status
    // history holds the texts and messages of the run above.
    for (const char *name : {"statusHistoryButton", "traceViewButton", "Command_verify"})
        button(name)->click();
    const QStringList windows = shownTexts(app_->window(), false, false);
    // A widget object name from each window must appear, proving the walk reached those windows.
    for (const char *walked : {"StatusHistory_list", "Trace_table", "Verification_start"})
        QVERIFY2(windows.filter(QLatin1String(walked)).size() > 0, walked);
    texts += windows;
    // The walks overlap, so duplicates are dropped before counting what is left.
    texts.removeDuplicates();
    // The walk saw the window, in English.
    for (const char *english : {"Find ports", "Read all", "Write all", "Screen 2:", "Auto", "Info"})
        QVERIFY2(texts.filter(QLatin1String(english)).size() > 0, english);
    const QStringList left = chinese(texts);
    if (!left.isEmpty())
        qWarning().noquote() << "Still in Chinese:\n" + left.join(QLatin1Char('\n'));
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 texts still in Chinese").arg(left.size())));
    // The first message is the one the out-of-range value raised.
    QVERIFY(app_->messages.first().contains(QLatin1String("out of range")));
}

void TestLanguage::englishTextsFitAt1366x768()
{
    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    app_ = std::make_unique<AppFixture>();
    ui::frmTest &w = app_->window();
    // A normal state, not maximised, lets the resize below take effect.
    w.setWindowState(Qt::WindowNoState);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(1366, 768);
    // Waits until the window system has applied the size.
    QTRY_COMPARE(w.size(), QSize(1366, 768));
    QStringList tooWide;
    for (int tab : {0, 1}) {
        w.tabs()->setCurrentIndex(tab);
        for (QWidget *widget : w.tabs()->widget(tab)->findChildren<QWidget *>()) {
            // isVisible is true only for widgets of the current tab, so each tab is measured while
            // current.
            if (!widget->isVisible())
                continue;
            QString text;
            // Room starts from the contents width and is reduced by what each kind of control
            // draws besides its text.
            int room = widget->contentsRect().width();
            bool wraps = false;
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                text = label->text();
                wraps = label->wordWrap();
                // A label loses its margin on both sides plus its indent; a negative indent counts
                // as none.
                room -= 2 * label->margin() + qMax(0, label->indent());
            } else if (auto *b = qobject_cast<QAbstractButton *>(widget)) {
                text = b->text();
                // A check box or radio button also draws its indicator.
                if (!qobject_cast<QPushButton *>(b))
                    room -= b->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
            }
            if (text.isEmpty())
                continue;
            const QFontMetrics fm(widget->font());
            if (wraps) {
                // A wrapping label is judged by height: the text is laid out at the available
                // width and may exceed the contents height by at most one descent.
                const QRect need = fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text);
                if (need.height() > widget->contentsRect().height() + fm.descent())
                    tooWide << QStringLiteral("%1 (%2 lines high, room %3): %4")
                                   .arg(widget->objectName())
                                   .arg(need.height())
                                   .arg(widget->contentsRect().height())
                                   .arg(text);
                continue;
            }
            // A single-line text must fit its advance width into the room.
            const int need = fm.horizontalAdvance(text);
            if (need > room)
                tooWide << QStringLiteral("%1 (%2 px, room %3): %4")
                               .arg(widget->objectName())
                               .arg(need)
                               .arg(room)
                               .arg(text);
        }
    }
    if (!tooWide.isEmpty())
        qWarning().noquote() << "Does not fit:\n" + tooWide.join(QLatin1Char('\n'));
    QVERIFY2(tooWide.isEmpty(), qPrintable(QStringLiteral("%1 texts do not fit").arg(tooWide.size())));
}

void TestLanguage::switchingBackRestoresEveryChineseText()
{
    // The fixture starts in Chinese, as cleanup left it.
    app_ = std::make_unique<AppFixture>();
    operate();
    // Open windows of the status bar switch with the window.
    for (const char *name : {"statusHistoryButton", "traceViewButton", "Command_verify"})
        button(name)->click();
    // Hidden texts and text boxes are included, so the comparison after switching back covers
    // everything.
    const QStringList before = shownTexts(app_->window(), true, true);
    const QString status = app_->window().windowOperator().statusText();
    QVERIFY(ui::language::hasChinese(status));

    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    QCOMPARE(ui::language::current(), QStringLiteral("en"));
    const QStringList english = shownTexts(app_->window(), true, true);
    QVERIFY(!ui::language::hasChinese(app_->window().windowOperator().statusText()));
    QVERIFY(!ui::language::hasChinese(app_->window().windowTitle()));
    // Some Chinese may remain among hidden or boxed texts, but fewer than a quarter of what was
    // there.
    QVERIFY(chinese(english).size() < chinese(before).size() / 4);
    QStringList ownWindows;
    // These prefixes select the texts of the status bar's own windows and its cause and stability
    // widgets, which must hold no Chinese at all.
    for (const char *prefix : {"StatusHistory", "Trace", "Verification", "StatusBar1_Cause", "stabilityLight"})
        ownWindows += english.filter(QRegularExpression(QStringLiteral("^%1").arg(QLatin1String(prefix))));
    QVERIFY(!ownWindows.isEmpty());
    QCOMPARE(chinese(ownWindows).join(QLatin1Char('\n')), QString());

    QCOMPARE(ui::language::apply(QStringLiteral("zh")), QString());
    // Exact equality, order included: switching back restores every text.
    QCOMPARE(shownTexts(app_->window(), true, true), before);
    QCOMPARE(app_->window().windowOperator().statusText(), status);
}

void TestLanguage::historyWindowInEnglish()
{
    // One record with a failed as-found verification of one point.
    storeDir_ = std::make_unique<QTemporaryDir>();
    records::StoreConfig config;
    config.localPath = storeDir_->filePath(QStringLiteral("records.sqlite"));
    // A retry interval of 600000 ms, ten minutes, longer than the test runs.
    config.retryIntervalMs = 600000;
    store_ = std::make_unique<records::RecordStore>(config);
    records::RecordHeader h;
    h.boardId = QStringLiteral("B-1");
    // A Chinese product type, which the history table must show as "Pressure".
    h.productType = QStringLiteral("压力类型");
    h.operatorName = QStringLiteral("Li");
    h.startedAt = QDateTime::currentDateTime();
    const QString uuid = store_->beginRecord(h);
    records::Event run;
    run.kind = QLatin1String(records::kind::Verification);
    run.at = h.startedAt;
    // The point at 50% measured 5.2 against 5, an error of 0.2 above the 0.1 value tolerance, and
    // is marked failed.
    const QJsonObject point = {{QStringLiteral("percent"), 50},
                               {QStringLiteral("nominal"), 5},
                               {QStringLiteral("reference"), 5},
                               {QStringLiteral("measuredValue"), 5.2},
                               {QStringLiteral("valueError"), 0.2},
                               {QStringLiteral("passed"), false},
                               {QStringLiteral("valueReadings"), QJsonArray{QStringLiteral("5.2")}}};
    // "as": "found" marks this as the as-found run, which fills the as-found table.
    run.data = {{QStringLiteral("as"), QStringLiteral("found")},
                {QStringLiteral("valueTolerance"), 0.1},
                {QStringLiteral("currentTolerance"), 0.2},
                {QStringLiteral("points"), QJsonArray{point}},
                {QStringLiteral("passed"), false},
                {QStringLiteral("completed"), true}};
    store_->append(uuid, run);

    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    app_ = std::make_unique<AppFixture>();
    auto *launcher = app_->window().findChild<ui::HistoryLauncher *>();
    QVERIFY(launcher);
    // The store is given to the launcher before the button opens the window.
    launcher->setStore(store_.get());
    button("historyButton")->click();
    ui::HistoryWindow *history = launcher->window();
    QVERIFY(history);
    // Selecting the first row loads that record into the record view.
    history->table()->selectRow(0);
    QVERIFY(history->recordView()->record().has_value());
    // The whole window with the history window and its record.
    const QStringList texts = shownTexts(app_->window(), false, false);
    for (const char *english :
         {"historyWindow title: Records", "historyTable header 0: Started", "historyTable cell 0,2: Pressure",
          "historyTable cell 0,4: Fail", "verdictFilter item 0: All"})
        QVERIFY2(texts.contains(QLatin1String(english)), english);
    // The as-found table's verdict for the failed point, matched as a substring.
    QVERIFY(!texts.filter(QLatin1String("asFoundTable cell 0,9: Fail")).isEmpty());
    const QStringList left = chinese(texts);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    // The error plot draws its legend and axis titles in English too.
    auto *plot = history->recordView()->findChild<ui::ErrorPlot *>(QStringLiteral("errorPlot"));
    QVERIFY(plot);
    // The plot is sized explicitly because paintedTexts lays it out at its current size.
    plot->resize(800, 500);
    const QStringList painted = paintedTexts(plot);
    // More than three painted texts shows that the legend and axes were actually drawn.
    QVERIFY2(painted.size() > 3, qPrintable(painted.join(QLatin1Char('|'))));
    QVERIFY2(chinese(painted).isEmpty(), qPrintable(chinese(painted).join(QLatin1Char('\n'))));
    QVERIFY2(!painted.filter(QStringLiteral("Error")).isEmpty(), qPrintable(painted.join(QLatin1Char('|'))));

    // The open window switches back with the main window.
    QCOMPARE(ui::language::apply(QStringLiteral("zh")), QString());
    QCOMPARE(history->windowTitle(), QStringLiteral("校准记录"));
    // In Chinese the header equals its source text as headerSource gives it.
    QCOMPARE(history->model().headerData(0, Qt::Horizontal).toString(), ui::HistoryModel::headerSource(0));
    QCOMPARE(history->verdictFilter()->itemText(0), QStringLiteral("全部"));
    QCOMPARE(history->recordView()->asFoundTable()->item(0, 9)->text(), QStringLiteral("不合格"));
    app_.reset();
}

void TestLanguage::writeAllPreviewInEnglish()
{
    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    // One known pending change, from 1.0000 to 1.5000.
    model::ParameterOperations::PendingChanges pending;
    pending.known = true;
    // The field's display name, which the dialog must show in English as "Scale".
    pending.changes = {{QStringLiteral("gain"), core::params::displayName(core::params::field("gain")),
                        QStringLiteral("1.0000"), QStringLiteral("1.5000")}};
    ui::WriteAllPreview dialog(pending);
    // The buttons include "do not ask again".
    QStringList texts = {dialog.windowTitle(), dialog.heading()->text()};
    for (const QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
        texts << b->text();
    for (int c = 0; c < dialog.table()->columnCount(); ++c)
        texts << dialog.table()->horizontalHeaderItem(c)->text() << dialog.table()->item(0, c)->text();
    QCOMPARE(chinese(texts), QStringList());
    QVERIFY(texts.contains(QStringLiteral("Scale")));
    QVERIFY(texts.contains(QStringLiteral("1.5000")));
}

// The bench's simulator panel (its own window and its status-bar button)
// switches with the window, and back.
void TestLanguage::simulatorPanelFollowsTheLanguage()
{
    app_ = std::make_unique<AppFixture>();
    // Parented to the window, which owns it and deletes it with the fixture.
    auto *panel = new ui::SimulatorPanel(&app_->window(), app_->sim());
    // Gathers the panel's title, its toggle action's text, and its buttons, labels, group titles
    // and combo items, so they can be compared before and after switching.
    const auto texts = [panel] {
        QStringList all{panel->windowTitle(), panel->toggleViewAction()->text()};
        for (const QAbstractButton *b : panel->findChildren<QAbstractButton *>())
            all << b->text();
        for (const QLabel *l : panel->findChildren<QLabel *>())
            all << l->text();
        for (const QGroupBox *g : panel->findChildren<QGroupBox *>())
            all << g->title();
        for (const QComboBox *c : panel->findChildren<QComboBox *>())
            for (int i = 0; i < c->count(); ++i)
                all << c->itemText(i);
        return all;
    };
    const QStringList before = texts();
    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    QCOMPARE(chinese(texts()), QStringList());
    QVERIFY(texts().contains(QStringLiteral("Simulator")));
    QCOMPARE(ui::language::apply(QStringLiteral("zh")), QString());
    // Switching back restores every panel text exactly.
    QCOMPARE(texts(), before);
}

void TestLanguage::translationThatCannotBeLoaded_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file at all
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("en") << QStringLiteral("is missing");
    // The length is passed explicitly; the bytes are not a valid translation file.
    QTest::newRow("damaged") << QByteArray("not a translation\n", 18) << QStringLiteral("en")
                             << QStringLiteral("cannot be read");
    // An unknown code fails before any file is looked for, so no file is written.
    QTest::newRow("unknown language") << QByteArray() << QStringLiteral("fr") << QStringLiteral("Unknown language");
}

void TestLanguage::translationThatCannotBeLoaded()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, code);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Writes the file only for the damaged row; the missing row leaves the directory empty.
    if (!file.isEmpty()) {
        // Named as the English translation file, so the damaged row's loader finds it and rejects
        // its content.
        QFile qm(dir.filePath(QStringLiteral("vm8kp_en.qm")));
        QVERIFY(qm.open(QIODevice::WriteOnly));
        qm.write(file);
    }
    // The fixture is built after the directory is set, so it starts against the broken
    // translations.
    ui::language::setTranslationsDir(dir.path());
    app_ = std::make_unique<AppFixture>();
    const QStringList before = shownTexts(app_->window(), true, true);

    const QString error = ui::language::apply(code);

    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(error.contains(QLatin1String("stays in Chinese")));
    // The failed switch leaves the language on Chinese and every shown text unchanged.
    QCOMPARE(ui::language::current(), QStringLiteral("zh"));
    QCOMPARE(shownTexts(app_->window(), true, true), before);
    // From English, a failed switch also falls back to Chinese.
    ui::language::setTranslationsDir(QString());
    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    ui::language::setTranslationsDir(dir.path());
    QVERIFY(!ui::language::apply(QStringLiteral("en")).isEmpty());
    QCOMPARE(ui::language::current(), QStringLiteral("zh"));
    QCOMPARE(shownTexts(app_->window(), true, true), before);
}

void TestLanguage::damagedLanguageSettingIsPassedOver()
{
    // A saved language code that starts with a control character.
    QSettings().setValue(QString::fromLatin1(ui::language::kSettingsKey), QStringLiteral("\x01klingon"));
    // With no command-line language, startUp reads the saved code, rejects it, reports an unknown
    // language and falls back to the system locale's language.
    QVERIFY(ui::language::startUp(QString()).contains(QLatin1String("unknown language")));
    QCOMPARE(ui::language::current(), ui::language::forLocale(QLocale::system()));
    // A bad command-line language is reported as its "--lang" option.
    QVERIFY(ui::language::startUp(QStringLiteral("xx")).contains(QLatin1String("--lang xx")));
    // A valid command-line language succeeds and becomes current.
    QCOMPARE(ui::language::startUp(QStringLiteral("en")), QString());
    QCOMPARE(ui::language::current(), QStringLiteral("en"));
    // The key is removed so that later tests and runs do not read it.
    QSettings().remove(QString::fromLatin1(ui::language::kSettingsKey));
}

// Qt's own buttons (message boxes, button boxes, the file dialog) speak
// the window's language: Chinese from Qt's translations, English by itself.
void TestLanguage::qtOwnTextsFollowTheLanguage()
{
    // A new button box on every call, so its text reflects the translators installed at that
    // moment.
    const auto cancelText = [] {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    };
    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
    QCOMPARE(ui::language::apply(QStringLiteral("zh")), QString());
    // Skipped when Qt's Chinese translations are not installed; the English check before it has
    // already run.
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm")))
        QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
    QCOMPARE(cancelText(), QStringLiteral("取消"));
    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
}

// Texts put together from texts made by tr() (lines, lists joined by "；"),
// whose values are not numbers, come out in English with their values.
namespace {

// Made as the program makes them: the verification dialog's verdict with
// the failures of its points, the model's warning for an ID out of range.
QString piecedText(int which)
{
    using core::trtext::Translated;
    // Case 0: the verification verdict, one line per failing point, with the failures of each
    // point joined by a translated separator.
    if (which == 0) {
        const QString first = Translated::join(
            {model::Tr::tr("第%1次读取校准值失败（%2）").arg(1).arg(QStringLiteral("ERR")),
             model::Tr::tr("第%1次读取回路电流失败（%2）").arg(2).arg(QStringLiteral("ERR"))},
            model::Tr::tr("；"));
        const QString second = Translated::join(
            {model::Tr::tr("第%1次读取校准值失败（%2）").arg(1).arg(QStringLiteral("ERR"))}, model::Tr::tr("；"));
        // The pieces carry their own leading newlines, so the outer join uses an empty separator.
        return Translated::join(
            {ui::Tr::tr("%1结论：%2")
                 .arg(model::Verification::title(model::Verification::As::Found), ui::Tr::tr("不合格")),
             ui::Tr::tr("\n%1%：%2").arg(QStringLiteral("25"), first),
             ui::Tr::tr("\n%1%：%2").arg(QStringLiteral("50"), second)},
            QString());
    }
    // Case 1: the warning for an ID out of range, with a text value that is not a number.
    return Translated::join({model::Tr::tr("数据超范围"),
                             model::Tr::tr("\nID: \"%1\" 超出范围（-2147483648 ~ 2147483647），已恢复为 \"%2\"。")
                                 .arg(QStringLiteral("3000000000"), QStringLiteral("abc"))},
                            QString());
}

} // namespace

void TestLanguage::piecedTextsInEnglish_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("verification failures")
        << 0
        << QStringLiteral("校准前校验结论：不合格\n25%：第1次读取校准值失败（ERR）；第2次读取回路电流失败（ERR）"
                          "\n50%：第1次读取校准值失败（ERR）")
        << QStringList{"25%", "50%", "ERR", "Fail"};
    // A text value and a number too large for the int range.
    QTest::newRow("ID set back to a text")
        << 1
        << QStringLiteral("数据超范围\nID: \"3000000000\" 超出范围（-2147483648 ~ 2147483647），已恢复为 \"abc\"。")
        << QStringList{"3000000000", "\"abc\""};
}

void TestLanguage::piecedTextsInEnglish()
{
    QFETCH(int, which);
    QFETCH(QString, text);
    QFETCH(QStringList, values);
    // Made in Chinese, the text is the source byte for byte.
    QCOMPARE(piecedText(which), text);
    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    // display translates a text that was made in Chinese after the fact.
    const QString shown = ui::language::display(text);
    QVERIFY2(!ui::language::hasChinese(shown), qPrintable(shown));
    for (const QString &value : values)
        QVERIFY2(shown.contains(value), qPrintable(value + QStringLiteral(" in ") + shown));
    // Line breaks survive translation: same count as the source.
    QCOMPARE(shown.count(QLatin1Char('\n')), text.count(QLatin1Char('\n')));
    // And back, made in English first.
    const QString english = piecedText(which);
    QCOMPARE(english, shown);
    QCOMPARE(ui::language::apply(QStringLiteral("zh")), QString());
    // display also maps the English text back to its exact Chinese source.
    QCOMPARE(ui::language::display(english), text);
}

// A text the window makes with ui::Tr::tr follows each switch, both ways:
// a status-bar button of the window, and a label whose text has a value.
void TestLanguage::windowTextsFollowTheLanguage()
{
    app_ = std::make_unique<AppFixture>();
    QAbstractButton *records = button("historyButton");
    QVERIFY(records);
    QCOMPARE(records->text(), QStringLiteral("校准记录"));
    QLabel pending;
    // retranslate later rebuilds this label from what setText was given, value included.
    ui::language::setText(&pending, ui::Tr::tr("待保存/发送的记录：%1").arg(3));
    QCOMPARE(pending.text(), QStringLiteral("待保存/发送的记录：3"));

    // Two rounds, so switching more than once keeps working.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
        // A label outside the window is not retranslated by apply, so the test retranslates it
        // directly.
        ui::language::retranslate(&pending);
        QCOMPARE(records->text(), QStringLiteral("Records"));
        QVERIFY2(!ui::language::hasChinese(records->toolTip()), qPrintable(records->toolTip()));
        // The expected English is the "ui" context's translation of the source, with 3 filled in.
        QCOMPARE(pending.text(), QCoreApplication::translate("ui", "待保存/发送的记录：%1").arg(3));
        QVERIFY2(!ui::language::hasChinese(pending.text()) && pending.text().contains(u'3'),
                 qPrintable(pending.text()));

        QCOMPARE(ui::language::apply(QStringLiteral("zh")), QString());
        ui::language::retranslate(&pending);
        QCOMPARE(records->text(), QStringLiteral("校准记录"));
        QCOMPARE(records->toolTip(), QStringLiteral("查看、导出校准记录和证书"));
        QCOMPARE(pending.text(), QStringLiteral("待保存/发送的记录：3"));
    }
    // Made while the window speaks English, a text switches to its Chinese source.
    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    // A label made while in English must still find its way back to its Chinese source.
    QLabel made;
    ui::language::setText(&made, ui::Tr::tr("工程师"));
    QVERIFY(!ui::language::hasChinese(made.text()));
    QCOMPARE(ui::language::apply(QStringLiteral("zh")), QString());
    ui::language::retranslate(&made);
    QCOMPARE(made.text(), QStringLiteral("工程师"));
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
