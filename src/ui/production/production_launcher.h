#pragma once

#include "model/production/line_runner.h"
#include "records/record_store.h"
#include "ui/production/production_view.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace core {
class WaitService;
}

namespace ui {

class frmTest;

// The main window's way to the production line: the "产线" button in its
// status bar opens the line's own window (made when first opened; closing
// it leaves the line running, and the button says how many stations run).
//
// The stations are those configured in the settings (each found on its
// port now by its identity), or, on the simulator, simulated tools of
// their own. Each board is recorded in the window's records database by
// the operator signed in (asked for when needed, as before any change of a
// board).
class ProductionLauncher : public QObject {
    Q_OBJECT
public:
    explicit ProductionLauncher(frmTest &window);
    ~ProductionLauncher() override;

    QPushButton *button() const { return button_; }
    // Shows the line's window, making it if need be.
    ProductionView *open();
    ProductionView *view() const { return view_; }

    // Before the first opening: count simulated stations instead of the
    // configured ones (the program's --simulator).
    void useSimulatedStations(int count, bool lineTiming = true);
    // Before the first opening: the records database the stations write to
    // (the program's own); unset: the window's database as the settings
    // describe it, nothing when the window records nothing.
    void setStoreConfig(const records::StoreConfig &config) { storeConfig_ = config; }

    // Tests: each station's clock (default real time), the procedure shown
    // first (default the example) and where the example's files go.
    std::function<std::unique_ptr<core::WaitService>(int station)> makeWait;
    QString procedurePath;
    QString exampleDir;

private:
    friend ProductionLauncher *installProductionButton(frmTest &window);
    void showRunning(int stations);
    std::optional<records::StoreConfig> recordsConfig() const;
    void configuredLine(ProductionSetup &setup) const;

    frmTest &window_;
    QPushButton *button_ = nullptr;
    QPointer<ProductionView> view_;
    int simulated_ = 0;
    bool lineTiming_ = true;
    std::optional<records::StoreConfig> storeConfig_;
};

// Puts the "产线" button into the window's status bar, after "校验".
ProductionLauncher *installProductionButton(frmTest &window);

} // namespace ui
