/*
 * Checks the main window as a fresh AppFixture leaves it: object names and titles, page controls
 * and their texts, the three tabs, combo-box item lists, hidden code boxes, the memory grid,
 * initial enabled states and timers, fonts and colours, the status panel, message-box icons,
 * ending the program and stretching on resize. init builds a new fixture before every slot, and
 * cleanup destroys it and drops any application style sheet, so no test sees another's changes.
 * w() reaches the window through that fixture. Tests that need real geometry or input show the
 * window un-maximized and wait for it to be exposed first.
 */
#include "support/app_fixture.h"

#include "board/board.h"
#include "model/link/session.h"
#include "sim/faults.h"
#include "ui/window/fonts.h"
#include "ui/window/input_guard.h"
#include "ui/window/window_operator.h"
#include "ui_meter_page.h"
#include "ui_raw_memory_page.h"
#include "ui_transmitter_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

// The window as start-up leaves it: pages, controls, lists, grid, states.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any test, so every fixture that init builds is created with the
    // substitutions already installed.
    void initTestCase() { ui::installFontSubstitutions(); }
    void init() { app_ = std::make_unique<AppFixture>(); }
    void cleanup()
    {
        // colourSurvivesSkin sets an application-wide style sheet; resetting it here keeps that
        // skin out of later tests.
        qApp->setStyleSheet(QString());
        app_.reset();
    }

    void window();
    void controlsOnTheirPages_data();
    void controlsOnTheirPages();
    void tabs();
    void memoryTabUnreachable();
    void optionLists_data();
    void optionLists();
    void hiddenCodeBoxes();
    void memoryGrid();
    void startState();
    void fonts();
    void colourSurvivesSkin_data();
    void colourSurvivesSkin();
    void statusPanel();
    void messageBoxIcons_data();
    void messageBoxIcons();
    void endsWhileTimerRuns();
    void resizeStretchesControls();

private:
    // Valid only between init and cleanup, while app_ holds a fixture.
    ui::frmTest &w() { return app_->window(); }
    std::unique_ptr<AppFixture> app_;
};

void TestMainWindow::window()
{
    QCOMPARE(w().objectName(), QStringLiteral("frmTest"));
    QCOMPARE(w().windowTitle(), QStringLiteral("VM-8KP校准软件"));
    QVERIFY(w().windowState() & Qt::WindowMaximized);
    QCOMPARE(w().statusBar()->objectName(), QStringLiteral("StatusBar1"));
    // The design size 994×583 is also the base from which resizeStretchesControls scales.
    QCOMPARE(w().windowLayout().designSize(), QSize(994, 583));
    QProgressBar *bar = w().progressBar();
    QCOMPARE(bar->objectName(), QStringLiteral("ProgressBar"));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    // Full width below the tab control.
    QCOMPARE(bar->width(), w().tabs()->width());
    QVERIFY(bar->y() >= w().tabs()->geometry().bottom());
}

