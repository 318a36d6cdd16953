#pragma once

#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/calibration/linearisation_points.h"
#include "model/link/connection.h"
#include "model/live/live_measurement.h"
#include "sim/kr21_simulator.h"
#include "sim/simulated_link.h"
#include "tool_link/port_catalog.h"
#include "tool_link/wait_service.h"
#include "ui/window/frm_test.h"
#include "ui/window/input_guard.h"

#include <QProgressBar>
#include <QStringList>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

class QSettings;

namespace records {
class RecordStore;
}

namespace Ui {
class MeterPage;
class TransmitterPage;
class RawMemoryPage;
} // namespace Ui

// What the tests reach of the window and its model, by the names the window
// gives them.
struct TestContext {
    model::BoardModel *model = nullptr;
    core::ToolExchange *exchange = nullptr;
    core::Board *board = nullptr;
    core::WaitService *wait = nullptr;
    core::PortCatalog *ports = nullptr;
    // One handler at a time: busy(), inOperation(), inTick().
    model::OperationRunner *guard = nullptr;
    model::ReaderTimer *timerAdc = nullptr;
    model::ReaderTimer *timerAmp = nullptr;
    model::ReaderTimer *timerVot = nullptr;
    model::Connection *connection = nullptr;
    model::LinearisationPoints *points = nullptr;
    model::CalibrationMode *calibration = nullptr;
    model::LiveMeasurement *live = nullptr;
    // The window's side: held input, disabled controls.
    ui::InputGuard *input = nullptr;

    QWidget *window = nullptr;
    QTabWidget *tabs = nullptr;
    QProgressBar *progress = nullptr;
    Ui::MeterPage *meterUi = nullptr;
    Ui::TransmitterPage *transmitterUi = nullptr;
    Ui::RawMemoryPage *rawUi = nullptr;
    QWidget *meterPage = nullptr;
    QWidget *transmitterPage = nullptr;
    QWidget *rawPage = nullptr;

    void showStatus(const QString &text) { model->status(text); }
};

// The real window on the in-process simulator, with waits in virtual time
// and message boxes and questions recorded instead of shown (questions are
// answered yes unless a test says otherwise). The port list offers only
// "SIM" (no machine ports), and the skin choice file lives in a temporary
// directory.
class AppFixture {
public:
    // What a test may lend the window (see WindowServices); both must
    // outlive the fixture.
    struct Options {
        records::RecordStore *records = nullptr;
        QSettings *settings = nullptr;
    };
    AppFixture() : AppFixture(Options()) {}
    explicit AppFixture(const Options &options);
    ~AppFixture();

    sim::Kr21Simulator &sim() { return *sim_; }
    ui::frmTest &window() { return *window_; }
    model::BoardModel &model() { return window_->model(); }
    TestContext &ctx() { return ctx_; }
    core::VirtualWaitService &wait() { return wait_; }
    core::PortCatalog &ports() { return ports_; }

    template <class T>
    T *find(const QString &objectName)
    {
        return window_->findChild<T *>(objectName);
    }

    // Message boxes shown so far, oldest first.
    QStringList messages;
    // Every status text shown so far, oldest first.
    QStringList statusTexts;
    // Every yes/no question asked so far, oldest first, each answered with
    // questionAnswer.
    QStringList questions;
    bool questionAnswer = true;
    // Every choice among named answers so far (the question, and its
    // answers), each answered with choiceAnswer: the default (0) unless a
    // test says otherwise.
    QStringList choices;
    QList<QStringList> choiceAnswers;
    int choiceAnswer = 0;
    // The steps of the waits the operator could cancel so far; the wait is
    // cancelled at step cancelWaitAt (1: the first; 0: never).
    int waitSteps = 0;
    int cancelWaitAt = 0;
    QString lastStatus() const { return statusTexts.isEmpty() ? QString() : statusTexts.last(); }

    // Makes the simulator's link the port of every exchange, as a successful
    // connection would (no meter reads, no timers).
    void attachLink();
    // Runs "找端口" and "连接KR21" through the real buttons.
    bool connectThroughButtons();

    // Requests the simulator answered so far (decoded texts, oldest first).
    QStringList requests() const;
    void clearTrace();

private:
    std::unique_ptr<sim::Kr21Simulator> sim_;
    core::VirtualWaitService wait_;
    core::PortCatalog ports_;
    QTemporaryDir skinDir_;
    std::unique_ptr<ui::frmTest> window_;
    std::unique_ptr<core::SerialLink> directLink_;
    TestContext ctx_;
};
