/*
 * Checks, in the real main window with the real wait service, that only one operation runs at a
 * time. While a clicked operation waits, further clicks and key presses are dropped and the
 * guarded ADC timer does not tick; a tick that fell due runs once afterwards. init builds a fresh
 * window for every test and data row from services that point at a temporary directory, and
 * cleanup destroys it. addButton hooks each new button through the context's onClick, so the guard
 * wraps its handler. Each test then drives clicks and keys from inside the running operation by
 * means of a single-shot timer.
 */
#include "shell/main_window.h"
#include "shell/operation_guard.h"
#include "tool_link/port_catalog.h"
#include "tool_link/wait_service.h"
#include "ui_transmitter_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// One operation at a time, in the real window with the real wait service:
// while an operation waits, the window drops the operator's input and no
// timer ticks; a tick that fell due runs once afterwards.
class TestOperationGuard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void inputDuringOperationIsDropped_data();
    void inputDuringOperationIsDropped();
    void tickWaitsForOperation();

private:
    AppContext &ctx() { return window_->context(); }
    // Adds a button to the transmitter page whose click runs handler as an operation.
    QPushButton *addButton(const char *name, std::function<void()> handler);

    QTemporaryDir dir_;
    PortCatalog ports_;
    std::unique_ptr<frmTest> window_;
};

void TestOperationGuard::init()
{
    WindowServices services;
    services.ports = &ports_;
    services.programDir = dir_.path();
    services.configDir = dir_.path();
    window_ = std::make_unique<frmTest>(services);
    // A no-op exit function keeps the window from ending the test program.
    window_->setExitFunction([](int) {});
    window_->setWindowState(Qt::WindowNoState);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The tests need sleepMs to keep the event loop running, as the real service does, so that
    // timers fire during the wait.
    QVERIFY(dynamic_cast<RealWaitService *>(ctx().wait));
}

void TestOperationGuard::cleanup()
{
    window_.reset();
}

QPushButton *TestOperationGuard::addButton(const char *name, std::function<void()> handler)
{
    auto *button = new QPushButton(QString::fromLatin1(name), ctx().transmitterPage);
    button->setObjectName(QLatin1String(name));
    // The count already includes the new button, so the y offset cycles through 470, 480 and 490
    // as buttons are added.
    button->setGeometry(600, 470 + (ctx().transmitterPage->findChildren<QPushButton *>().size() % 3) * 10, 60, 24);
    button->show();
    // Going through onClick, rather than connecting clicked directly, is what puts the handler
    // under the guard.
    ctx().onClick(button, std::move(handler));
    return button;
}

void TestOperationGuard::inputDuringOperationIsDropped_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("click on another button") << "other";
    QTest::newRow("click on the running button") << "same";
    QTest::newRow("keys into a text box") << "keys";
}

void TestOperationGuard::inputDuringOperationIsDropped()
{
    QFETCH(QString, input);
    int slowRuns = 0;
    int otherRuns = 0;
    QLineEdit *box = window_->transmitterUi().Text_dsl;
    box->setText(QStringLiteral("0"));
    QPushButton *other = addButton("otherButton", [&] { ++otherRuns; });
    QPushButton *slow = nullptr;
    bool triedInput = false;
    bool paintedMeanwhile = false;
    slow = addButton("slowButton", [&] {
        ++slowRuns;
        // Fires 30 ms into the 150 ms wait, so the input is tried while the guard is busy.
        QTimer::singleShot(30, window_.get(), [&] {
            ctx().showStatus(QStringLiteral("正在等待"));
            // The status panel must still update during the wait; only input is dropped.
            paintedMeanwhile = window_->statusPanel()->text() == QStringLiteral("正在等待");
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
        ctx().wait->sleepMs(150);
    });

    // mouseClick returns only after the handler and its wait finish, so every effect is checked
    // afterwards.
    QTest::mouseClick(slow, Qt::LeftButton);
    QVERIFY(triedInput);
    QVERIFY(paintedMeanwhile);
    QCOMPARE(slowRuns, 1);
    QCOMPARE(otherRuns, 0);
    QCOMPARE(box->text(), QStringLiteral("0"));
    QVERIFY(!ctx().guard->busy());

    // Afterwards the window takes input again.
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(otherRuns, 1);
}

void TestOperationGuard::tickWaitsForOperation()
{
    QStringList log;
    GuardedTimer *timer = ctx().timerAdc;
    timer->setTick([&] { log << QStringLiteral("tick"); });
    timer->setInterval(20);
    timer->start();
    // The timer is seen ticking before the operation starts, so any missing ticks later are the
    // guard's doing.
    QTRY_VERIFY(log.contains(QStringLiteral("tick")));
    log.clear();

    QPushButton *slow = addButton("slowButton", [&] {
        log << QStringLiteral("begin");
        // Several periods fall due while the operation waits.
        ctx().wait->sleepMs(150);
        log << QStringLiteral("end");
    });
    QTest::mouseClick(slow, Qt::LeftButton);
    // No further regular tick from here on: only the one that fell due.
    timer->setInterval(60 * 60 * 1000);
    QCOMPARE(log.first(), QStringLiteral("begin"));
    const int end = log.indexOf(QStringLiteral("end"));
    // "end" being last means nothing ticked between "begin" and "end".
    QCOMPARE(end, log.size() - 1); // nothing ticked inside the operation
    QTest::qWait(100);
    // Although several 20 ms periods passed during the 150 ms wait, exactly one tick follows.
    QCOMPARE(log.mid(end + 1), QStringList{QStringLiteral("tick")});
    timer->stop();
}

QTEST_MAIN(TestOperationGuard)
#include "tst_operation_guard.moc"