// Key controls of every page, with their documented texts.
void TestMainWindow::controlsOnTheirPages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("value");

    // Each row is named "name.property", for example "Frame0_0.title". Reading by property name
    // lets group titles, texts and tool tips share one check.
    auto row = [](int page, const char *name, const char *property, const QString &value) {
        QTest::addRow("%s.%s", name, property) << page << QString::fromLatin1(name) << QByteArray(property) << value;
    };
    row(0, "Frame0_0", "title", "调试器内部电流表校准");
    row(0, "Frame0_1", "title", "调试器内部电压表校准");
    row(0, "Frame0_2", "title", "注意");
    row(0, "Frame0_3", "title", "调试器单指令收发测试");
    row(0, "Label0_0", "text",
        "    "
        "调试器内部的电压表和电流表是锁定的，如果确实需要校准时，请联系衡川仪表。错误的数据修改会导致调试器无法工作。");
    row(0, "Label7", "text", "界面换肤:");
    row(0, "Text_d_send", "text", "VER");
    row(0, "Command_D_SEND", "text", "发送指令");
    row(0, "Command_A_WRITE", "text", "全写/保存");
    row(0, "Command_WR_V_DSH", "text", "写入满位电流值");
    row(0, "Text_V_ADP", "text", "");

    row(1, "Frame_step1", "title", "串口选择       第1步");
    row(1, "Frame_step2", "title", "板卡DAC校准    第2步");
    row(1, "Frame_step3", "title", "板卡硬件参数   第3步");
    row(1, "Frame_step4", "title", "变送范围设置   第4步");
    row(1, "Frame_step5", "title", "校准量程设置     第5步");
    row(1, "Frame_step6", "title", "高级用户功能    第6步");
    row(1, "Frame_step7", "title", "校准设置   第7步");
    row(1, "Frame_points", "title", "校准点数");
    row(1, "Frame_output", "title", "输出信息");
    row(1, "Frame9", "title", "归一化校准  按需使用，一般温度变送器建议使用");
    row(1, "Frame_linear", "title", "线性化校准采集数据  第7.1步");
    row(1, "Frame_type", "title", "产品类型");
    row(1, "Frame_user1", "title", "用户1");
    row(1, "Frame_user2", "title", "用户2");
    row(1, "Command_LJ_EVM", "toolTip", "搜索端口，自动连接调试工具。");
    row(1, "Command_dac_jz", "toolTip", "每一个板卡只需要做一次校准即可，这是板卡的基础电流校准。校准完立即保存。");
    row(1, "Text_gain", "toolTip", "测参数的意义=工厂校准值*增效益系数");
    row(1, "Text_pianyi", "toolTip", "测量值=工厂假期准直+偏移值");
    row(1, "Text_clear", "toolTip", "测量值=工厂假期准直+清零值");
    row(1, "Text_pingbi", "toolTip", "切除范围=小信号*测量值");
    row(1, "Text_xfl", "toolTip", "单位mA");
    row(1, "Text_xfh", "toolTip", "单位mA");
    row(1, "Text_xf_en", "toolTip", "0为关闭，1位开启");
    row(1, "ComboBox_udp", "toolTip",
        "用户可设置需要的显示位数。不知带怎么设置可以设置为自动小数点，这样将会以最大分辨率显示。");
    row(1, "ComboBox_num", "toolTip", "压力类型至少2点，温度至少3点");
    row(1, "Text_gyhdsh", "toolTip", "一般就填个0-10万即可。不能太大。也不能太小。");
    row(1, "Text_AMP", "text", "0.000");
    row(1, "Text_id", "text", "---------");
    row(1, "Lable_bfb", "text", "0%");
    row(1, "Command_cj_0", "text", "采集1");
    row(1, "Command_cj_4", "text", "采集5");
    row(1, "Text_ds_4", "text", "");
    row(1, "Text_cj_4", "text", "");
    row(1, "Command_gyh_cjl", "text", "采集L");
    row(1, "Command_read_all", "text", "全部读取更新");
    row(1, "Command_write_all", "text", "全部写入保存");
    row(1, "Command_end", "text", "关闭软件");

    row(2, "Frame2", "title", "板卡读数据");
    row(2, "Frame3", "title", "激活");
    row(2, "Frame1", "title", "DAC读写");
    row(2, "Text_ad", "text", "0");
    row(2, "Text_num", "text", "3");
    row(2, "Text_dacL", "text", "3762");
    row(2, "Text_dacH", "text", "18786");
    row(2, "Command_js", "text", "激死");
    row(2, "Command_rd_ram_all", "text", "读取全部数据");
}

void TestMainWindow::controlsOnTheirPages()
{
    QFETCH(int, page);
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QString, value);

    // Page index n must be the widget named "Picture<n>", e.g. 1 gives "Picture1". findChild
    // searches that page recursively, so a control placed on the wrong page fails here.
    QWidget *pageWidget = w().tabs()->widget(page);
    QCOMPARE(pageWidget->objectName(), QStringLiteral("Picture%1").arg(page));
    auto *control = pageWidget->findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->property(property.constData()).toString(), value);
}

