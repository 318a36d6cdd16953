#pragma once

#include "shell/operation_guard.h"
#include "tool_link/status_sink.h"

#include <QAbstractButton>
#include <QString>

#include <functional>

class Board;
class QProgressBar;
class QTabWidget;
class QWidget;
class PortCatalog;
class ToolExchange;
class WaitService;

class ToolMetersPage;
class ConnectionController;
class OptionLists;
class ParameterOperations;
class LiveMeasurement;
class DacCalibration;
class LinearisationPoints;
class Normalisation;
class RawMemoryPage;

namespace Ui {
class MeterPage;
class TransmitterPage;
class RawMemoryPage;
}

// What the pages share: the link, the board, the status and progress bars,
// the timers and each other. Cross-page effects (read all stops the live
// timer, fills the memory grid …) go through here, never through looking
// widgets up by name at run time.
struct AppContext {
    ToolExchange *exchange = nullptr;
    Board *board = nullptr;
    WaitService *wait = nullptr;
    StatusSink *status = nullptr;
    OperationGuard *guard = nullptr;
    PortCatalog *ports = nullptr;     // the entries port discovery tries

    QWidget *window = nullptr;
    QTabWidget *tabs = nullptr;      // SSTab1
    QProgressBar *progress = nullptr; // ProgressBar

    GuardedTimer *timerAdc = nullptr; // Timer_adc, live measurement
    GuardedTimer *timerAmp = nullptr; // Timer_amp, ammeter reader
    GuardedTimer *timerVot = nullptr; // Timer_VOT, voltmeter reader

    Ui::MeterPage *meterUi = nullptr;
    Ui::TransmitterPage *transmitterUi = nullptr;
    Ui::RawMemoryPage *rawUi = nullptr;
    // The pages themselves (a Ui struct has no member for its top widget).
    QWidget *meterPage = nullptr;       // Picture0
    QWidget *transmitterPage = nullptr; // Picture1
    QWidget *rawPage = nullptr;         // Picture2

    // A message box with a single OK button. Tests replace it with a recorder.
    std::function<void(const QString &)> messageBox;

    // The pages' controllers, set up by the window.
    ToolMetersPage *meters = nullptr;
    ConnectionController *connection = nullptr;
    OptionLists *options = nullptr;
    ParameterOperations *parameters = nullptr;
    LiveMeasurement *live = nullptr;
    DacCalibration *dac = nullptr;
    LinearisationPoints *points = nullptr;
    Normalisation *normalisation = nullptr;
    RawMemoryPage *rawMemory = nullptr;

    void showStatus(const QString &text)
    {
        if (status)
            status->showStatus(text);
    }
    void showMessage(const QString &text)
    {
        if (messageBox)
            messageBox(text);
    }

    // Runs handler as one operation on every click of button. The button
    // is disabled while any operation runs, and a click during a periodic
    // reading waits for its end, so handlers never nest.
    void onClick(QAbstractButton *button, std::function<void()> handler)
    {
        guard->addOperationControl(button);
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [this, handler = std::move(handler)] { guard->run(handler); });
    }
};
