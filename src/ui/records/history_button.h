#pragma once

#include "ui/records/history_window.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMainWindow;
class QStatusBar;
class QToolButton;

namespace records {
class RecordStore;
}

namespace ui {

// The main window's way into the calibration records: the "校准记录"
// button in its status bar opens the history window (one; a second click
// brings it to the front with the list read again).
class HistoryLauncher : public QObject {
    Q_OBJECT
public:
    explicit HistoryLauncher(QMainWindow *window);
    ~HistoryLauncher() override;

    // The program's record store, borrowed. Until one is handed in, the
    // first opening opens the bench's store as the settings describe it
    // (records::StoreConfig::fromSettings).
    void setStore(records::RecordStore *store);
    records::RecordStore &store();

    // Shows the history window, making it if need be.
    HistoryWindow *open();
    HistoryWindow *window() const { return window_; }
    QToolButton *button() const { return button_; }

    // Opens the register of reference standards from the history window.
    std::function<void()> openReferences;

private:
    friend HistoryLauncher *installHistoryButton(QMainWindow *, QStatusBar *);

    QMainWindow *mainWindow_;
    records::RecordStore *store_ = nullptr;
    std::unique_ptr<records::RecordStore> ownStore_;
    QPointer<HistoryWindow> window_;
    QToolButton *button_ = nullptr;
};

// Puts the "校准记录" button into the status bar, after the widgets already
// there. Call it while the window is being built, before its layout is
// captured: the button then scales its font with the window, and it is never
// taller than the status bar's text panels, so the bar keeps its height.
HistoryLauncher *installHistoryButton(QMainWindow *window, QStatusBar *bar);

} // namespace ui
