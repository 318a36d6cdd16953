#include "support/app_fixture.h"

#include "ui/window_operator.h"
#include "tool_link/tool_exchange.h"

#include <QAbstractButton>
#include <QLabel>
#include <QDir>

AppFixture::AppFixture() : sim_(std::make_unique<sim::Kr21Simulator>())
{
    ports_.setIncludeSystemPorts(false);
    ports_.addSpecialEntry(QStringLiteral("SIM"), [this](const QString &entry) {
        auto link = std::make_unique<sim::SimulatedLink>(*sim_);
        link->setPortName(entry);
        // Slow replies arrive in the virtual time the exchange waits in.
        link->setClock(&wait_);
        return std::unique_ptr<SerialLink>(std::move(link));
    });

    WindowServices services;
    services.wait = &wait_;
    services.ports = &ports_;
    services.programDir = skinDir_.path();
    services.configDir = QDir(skinDir_.path()).filePath(QStringLiteral("config"));
    window_ = std::make_unique<frmTest>(services);
    window_->setExitFunction([](int) {});

    AppContext &c = window_->context();
    c.messageBox = [this](const QString &text) { messages.append(text); };
    if (auto *sink = dynamic_cast<StatusBarSink *>(c.status))
        sink->tap = [this](const QString &text) { statusTexts.append(text); };
}

AppFixture::~AppFixture()
{
    window_.reset();
    directLink_.reset();
    sim_.reset();
}

void AppFixture::attachLink()
{
    directLink_ = ports_.createLink(QStringLiteral("SIM"));
    directLink_->open();
    ctx().exchange->setLink(directLink_.get());
}

bool AppFixture::connectThroughButtons()
{
    auto *find = this->find<QAbstractButton>(QStringLiteral("Command1_find_com"));
    auto *connect = this->find<QAbstractButton>(QStringLiteral("Command_LJ_EVM"));
    if (!find || !connect)
        return false;
    find->click();
    connect->click();
    return window_->windowTitle().endsWith(QStringLiteral("//已建立连接!"));
}

QStringList AppFixture::requests() const
{
    return sim_->trace().requests();
}

void AppFixture::clearTrace()
{
    sim_->trace().clear();
}
