#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "tool_link/port_catalog.h"
#include "tool_link/wait_service.h"
#include "ui/window/frm_test.h"
#include "ui/window/input_guard.h"
#include "ui_transmitter_page.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// One handler at a time, in the real window with the real wait service:
// while an operation waits, the buttons that start operations are disabled,
// typing goes on and no timer ticks (a tick that fell due runs once
// afterwards); while a tick waits, the operator's input is held and
// delivered right after it.
class TestOperationGuard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void inputDuringOperation_data();
    void inputDuringOperation();
    void operationKeepsItsEnabledDecisions_data();
    void operationKeepsItsEnabledDecisions();
    void tickWaitsForOperation();
    void inputDuringTickIsHeld();
    void endDuringTick_data();
    void endDuringTick();
    void silentTickBacksOff();

private:
    // Adds a button to the transmitter page whose click runs handler as an operation.
    QPushButton *addButton(const char *name, std::function<void()> handler);

    QTemporaryDir dir_;
    core::PortCatalog ports_;
    std::unique_ptr<ui::frmTest> window_;
};

void TestOperationGuard::init()
{
    ui::WindowServices services;
    services.ports = &ports_;
    services.programDir = dir_.path();
    services.configDir = dir_.path();
    window_ = std::make_unique<ui::frmTest>(services);
    window_->setExitFunction([](int) {});
    window_->setWindowState(Qt::WindowNoState);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(dynamic_cast<core::RealWaitService *>(&window_->model().wait()));
}

void TestOperationGuard::cleanup()
{
    window_.reset();
}

QPushButton *TestOperationGuard::addButton(const char *name, std::function<void()> handler)
{
    auto *button = new QPushButton(QString::fromLatin1(name), window_->tabs()->widget(1));
    button->setObjectName(QLatin1String(name));
    button->setGeometry(600, 470 + (window_->tabs()->widget(1)->findChildren<QPushButton *>().size() % 3) * 10, 60, 24);
    button->show();
    window_->addOperation(button, ui::frmTest::Needs::NoTool, std::move(handler));
    return button;
}

// Clicks on buttons that start operations are refused (the buttons are
// disabled meanwhile); keys typed into a box are kept.
void TestOperationGuard::inputDuringOperation_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("boxText");
    // clang-format off
    QTest::newRow("click on another button") << "other" << "0";
    QTest::newRow("click on the running button") << "same" << "0";
    QTest::newRow("keys into a text box") << "keys" << "0123";
    // clang-format on
}

void TestOperationGuard::inputDuringOperation()
{
    QFETCH(QString, input);
    QFETCH(QString, boxText);
    int slowRuns = 0;
    int otherRuns = 0;
    QLineEdit *box = window_->transmitterUi().Text_dsl;
    box->setText(QStringLiteral("0"));
    QPushButton *other = addButton("otherButton", [&] { ++otherRuns; });
    QPushButton *slow = nullptr;
    bool triedInput = false;
    bool paintedMeanwhile = false;
    bool buttonsDisabled = false;
    bool waitCursor = false;
    slow = addButton("slowButton", [&] {
        ++slowRuns;
        QTimer::singleShot(30, window_.get(), [&] {
            window_->model().status(QStringLiteral("正在等待"));
            paintedMeanwhile = window_->statusPanel()->text() == QStringLiteral("正在等待");
            buttonsDisabled = !other->isEnabled() && !slow->isEnabled()
                              && !window_->transmitterUi().Command_read_all->isEnabled()
                              && !window_->transmitterUi().Com->isEnabled();
            waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            if (input == QStringLiteral("other")) {
                QTest::mouseClick(other, Qt::LeftButton);
            } else if (input == QStringLiteral("same")) {
                QTest::mouseClick(slow, Qt::LeftButton);
            } else {
                box->setFocus();
                QTest::keyClicks(box, QStringLiteral("123"));
            }
            triedInput = true;
        });
        window_->model().wait().sleepMs(150);
    });

    QTest::mouseClick(slow, Qt::LeftButton);
    QVERIFY(triedInput);
    QVERIFY(paintedMeanwhile);
    QVERIFY(buttonsDisabled);
    QVERIFY(waitCursor);
    QCOMPARE(slowRuns, 1);
    QCOMPARE(otherRuns, 0);
    QCOMPARE(box->text(), boxText);
    QVERIFY(!window_->model().runner().busy());
    QVERIFY(other->isEnabled());
    QVERIFY(slow->isEnabled());
    QVERIFY(window_->transmitterUi().Com->isEnabled());
    QVERIFY(!QApplication::overrideCursor());

    // Afterwards the window takes input again.
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(otherRuns, 1);
}

