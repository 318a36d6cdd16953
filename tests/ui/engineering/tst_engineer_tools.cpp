// The engineers' tools beside the operator's pages: the raw memory page
// behind the access code, the simulator panel in a window of its own, and
// the keyboard.

#include "support/app_fixture.h"

#include "ui/access/engineering_access.h"
#include "ui/engineering/simulator_panel.h"
#include "ui/window/window_extras.h"
#include "ui/window/window_keys.h"

#include "ui_transmitter_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// Each test makes its own AppFixture, so the window, the simulator and the engineering access
// start anew.
class TestEngineerTools : public QObject {
    Q_OBJECT
private slots:
    void engineersPage();
    void simulatorPanelBesideTheDisplays();
    void enterMovesThroughTheSteps();
    void keysRefusedAsTheButton();
};

void TestEngineerTools::engineersPage()
{
    AppFixture fx;
    ui::EngineeringAccess &access = fx.window().extras().engineering();
    QTabWidget *tabs = fx.ctx().tabs;
    // The raw memory page is hidden until engineering access is switched on.
    QVERIFY(!tabs->isTabVisible(ui::EngineeringAccess::kRawMemoryTab));

    int asked = 0;
    // Replaces the code dialog: the first call returns nothing, like a cancel, and the second
    // returns a wrong code; `asked` shows that both clicks reached the prompt.
    access.codeEntry = [&asked]() -> std::optional<QString> {
        ++asked;
        return asked == 1 ? std::optional<QString>() : std::optional<QString>(QStringLiteral("not the code"));
    };
    QToolButton *button = fx.find<QToolButton>(QStringLiteral("engineeringButton"));
    QVERIFY(button);
    button->click(); // cancelled
    button->click(); // wrong
    QCOMPARE(asked, 2);
    QVERIFY(!tabs->isTabVisible(ui::EngineeringAccess::kRawMemoryTab));
    QVERIFY(!access.isOn());
    // The status line gives the wrong-code message once the code is refused.
    QCOMPARE(fx.lastStatus(), QStringLiteral("访问码不正确。"));

    // `--engineering`: the page is there, the operator stays where he is.
    const int current = tabs->currentIndex();
    // The page appears, but the current tab index stays the same.
    access.switchOn(false);
    QVERIFY(tabs->isTabVisible(ui::EngineeringAccess::kRawMemoryTab));
    QCOMPARE(tabs->currentIndex(), current);
}

void TestEngineerTools::simulatorPanelBesideTheDisplays()
{
    AppFixture fx;
    // A shown window of fixed size gives the panel real screen geometry to keep clear of.
    fx.window().resize(1280, 800);
    fx.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window()));
    // The panel is a hidden child of the window until the opener is clicked; it then shows as a
    // window of its own.
    auto *panel = new ui::SimulatorPanel(&fx.window(), fx.sim());
    QVERIFY(!panel->isVisible());
    QToolButton *opener = fx.find<QToolButton>(QStringLiteral("simulatorPanelButton"));
    QVERIFY(opener);
    opener->click();
    QVERIFY(panel->isVisible());
    QVERIFY(panel->isWindow());

    QWidget *displays = fx.ctx().transmitterUi->Frame_output;
    // Both rectangles are in global coordinates; frameGeometry includes the panel's frame.
    const QRect shown(displays->mapToGlobal(QPoint(0, 0)), displays->size());
    QVERIFY(!panel->frameGeometry().intersects(shown));

    panel->close();
    // Closing the panel from its own window unchecks the opener as well.
    QVERIFY(!opener->isChecked());
}

void TestEngineerTools::enterMovesThroughTheSteps()
{
    AppFixture fx;
    fx.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window()));
    Ui::TransmitterPage &ui = *fx.ctx().transmitterUi;
    QVERIFY(ui.Text_iul->isEnabled() && ui.Text_iuh->isEnabled());

    ui.Text_iul->setFocus();
    QTest::keyClick(ui.Text_iul, Qt::Key_Return);
    // Return in the lower entry moves focus on to the upper one.
    QCOMPARE(fx.window().focusWidget(), static_cast<QWidget *>(ui.Text_iuh));
    // The live displays are not entries: Enter passes them by.
    QTest::keyClick(ui.Text_iuh, Qt::Key_Return);
    QWidget *next = fx.window().focusWidget();
    QVERIFY(next != ui.Text_iuh);
    // The second Return skips every widget inside Frame_output.
    QVERIFY(!ui.Frame_output->isAncestorOf(next));
}

void TestEngineerTools::keysRefusedAsTheButton()
{
    AppFixture fx;
    // A linked simulator and a cleared trace, so requests() holds only what the key presses send.
    fx.attachLink();
    ui::WindowKeys &keys = fx.window().extras().keys();
    Ui::TransmitterPage &ui = *fx.ctx().transmitterUi;
    fx.clearTrace();
    // Not on the page shown: nothing to press.
    fx.ctx().tabs->setCurrentIndex(0);
    // With tab 0 current the button's page is not shown, so press refuses it and nothing is sent.
    QVERIFY(!keys.press(ui.Command_read_all));
    QVERIFY(fx.requests().isEmpty());
    fx.ctx().tabs->setCurrentIndex(1);
    ui.Command_read_all->setEnabled(false);
    // A disabled button is refused too, even with its page shown.
    QVERIFY(!keys.press(ui.Command_read_all));
    ui.Command_read_all->setEnabled(true);
    QVERIFY(keys.press(ui.Command_read_all));
    // Enabled and shown, the press goes through and requests reach the simulator.
    QVERIFY(!fx.requests().isEmpty());
}

QTEST_MAIN(TestEngineerTools)
#include "tst_engineer_tools.moc"