void TestMainWindow::tabs()
{
    // There are three tabs, with the third hidden and tab 1 current at start.
    QTabWidget *tabs = w().tabs();
    QCOMPARE(tabs->objectName(), QStringLiteral("SSTab1"));
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("调试器电流/电压表校准"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("变送器校准(用户操作)"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Tab 2"));
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(tabs->isTabVisible(0));
    QVERIFY(tabs->isTabVisible(1));
    QVERIFY(!tabs->isTabVisible(2));
}

void TestMainWindow::memoryTabUnreachable()
{
    // The window is shown un-maximized and awaited so that key and wheel events reach a real,
    // exposed tab bar.
    w().setWindowState(Qt::WindowNoState);
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    QTabWidget *tabs = w().tabs();

    // Forward from the last visible tab, by keys and by the wheel.
    QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(tabs->currentIndex() != 2);
    tabs->setCurrentIndex(1);
    QTest::keyClick(tabs, Qt::Key_PageDown, Qt::ControlModifier);
    QVERIFY(tabs->currentIndex() != 2);
    tabs->setCurrentIndex(1);
    // One standard wheel notch (−120) over the tab bar, sent from tab 1, must not move the current
    // tab to 2.
    QWheelEvent wheel(QPointF(5, 5), tabs->tabBar()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tabs->tabBar(), &wheel);
    QVERIFY(tabs->currentIndex() != 2);
    // Not even the program can show it.
    tabs->setCurrentIndex(0);
    // A direct call to setCurrentIndex(2) from tab 0 must leave tab 0 current and keep page 2
    // hidden.
    tabs->setCurrentIndex(2);
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!tabs->widget(2)->isVisible());
}

void TestMainWindow::optionLists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("items");

    // fut and uut share this list of 24 units; the last entry is a single space.
    const QStringList units{"Mpa",   "Kpa",   "Pa",  "bar",  "mbar", "PSI",   "mH2O", "mmH2O",
                            "inH2O", "ftH2O", "mHg", "mmHg", "inHg", "Kgcm2", "atm",  "Torr",
                            "m",     "cm",    "mm",  "KG",   "℃",    "PH",    "℉",    " "};
    QTest::newRow("num") << "ComboBox_num" << QStringList{"1", "2", "3", "4", "5"};
    QTest::newRow("pga") << "ComboBox_pga" << QStringList{"1", "2", "4", "8", "16", "32", "64", "128", "256"};
    QTest::newRow("odr") << "ComboBox_odr"
                         << QStringList{"2.5Hz", "5Hz", "10Hz", "20Hz", "40Hz", "80Hz", "160Hz", "320Hz"};
    QTest::newRow("si") << "ComboBox_si" << QStringList{"0.5mA", "0.3mA"};
    QTest::newRow("vref") << "ComboBox_vref" << QStringList{"3", "1.5", "2.0", "2.4", "3.0"};
    QTest::newRow("fdp") << "ComboBox_fdp" << QStringList{"00000", "0000.0", "000.00", "00.000", "0.0000"};
    QTest::newRow("udp") << "ComboBox_udp" << QStringList{"00000", "0000.0", "000.00", "00.000", "0.0000", "自动"};
    QTest::newRow("type") << "ComboBox_type" << QStringList{"压力类型", "温度类型"};
    QTest::newRow("fut") << "ComboBox_fut" << units;
    QTest::newRow("uut") << "ComboBox_uut" << units;
    QTest::newRow("xfe") << "ComboBox_xfe" << QStringList{"关闭", "打开"};
    QTest::newRow("pvmod") << "ComboBox_pvmod" << QStringList{"电流显示", "压力/温度", "百分比"};
    QTest::newRow("svmod") << "ComboBox_svmod" << QStringList{"百分比", "不显示"};
    QTest::newRow("outmod") << "ComboBox_outmod" << QStringList{"线性输出"};
    QTest::newRow("pifu") << "ComboBox_pifu"
                          << QStringList{"china.she", "vista.she", "qq2009.she", "0020.she", "aero.she"};
}