void TestOperationGuard::tickWaitsForOperation()
{
    QStringList log;
    model::ReaderTimer *timer = &window_->model().calibration().timer();
    timer->setTick([&] { log << QStringLiteral("tick"); });
    timer->setInterval(20);
    timer->start();
    QTRY_VERIFY(log.contains(QStringLiteral("tick")));
    log.clear();

    QPushButton *slow = addButton("slowButton", [&] {
        log << QStringLiteral("begin");
        // Several periods fall due while the operation waits.
        window_->model().wait().sleepMs(150);
        log << QStringLiteral("end");
    });
    QTest::mouseClick(slow, Qt::LeftButton);
    // No further regular tick from here on: only the one that fell due.
    timer->setInterval(60 * 60 * 1000);
    QCOMPARE(log.first(), QStringLiteral("begin"));
    const int end = log.indexOf(QStringLiteral("end"));
    QCOMPARE(end, log.size() - 1); // nothing ticked inside the operation
    QTest::qWait(100);
    QCOMPARE(log.mid(end + 1), QStringList{QStringLiteral("tick")});
    timer->stop();
}

// Whatever the operation does to a button's enabled state (or to the frame
// around it) is what the button shows afterwards; meanwhile it is disabled.
void TestOperationGuard::operationKeepsItsEnabledDecisions_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("frameOn");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("enabledAfter");
    const QStringList none;
    QTest::newRow("left alone") << "Command_dac_jz" << false << none << true;
    QTest::newRow("left alone, disabled") << "Command_write_all" << false << none << false;
    QTest::newRow("enabled") << "Command_write_all" << false << QStringList{"on"} << true;
    QTest::newRow("disabled") << "Command_read_all" << false << QStringList{"off"} << false;
    QTest::newRow("disabled, enabled again") << "Command_yjcs_en" << false << QStringList{"off", "on"} << true;
    QTest::newRow("enabled, disabled again") << "Command_write_all" << false << QStringList{"on", "off"} << false;
    QTest::newRow("its frame enabled") << "Command_gyh_cjl" << false << QStringList{"frame on"} << true;
    QTest::newRow("its frame disabled") << "Command_gyh_cjl" << true << QStringList{"frame off"} << false;
    QTest::newRow("disabled in an enabled frame")
        << "Command_gyh_cjl" << false << QStringList{"off", "frame on"} << false;
}

void TestOperationGuard::operationKeepsItsEnabledDecisions()
{
    QFETCH(QString, control);
    QFETCH(bool, frameOn);
    QFETCH(QStringList, steps);
    QFETCH(bool, enabledAfter);
    auto *button = window_->findChild<QAbstractButton *>(control);
    QVERIFY(button);
    QGroupBox *frame = window_->transmitterUi().Frame9;
    frame->setEnabled(frameOn);

    bool disabledMeanwhile = false;
    QPushButton *operation = addButton("operationButton", [&] {
        for (const QString &step : steps) {
            if (step == QStringLiteral("on") || step == QStringLiteral("off"))
                button->setEnabled(step == QStringLiteral("on"));
            else
                frame->setEnabled(step == QStringLiteral("frame on"));
        }
        disabledMeanwhile = !button->isEnabled();
        window_->model().wait().sleepMs(20);
    });
    QTest::mouseClick(operation, Qt::LeftButton);
    QVERIFY(disabledMeanwhile);
    QCOMPARE(button->isEnabled(), enabledAfter);
    QVERIFY(operation->isEnabled());
}

