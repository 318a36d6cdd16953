/*
 * Builds the real test window on an in-process simulator and records everything it would show or
 * ask, so tests can drive it and check the results. The port catalog offers a "SIM" entry whose
 * links all talk to the one simulator and wait on the fixture's virtual clock. The window's
 * operator hooks are replaced with lambdas that append to the public lists and return the test's
 * chosen answers. The constructor also fills the TestContext with pointers into the window and its
 * model. The destructor tears these down in an explicit order.
 */
#include "support/app_fixture.h"

#include "model/link/reconnect.h"
#include "model/state/control_names.h"
#include "model/state/form_state.h"
#include "tool_link/tool_exchange.h"
#include "ui/window/window_operator.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>

AppFixture::AppFixture(const Options &options) : sim_(std::make_unique<sim::Kr21Simulator>())
{
    // Leaving out the system's ports keeps port searches in tests from reaching real serial
    // devices.
    ports_.setIncludeSystemPorts(false);
    // Each time "SIM" is opened, a fresh SimulatedLink is built on the same simulator, so every
    // link sees one device state and adds to one request trace.
    ports_.addSpecialEntry(QStringLiteral("SIM"), [this](const QString &entry) {
        auto link = std::make_unique<sim::SimulatedLink>(*sim_);
        link->setPortName(entry);
        // Slow replies arrive in the virtual time the exchange waits in.
        link->setClock(&wait_);
        return std::unique_ptr<core::SerialLink>(std::move(link));
    });

    ui::WindowServices services;
    services.wait = &wait_;
    services.ports = &ports_;
    services.programDir = skinDir_.path();
    services.configDir = QDir(skinDir_.path()).filePath(QStringLiteral("config"));
    services.records = options.records;
    services.settings = options.settings;
    window_ = std::make_unique<ui::frmTest>(services);
    // A no-op exit function keeps the test process running when the window asks to quit.
    window_->setExitFunction([](int) {});

    ui::WindowOperator &op = window_->windowOperator();
    op.messageBox = [this](const QString &text) { messages.append(text); };
    op.statusTap = [this](const QString &text) { statusTexts.append(text); };
    op.question = [this](const QString &text) {
        questions.append(text);
        return questionAnswer;
    };
    op.choice = [this](const QString &text, const QStringList &answers) {
        choices.append(text);
        choiceAnswers.append(answers);
        return choiceAnswer;
    };
    // Each poll of a cancellable wait counts one step, and returning false cancels it. With
    // cancelWaitAt 2, the first poll (step 1) continues and the second (step 2) cancels. With 0,
    // the count starts at 1 and never matches.
    op.waiting = [this](const QString &) { return ++waitSteps != cancelWaitAt; };

    // These pointers stay valid only while window_ lives.
    model::BoardModel &m = window_->model();
    ctx_.model = &m;
    ctx_.exchange = &m.exchange();
    ctx_.board = &m.board();
    ctx_.wait = &m.wait();
    ctx_.ports = &m.ports();
    ctx_.guard = &m.runner();
    ctx_.timerAdc = &m.calibration().timer();
    ctx_.timerAmp = &m.ammeterTimer();
    ctx_.timerVot = &m.voltmeterTimer();
    ctx_.connection = &m.connection();
    ctx_.points = &m.points();
    ctx_.calibration = &m.calibration();
    ctx_.live = &m.live();
    ctx_.input = &window_->inputGuard();
    ctx_.window = window_.get();
    ctx_.tabs = window_->tabs();
    ctx_.progress = window_->progressBar();
    ctx_.meterUi = &window_->meterUi();
    ctx_.transmitterUi = &window_->transmitterUi();
    ctx_.rawUi = &window_->rawUi();
    // Tab indices 0, 1 and 2 are taken to be the meter, transmitter and raw-memory pages.
    ctx_.meterPage = window_->tabs()->widget(0);
    ctx_.transmitterPage = window_->tabs()->widget(1);
    ctx_.rawPage = window_->tabs()->widget(2);
}

AppFixture::~AppFixture()
{
    // The window goes first because its exchange holds a raw pointer to directLink_. The link goes
    // before the simulator it was built on. Plain member destruction would free directLink_ before
    // window_.
    window_.reset();
    directLink_.reset();
    sim_.reset();
}

void AppFixture::attachLink()
{
    // Going through the catalog's "SIM" entry gives this link the virtual clock, just as a
    // connection made through the buttons would get.
    directLink_ = ports_.createLink(QStringLiteral("SIM"));
    directLink_->open();
    // The exchange only borrows the link; directLink_ keeps ownership.
    ctx_.exchange->setLink(directLink_.get());
    window_->model().reconnect().showConnection();
}

bool AppFixture::connectThroughButtons()
{
    auto *find = this->find<QAbstractButton>(QStringLiteral("Command1_find_com"));
    auto *connect = this->find<QAbstractButton>(QStringLiteral("Command_LJ_EVM"));
    if (!find || !connect)
        return false;
    // The buttons are clicked in the user's order: port search first, then connection.
    find->click();
    connect->click();
    // The model's caption: the window shows it in its language.
    return window_->model().form().text(model::key(model::Element::Caption)) == model::Connection::connectedCaption();
}

QStringList AppFixture::requests() const
{
    // The trace is shared by every link on this simulator.
    return sim_->trace().requests();
}

void AppFixture::clearTrace()
{
    sim_->trace().clear();
}