void TestMainWindow::optionLists()
{
    QFETCH(QString, list);
    QFETCH(QStringList, items);
    auto *box = w().findChild<QComboBox *>(list);
    QVERIFY(box);
    QStringList actual;
    for (int i = 0; i < box->count(); ++i)
        actual << box->itemText(i);
    // The items are compared as an ordered list, so order, count and exact text all matter.
    QCOMPARE(actual, items);
    // Nothing chosen until read all or the operator chooses.
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->currentText(), QString());
}

void TestMainWindow::hiddenCodeBoxes()
{
    // Each box must exist, be hidden and be empty. Passing the name to QVERIFY2 identifies which
    // box failed.
    for (const char *name : {"Text_pga", "Text_odr", "Text_si", "Text_vref", "Text_fdp", "Text_udp", "Text_unit",
                             "Text_funit", "Text_xf_en", "Text_pvmod", "Text_svmod", "Text_outmod"}) {
        auto *box = w().findChild<QLineEdit *>(QLatin1String(name));
        QVERIFY2(box, name);
        QVERIFY2(box->isHidden(), name);
        QVERIFY2(box->text().isEmpty(), name);
    }
}

void TestMainWindow::memoryGrid()
{
    // The grid is 17×17. Row 0 holds the column heads "0".."F" and column 0 holds addresses in
    // steps of 0x10: row 1 gives "0000", row 2 "0010", row 16 "00F0".
    QTableWidget *grid = w().rawUi().MSFlexGrid2;
    QCOMPARE(grid->objectName(), QStringLiteral("MSFlexGrid2"));
    QCOMPARE(grid->rowCount(), 17);
    QCOMPARE(grid->columnCount(), 17);
    auto text = [grid](int r, int c) { return grid->item(r, c) ? grid->item(r, c)->text() : QStringLiteral("<none>"); };
    QCOMPARE(text(0, 0), QStringLiteral("Addr"));
    QCOMPARE(text(0, 1), QStringLiteral("0"));
    QCOMPARE(text(0, 11), QStringLiteral("A"));
    QCOMPARE(text(0, 16), QStringLiteral("F"));
    QCOMPARE(text(1, 0), QStringLiteral("0000"));
    QCOMPARE(text(2, 0), QStringLiteral("0010"));
    QCOMPARE(text(16, 0), QStringLiteral("00F0"));
    for (int r = 0; r < 17; ++r) {
        for (int c = 0; c < 17; ++c) {
            if (r > 0 && c > 0)
                QCOMPARE(text(r, c), QStringLiteral("00"));
            QCOMPARE(grid->item(r, c)->textAlignment(), int(Qt::AlignCenter));
        }
    }
    // The operator never types into it.
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestMainWindow::startState()
{
    Ui::TransmitterPage &t = w().transmitterUi();
    Ui::MeterPage &m = w().meterUi();
    // Before any connection or read, writing, the Frame9 group and read all are disabled; on the
    // meter page only Frame0_2 is enabled and Frame0_3 is hidden.
    QVERIFY(!t.Command_write_all->isEnabled());
    QVERIFY(!t.Frame9->isEnabled());
    // Read all waits for "连接KR21".
    QVERIFY(!t.Command_read_all->isEnabled());
    QVERIFY(!m.Frame0_0->isEnabled());
    QVERIFY(!m.Frame0_1->isEnabled());
    QVERIFY(m.Frame0_2->isEnabled());
    QVERIFY(m.Frame0_3->isHidden());
    QCOMPARE(m.ComboBox_pifu->currentText(), QString());

    TestContext &ctx = app_->ctx();
    QCOMPARE(ctx.timerAdc->objectName(), QStringLiteral("Timer_adc"));
    QCOMPARE(ctx.timerAmp->objectName(), QStringLiteral("Timer_amp"));
    QCOMPARE(ctx.timerVot->objectName(), QStringLiteral("Timer_VOT"));
    // Timer_adc has a 500 ms interval while the two other readers start with 0, and none of the
    // three is running.
    QCOMPARE(ctx.timerAdc->interval(), 500);
    QCOMPARE(ctx.timerAmp->interval(), 0);
    QCOMPARE(ctx.timerVot->interval(), 0);
    for (model::ReaderTimer *timer : {ctx.timerAdc, ctx.timerAmp, ctx.timerVot})
        QVERIFY2(!timer->isEnabled(), qPrintable(timer->objectName()));

    // All 256 bytes of the board image start at zero, the input guard is idle, and no request has
    // been sent.
    for (int a = 0; a < 256; ++a)
        QCOMPARE(int(ctx.board->image().byte(a)), 0);
    QVERIFY(!ctx.guard->busy());
    QVERIFY(app_->requests().isEmpty());
}

void TestMainWindow::fonts()
{
    Ui::TransmitterPage &t = w().transmitterUi();
    const QFont amp = t.Text_AMP->font();
    QCOMPARE(amp.family(), QStringLiteral("黑体"));
    QCOMPARE(amp.pointSize(), 42);
    QVERIFY(amp.bold());
    for (QWidget *box : std::initializer_list<QWidget *>{t.Text_dsl, t.Text_ds_0, t.Text_adc, t.Text_id,
                                                         w().meterUi().Text_A_ADL, w().meterUi().Text_d_send}) {
        QCOMPARE(box->font().family(), QStringLiteral("宋体"));
        QCOMPARE(box->font().pointSize(), 12);
    }
    QCOMPARE(w().meterUi().Label0_0->font().family(), QStringLiteral("宋体"));
    // This label has a fractional size, so it is read with pointSizeF; pointSize would return an
    // integer.
    QCOMPARE(w().meterUi().Label0_0->font().pointSizeF(), 10.5);
}

// The documented colours are the controls' own: an application-wide skin
// that paints every box differently does not reach them.
void TestMainWindow::colourSurvivesSkin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    QTest::newRow("parameter box") << "Text_dsl" << QColor(Qt::black) << QColor(0x80, 0xFF, 0x80);
    QTest::newRow("live value") << "Text_adc" << QColor(0xFF, 0xC0, 0xC0) << QColor(Qt::black);
    QTest::newRow("loop current") << "Text_AMP" << QColor(Qt::black) << QColor(0x00, 0xFF, 0x00);
    QTest::newRow("meter field") << "Text_A_ADL" << QColor(Qt::black) << QColor(0x00, 0xFF, 0x00);
}

