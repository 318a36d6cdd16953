#pragma once

#include "ui/window/layout_scaling.h"

#include <QMainWindow>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QSettings;
class QProgressBar;
class QTabWidget;
class QTimer;
namespace core {
class PortCatalog;
class WaitService;
} // namespace core

namespace model {
class BoardModel;
}

namespace records {
class RecordStore;
}

namespace Ui {
class MeterPage;
class TransmitterPage;
class RawMemoryPage;
} // namespace Ui

namespace ui {

class FormBinding;
class InputGuard;
class LiveMonitor;
class SkinSelector;
class WindowExtras;
class WindowOperator;
class WindowRecords;

// What the window is built on. Every pointer is borrowed and may be null;
// the window then makes its own (real time, the machine's own ports).
struct WindowServices {
    core::WaitService *wait = nullptr;
    core::PortCatalog *ports = nullptr;
    // Where the skin choice file and the skins lie; empty: the program's
    // own directory (and the user's configuration directory as fallback).
    QString programDir;
    QString configDir;
    // The calibration records' store; null: nothing is recorded.
    records::RecordStore *records = nullptr;
    // The bench's settings (the operator's name, whether write all asks
    // first); null: nothing is asked and nothing remembered.
    QSettings *settings = nullptr;
};

// The program's one window: the tool meter page, the transmitter page and
// the (hidden) raw memory page in `SSTab1`, the `ProgressBar` below them and
// `StatusBar1` with message, date and time.
//
// It shows the board model (model::BoardModel) and nothing else: its
// controls are bound to the model's form state by name (FormBinding), its
// buttons run the model's operations, and the model talks back through the
// status bar, the progress bar and message boxes (WindowOperator).
class frmTest : public QMainWindow {
    Q_OBJECT
public:
    // The design size, 14910 x 8745 twips at 15 twips a pixel.
    static constexpr int kDesignWidth = 994;
    static constexpr int kDesignHeight = 583;
    static QString caption();

    explicit frmTest(const WindowServices &services = {}, QWidget *parent = nullptr);
    ~frmTest() override;

    model::BoardModel &model() { return *model_; }
    InputGuard &inputGuard() { return *guard_; }
    WindowOperator &windowOperator() { return *operator_; }
    WindowRecords &records() { return *records_; }
    Ui::MeterPage &meterUi() { return *meterUi_; }
    Ui::TransmitterPage &transmitterUi() { return *transmitterUi_; }
    Ui::RawMemoryPage &rawUi() { return *rawUi_; }

    QTabWidget *tabs() const { return tabs_; }
    QProgressBar *progressBar() const { return progress_; }
    QLabel *statusPanel() const { return panelMessage_; }
    QLabel *datePanel() const { return panelDate_; }
    QLabel *timePanel() const { return panelTime_; }
    SkinSelector *skinSelector() const { return skinSelector_; }
    const WindowLayout &windowLayout() const { return layout_; }
    ui::LiveMonitor &liveMonitor() { return *liveMonitor_; }
    const FormBinding &formBinding() const { return *binding_; }

    // Ends the program at once, without a question, without saving and
    // without a further command to the tool ("关闭软件" and closing the
    // window). Tests replace what finally ends the process.
    void endProgram(int exitCode = 0);
    void setExitFunction(std::function<void(int)> exitFn) { exitFn_ = std::move(exitFn); }

    // Whether an operation talks with the tool (and so waits for a
    // connection) or not: port discovery and connection find the tool,
    // "变送反向" and "均分点" only rework the page's fields, restoring shows
    // its changes first, and the single-command test is how an engineer
    // asks a tool that does not connect.
    enum class Needs { Tool, NoTool };
    // A button that starts an operation: its click runs run as one
    // operation of the model's runner (refused while another runs), and it
    // is disabled while any runs.
    void addOperation(QAbstractButton *button, Needs needs, std::function<void()> run);
    // Whether the button's operation talks with the tool (see Needs).
    bool needsTool(const QAbstractButton *button) const { return toolButtons_.contains(button); }
    // Asked before an operation button's click runs; false refuses it (the
    // gate says why). Unset: every click runs.
    void setOperationGate(std::function<bool(QAbstractButton *)> gate) { gate_ = std::move(gate); }

    // The trace view, status history, engineer's access and keyboard.
    WindowExtras &extras() { return *extras_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildWindow();
    void createModel(const WindowServices &services);
    void connectOperations();
    void startUp();

    // Shows every text in the present language (frm_test_language.cpp).
    void retranslate();
    void applyDesignFonts();
    void prepareMemoryGrid();
    void showMemory();
    void onTabChanged(int index);
    void updateClock();
    void fitClockPanels();
    void exitNow(int exitCode);

    std::unique_ptr<Ui::MeterPage> meterUi_;
    std::unique_ptr<Ui::TransmitterPage> transmitterUi_;
    std::unique_ptr<Ui::RawMemoryPage> rawUi_;

    // Services the window owns when none were lent to it.
    std::unique_ptr<core::WaitService> ownWait_;
    std::unique_ptr<core::PortCatalog> ownPorts_;
    std::unique_ptr<WindowOperator> operator_;
    std::unique_ptr<model::BoardModel> model_;
    std::unique_ptr<InputGuard> guard_;
    std::unique_ptr<FormBinding> binding_;
    std::unique_ptr<WindowRecords> records_;
    std::unique_ptr<WindowExtras> extras_;

    WindowLayout layout_;
    WindowServices services_;

    QTabWidget *tabs_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QLabel *panelMessage_ = nullptr;
    QLabel *panelDate_ = nullptr;
    QLabel *panelTime_ = nullptr;
    QTimer *clock_ = nullptr;
    SkinSelector *skinSelector_ = nullptr;
    ui::LiveMonitor *liveMonitor_ = nullptr;
    int lastVisibleTab_ = 1;
    bool ending_ = false;

    std::function<void(int)> exitFn_;
    std::function<bool(QAbstractButton *)> gate_;
    QSet<const QAbstractButton *> toolButtons_;
};

} // namespace ui
