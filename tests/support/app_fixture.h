#pragma once

#include "ui/app_context.h"
#include "ui/frm_test.h"
#include "sim/kr21_simulator.h"
#include "sim/simulated_link.h"
#include "tool_link/port_catalog.h"
#include "tool_link/wait_service.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The real window on the in-process simulator, with waits in virtual time
// and message boxes recorded instead of shown. The port list offers only
// "SIM" (no machine ports), and the skin choice file lives in a temporary
// directory.
class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    sim::Kr21Simulator &sim() { return *sim_; }
    frmTest &window() { return *window_; }
    AppContext &ctx() { return window_->context(); }
    VirtualWaitService &wait() { return wait_; }
    PortCatalog &ports() { return ports_; }

    template <class T>
    T *find(const QString &objectName)
    {
        return window_->findChild<T *>(objectName);
    }

    // Message boxes shown so far, oldest first.
    QStringList messages;
    // Every status text shown so far, oldest first.
    QStringList statusTexts;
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
    VirtualWaitService wait_;
    PortCatalog ports_;
    QTemporaryDir skinDir_;
    std::unique_ptr<frmTest> window_;
    std::unique_ptr<SerialLink> directLink_;
};