void TestMainWindow::colourSurvivesSkin()
{
    QFETCH(QString, name);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    // The skin paints every QLineEdit blue with yellow text. The box's own colours must still
    // appear in the grabbed image.
    qApp->setStyleSheet(QStringLiteral("QLineEdit { background-color: #3050A0; color: #FFFF00; }"));
    auto *box = w().findChild<QLineEdit *>(name);
    QVERIFY(box);
    box->setText(QStringLiteral("8888"));
    // The height is raised to at least 30 px so that the pixel 4 px below the top lies on the box
    // background.
    box->resize(box->width(), qMax(box->height(), 30));
    const QImage image = box->grab().toImage();
    QCOMPARE(QColor(image.pixel(image.width() / 2, 4)), background);
    // Some pixel of the text carries the documented colour.
    bool found = false;
    // The scan stops at the first pixel exactly equal to the text colour; one such pixel is
    // enough.
    for (int y = 0; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x)
            found = QColor(image.pixel(x, y)) == text;
    }
    QVERIFY(found);
}

void TestMainWindow::statusPanel()
{
    QLabel *panel = w().statusPanel();
    QCOMPARE(panel->objectName(), QStringLiteral("StatusBar1_Panel1"));
    // showStatus text lands in the first status panel, and the date and time panels are already
    // filled.
    app_->ctx().showStatus(QStringLiteral("读取正常。"));
    QCOMPARE(panel->text(), QStringLiteral("读取正常。"));
    QVERIFY(!w().datePanel()->text().isEmpty());
    QVERIFY(!w().timePanel()->text().isEmpty());
}

