#include "model/board_model.h"
#include "model/tr.h"

#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "model/calibration/calibration_mode.h"
#include "model/calibration/dac_calibration.h"
#include "model/calibration/linearisation_points.h"
#include "model/calibration/normalisation.h"
#include "model/engineering/raw_memory.h"
#include "model/link/connection.h"
#include "model/link/failure_cause.h"
#include "model/link/reconnect.h"
#include "model/live/live_measurement.h"
#include "model/live/live_stability.h"
#include "model/meters/tool_meters.h"
#include "model/parameters/board_identity.h"
#include "model/parameters/option_rules.h"
#include "model/parameters/parameter_operations.h"
#include "model/state/control_names.h"
#include "model/state/operator.h"
#include "model/verification/verification.h"

namespace model {

namespace {

// The window's controls as the program starts: every text box with its
// first text, every list with its items and no selection, the bars empty,
// write all and the normalisation frame not yet usable.
void defineForm(FormState &form)
{
    for (const core::params::Field &field : core::params::fields()) {
        if (field.form != core::params::TextForm::ListIndex)
            form.defineText(core::params::stateKey(field));
        if (field.hasList())
            form.defineList(core::params::listKey(field), core::params::itemTexts(field));
    }
    form.defineText(key(Element::OutputModeCode));
    form.defineText(parameterKey("board_id"), QStringLiteral("---------"));
    form.defineText(key(Element::Millivolts));
    form.defineText(key(Element::LoopCurrent), QStringLiteral("0.000"));
    form.defineText(key(Element::PercentLabel), QStringLiteral("0%"));
    form.setValue(key(Element::PercentBar), 0);

    for (Element meterField = Element::AmmeterAdc; meterField <= Element::VoltmeterAdp;
         meterField = Element(int(meterField) + 1))
        form.defineText(key(meterField));
    form.defineText(key(Element::SingleSend), QStringLiteral("VER"));
    form.defineText(key(Element::SingleReceive));
    form.defineText(key(Element::RawAddress), QStringLiteral("0"));
    form.defineText(key(Element::RawCount), QStringLiteral("3"));
    form.defineText(key(Element::RawData));
    form.defineText(key(Element::RawDacLow), QStringLiteral("3762"));
    form.defineText(key(Element::RawDacHigh), QStringLiteral("18786"));
    form.defineText(key(Element::Caption), Connection::caption());

    form.defineList(key(Element::PortList), {});
    form.defineList(key(Element::Pages), {model::Tr::tr("调试器电流/电压表校准"), model::Tr::tr("变送器校准(用户操作)"),
                                          QStringLiteral("Tab 2")});

    for (Action action : allActions())
        form.defineControl(key(action));
    form.defineControl(key(Element::NormalisationFrame));
    form.setEnabled(key(Action::WriteAll), false);
    form.setEnabled(key(Element::NormalisationFrame), false);
    // Read all needs the tool (see Reconnect::showConnection).
    form.setEnabled(key(Action::ReadAll), false);
}

} // namespace

BoardModel::BoardModel(core::WaitService &wait, core::PortCatalog &ports, Operator &op, QObject *parent)
    : QObject(parent),
      wait_(wait),
      ports_(&ports),
      op_(op),
      exchangeStatus_(op),
      boardStatus_(op, core::boardtext::readOk()),
      exchange_(wait, exchangeStatus_),
      board_(exchange_, boardStatus_),
      progress_(op),
      timerAmp_(runner_),
      timerVot_(runner_)
{
    defineForm(form_);
    // The transmitter page is the one shown first.
    form_.setIndex(key(Element::Pages), 1);

    // A held result gives way to whatever the operator does next.
    connect(&runner_, &OperationRunner::operationStarted, this, [this] { boardStatus_.release(); });

    calibration_ = std::make_unique<CalibrationMode>(form_, runner_);
    // In the order their change handlers must run: a connection reads the
    // meters; the pair rules come before read all and the live values,
    // which set hidden boxes and rely on their lists following.
    meters_ = std::make_unique<ToolMeters>(*this);
    connection_ = std::make_unique<Connection>(*this);
    options_ = std::make_unique<OptionRules>(*this);
    live_ = std::make_unique<LiveMeasurement>(*this);
    stability_ = std::make_unique<LiveStability>(*this);
    parameters_ = std::make_unique<ParameterOperations>(*this);
    dac_ = std::make_unique<DacCalibration>(*this);
    points_ = std::make_unique<LinearisationPoints>(*this);
    normalisation_ = std::make_unique<Normalisation>(*this);
    rawMemory_ = std::make_unique<RawMemory>(*this);
    verification_ = std::make_unique<Verification>(*this);
    identity_ = std::make_unique<BoardIdentity>(*this);
    // Another board may sit behind the tool after any connection.
    connect(this, &BoardModel::journal, this, [this](const QString &kind) {
        if (kind == QLatin1String("connected"))
            identity_->reset();
    });

    // The exchange tells each frame once; everyone else reads the ring.
    exchange_.setObserver([this](const core::ExchangeRecord &record) { trace_.append(record); });
    failureCause_ = std::make_unique<FailureCause>(trace_, runner_);
    reconnect_ = std::make_unique<Reconnect>(*this);

    // Whatever ended an operation (its last step, a refusal, a stop, a
    // link that went away half-way), the bar does not stay part-full.
    connect(&runner_, &OperationRunner::operationEnded, this, [this] {
        if (!runner_.inOperation())
            progress_.reset();
    });
}

BoardModel::~BoardModel()
{
    // Nothing may tick into a half-destroyed model.
    timerAmp_.stop();
    timerVot_.stop();
    calibration_->timer().stop();
    reconnect_.reset();
    exchange_.setObserver({});
    exchange_.setLink(nullptr);
}

void BoardModel::showMemory()
{
    shownMemory_ = board_.image().bytes();
    emit memoryShown();
}

void BoardModel::status(const QString &text)
{
    op_.showStatus(text);
}

void BoardModel::message(const QString &text)
{
    op_.message(text);
}

void BoardModel::warning(const QString &text)
{
    lastWarning_ = text;
    op_.warning(text);
}

void BoardModel::note(const QString &kind, const QJsonObject &data)
{
    emit journal(kind, data);
}

bool BoardModel::startChange(const QString &operation, const QJsonObject &plan)
{
    auto refused = [this](const QString &why) {
        status(why);
        warning(why);
        return false;
    };
    if (changeGuard_) {
        if (const QString why = changeGuard_(false); !why.isEmpty())
            return refused(why);
    }
    QJsonObject data = plan;
    data.insert(QStringLiteral("operation"), operation);
    note(QStringLiteral("operation-started"), data);
    if (changeGuard_) {
        if (const QString why = changeGuard_(true); !why.isEmpty())
            return refused(why);
    }
    return true;
}

} // namespace model