// Keys and a click that arrive while a tick waits reach the window right
// after it, in their order; the click's operation runs after the tick.
void TestOperationGuard::inputDuringTickIsHeld()
{
    QStringList log;
    QLineEdit *box = window_->transmitterUi().Text_dsl;
    box->setText(QStringLiteral("0"));
    QString textAtClick;
    QPushButton *other = addButton("otherButton", [&] {
        log << QStringLiteral("click");
        textAtClick = box->text();
    });
    bool tried = false;
    bool cursorMeanwhile = true;
    bool buttonEnabledMeanwhile = false;
    int heldMeanwhile = 0;
    QString textMeanwhile;
    model::ReaderTimer *timer = &window_->model().calibration().timer();
    timer->setTick([&] {
        QTimer::singleShot(30, window_.get(), [&] {
            box->setFocus();
            QTest::keyClicks(box, QStringLiteral("12"));
            QTest::mouseClick(other, Qt::LeftButton);
            QTest::keyClicks(box, QStringLiteral("3"));
            tried = true;
            cursorMeanwhile = QApplication::overrideCursor() != nullptr;
            buttonEnabledMeanwhile = other->isEnabled();
            heldMeanwhile = window_->inputGuard().heldInputCount();
            textMeanwhile = box->text();
        });
        window_->model().wait().sleepMs(150);
        log << QStringLiteral("tick end");
    });
    timer->fire();

    QVERIFY(tried);
    QVERIFY(!cursorMeanwhile);
    QVERIFY(buttonEnabledMeanwhile);
    QVERIFY(heldMeanwhile > 0);
    QCOMPARE(textMeanwhile, QStringLiteral("0"));
    QTRY_COMPARE(box->text(), QStringLiteral("0123"));
    QCOMPARE(log, (QStringList{QStringLiteral("tick end"), QStringLiteral("click")}));
    QCOMPARE(textAtClick, QStringLiteral("012"));
    QCOMPARE(window_->inputGuard().heldInputCount(), 0);
}

// "关闭软件" and the close box are never held: they end the program from
// inside the waiting tick.
void TestOperationGuard::endDuringTick_data()
{
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("关闭软件") << false;
    QTest::newRow("close box") << true;
}

void TestOperationGuard::endDuringTick()
{
    QFETCH(bool, byCloseBox);
    QList<int> exits;
    window_->setExitFunction([&exits](int code) { exits << code; });
    bool tickRunning = false;
    QList<int> exitsDuringTick;
    model::ReaderTimer *timer = &window_->model().calibration().timer();
    timer->setTick([&] {
        QTimer::singleShot(30, window_.get(), [&] {
            tickRunning = window_->model().runner().inTick();
            if (byCloseBox)
                window_->close();
            else
                QTest::mouseClick(window_->transmitterUi().Command_end, Qt::LeftButton);
            exitsDuringTick = exits;
        });
        window_->model().wait().sleepMs(150);
    });
    timer->fire();
    QVERIFY(tickRunning);
    QCOMPARE(exitsDuringTick, QList<int>{0});
    QCOMPARE(window_->inputGuard().heldInputCount(), 0);
}

// After a tick that nothing answered, the periods that ran out while it
// waited do not start another wait at once: the reader retries in 2 s.
void TestOperationGuard::silentTickBacksOff()
{
    model::ReaderTimer *timer = &window_->model().calibration().timer();
    int ticks = 0;
    bool answers = false;
    timer->setTick([&] {
        ++ticks;
        window_->model().wait().sleepMs(100);
        return answers;
    });
    timer->setInterval(20);
    timer->start();
    QTRY_COMPARE(ticks, 1);
    QVERIFY(timer->isBackingOff());
    QCOMPARE(timer->currentPeriod(), model::ReaderTimer::kSilentRetryMs);
    QTest::qWait(100);
    QCOMPARE(ticks, 1);

    answers = true;
    timer->fire();
    QVERIFY(!timer->isBackingOff());
    QCOMPARE(timer->currentPeriod(), 20);
    QTRY_VERIFY(ticks >= 4);
    timer->stop();
}

QTEST_MAIN(TestOperationGuard)
#include "tst_operation_guard.moc"