// A box that says something failed or was refused carries the warning
// icon; any other message the information icon.
void TestMainWindow::messageBoxIcons_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("icon");
    QTest::newRow("message") << "message" << int(QMessageBox::Information);
    QTest::newRow("operation stopped") << "stop" << int(QMessageBox::Warning);
    QTest::newRow("ID out of range") << "id" << int(QMessageBox::Warning);
    QTest::newRow("board silent") << "silent" << int(QMessageBox::Warning);
}

void TestMainWindow::messageBoxIcons()
{
    QFETCH(QString, what);
    QFETCH(int, icon);
    w().windowOperator().messageBox = nullptr;
    QList<int> icons;
    // A modal QMessageBox runs its own event loop, so this 5 ms timer still fires while the box is
    // open; it records the icon and accepts the box. Each row must produce exactly one box with
    // the expected icon.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&icons] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            icons << int(box->icon());
            box->accept();
        }
    });
    closer.start();
    model::BoardModel &m = app_->model();
    if (what == QLatin1String("message")) {
        m.message(QStringLiteral("消息"));
    } else if (what == QLatin1String("stop")) {
        model::session::stop(m, QStringLiteral("写入数据出错了"));
    } else if (what == QLatin1String("id")) {
        // Setting the text is the whole action in this row, so the range check must react to the
        // edit itself.
        w().transmitterUi().Text_id->setText(QStringLiteral("3000000000"));
    } else {
        // The silent-board row needs an attached link with NoReply set before Command_yjcs_en is
        // clicked.
        app_->attachLink();
        app_->sim().faults().set(sim::Fault::NoReply);
        w().transmitterUi().Command_yjcs_en->click();
    }
    QCOMPARE(icons, QList<int>{icon});
}

// "关闭软件" and closing the window end the program at once, live
// measurement or not, and say nothing more to the tool.
void TestMainWindow::endsWhileTimerRuns()
{
    // The loop runs twice, by button and by closing the window. It calls init itself, so each pass
    // starts from a fresh fixture.
    for (bool byClose : {false, true}) {
        init();
        app_->attachLink();
        QList<int> exits;
        // The exit function records exit codes instead of ending the test process; exactly one
        // call with code 0 is expected.
        w().setExitFunction([&exits](int code) { exits << code; });
        TestContext &ctx = app_->ctx();
        // The ADC reader's tick reads from the board, so any tick after the program ends would
        // show up as a request.
        ctx.timerAdc->setTick([&ctx] { ctx.board->drfloat(101); });
        ctx.timerAdc->start();
        ctx.timerAmp->setInterval(300);
        ctx.timerAmp->start();
        if (byClose)
            w().close();
        else
            w().transmitterUi().Command_end->click();
        QCOMPARE(exits, QList<int>{0});
        QVERIFY(!ctx.timerAdc->isEnabled());
        QVERIFY(!ctx.timerAmp->isEnabled());
        // After 20 ms of event processing the trace must still be empty, so neither the stopped
        // timers nor the ending sent anything to the tool.
        QTest::qWait(20);
        QVERIFY(app_->requests().isEmpty());
    }
}

void TestMainWindow::resizeStretchesControls()
{
    w().setWindowState(Qt::WindowNoState);
    // The window starts at its design size and is shown un-maximized so that the resize below
    // takes effect.
    w().resize(994, 583);
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    QLineEdit *amp = w().transmitterUi().Text_AMP;
    const QRect design = amp->geometry();
    // The width doubles and the height goes from 583 to 874. The control's x and width must
    // double, and its font follows the height ratio: 42 × 874 / 583 ≈ 62.96 points. QTRY_COMPARE
    // waits for the layout to apply the new size.
    w().resize(994 * 2, 874);
    QTRY_COMPARE(amp->width(), design.width() * 2);
    QCOMPARE(amp->x(), design.x() * 2);
    QCOMPARE(amp->font().pointSizeF(), 42 * 874 / 583.0);
    QCOMPARE(w().tabs()->currentIndex(), 1);
    QVERIFY(w().tabs()->currentWidget()->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
