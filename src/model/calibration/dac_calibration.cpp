#include "model/calibration/dac_calibration.h"
#include "model/tr.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/calibration/dac_fit.h"
#include "model/link/session.h"
#include "model/live/live_measurement.h"
#include "model/parameters/board_identity.h"
#include "model/state/control_names.h"
#include "model/state/operator.h"
#include "text/number_text.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <utility>

namespace model {

namespace {

using core::boardtext::kOk;
QString nothingWritten()
{
    return model::Tr::tr("本次校准已停止，未写入任何数据。");
}

// Pauses between the steps into configuration mode.
constexpr int kDacAfterPowerOffMs = 100;
constexpr int kViewAfterPowerOffMs = 70;

const QString kBsl = parameterKey("dac_code_low");
const QString kBsh = parameterKey("dac_code_high");
const QString kTargetLow = parameterKey("dac_target_low");
const QString kTargetHigh = parameterKey("dac_target_high");

QString fitFailure(const dacfit::Result &fit, const QString &i1, const QString &i2)
{
    switch (fit.outcome) {
    case dacfit::Outcome::FirstReadingNoNumber:
        return model::Tr::tr("调试器电流表读数无效：写入DAC值%1后读到“%2”。").arg(dacfit::kFirstCode).arg(i1)
               + nothingWritten();
    case dacfit::Outcome::SecondReadingNoNumber:
        return model::Tr::tr("调试器电流表读数无效：写入DAC值%1后读到“%2”。").arg(dacfit::kSecondCode).arg(i2)
               + nothingWritten();
    case dacfit::Outcome::EqualReadings:
        return model::Tr::tr("调试器电流表两次读数相同（%1 mA 和 %2 mA），电流不随DAC值变化，无法计算校准值。")
                   .arg(i1, i2)
               + nothingWritten();
    case dacfit::Outcome::CodeOutOfRange:
        return model::Tr::tr(
                   "计算出的DAC值超出范围：BSL=%1，BSH=%2（允许-32768至32767）。调试器电流表读数为 %3 mA 和 %4 mA。")
                   .arg(fit.bsl)
                   .arg(fit.bsh)
                   .arg(i1, i2)
               + nothingWritten();
    case dacfit::Outcome::Ok:
        break;
    }
    return {};
}

} // namespace

DacCalibration::DacCalibration(BoardModel &m) : m_(m) {}

std::optional<DacTargets> DacCalibration::checkTargets(const QString &low, const QString &high, QStringList *refusals)
{
    QStringList problems;
    const auto lowMilli = targetCurrent(kTargetLow, low, problems);
    const auto highMilli = targetCurrent(kTargetHigh, high, problems);
    // Compared as the fields store them: "4.0001" and "4.0004" are one target.
    if (lowMilli && highMilli && *lowMilli >= *highMilli)
        problems << model::Tr::tr("电流L（%1 mA）必须小于电流H（%2 mA），未校准。")
                        .arg(core::numtext::formatPattern(*lowMilli / 1000.0, QStringLiteral("0.000")),
                             core::numtext::formatPattern(*highMilli / 1000.0, QStringLiteral("0.000")));
    if (!problems.isEmpty()) {
        if (refusals)
            *refusals << problems;
        return std::nullopt;
    }
    return DacTargets{*core::numtext::parseNumber(low), *core::numtext::parseNumber(high)};
}

QString DacCalibration::targetText(double milliamperes)
{
    return QString::number(milliamperes, 'g', QLocale::FloatingPointShortest);
}

QString DacCalibration::question(bool calibrationModeOn)
{
    return model::Tr::tr("DAC自动校准将驱动板卡的输出电流（DAC值 %1 和 %2，约 4 秒），由调试器电流表测量，"
                         "算出 BSL、BSH 并立即保存到板卡。%3\n开始校准吗？")
        .arg(dacfit::kFirstCode)
        .arg(dacfit::kSecondCode)
        .arg(calibrationModeOn ? model::Tr::tr("校准使能将关闭。") : QString());
}

bool DacCalibration::calibrate(Consent consent)
{
    const bool ok = calibrateSteps(consent);
    if (!outcome_.reading1.isEmpty() || ok) {
        const Outcome &o = outcome_;
        m_.note(QStringLiteral("dac-calibration"), {{QStringLiteral("ok"), ok},
                                                    {QStringLiteral("targetLow"), m_.form().text(kTargetLow)},
                                                    {QStringLiteral("targetHigh"), m_.form().text(kTargetHigh)},
                                                    {QStringLiteral("reading1"), o.reading1},
                                                    {QStringLiteral("reading2"), o.reading2},
                                                    {QStringLiteral("bslBefore"), o.bslBefore},
                                                    {QStringLiteral("bshBefore"), o.bshBefore},
                                                    {QStringLiteral("bslAfter"), o.bslAfter},
                                                    {QStringLiteral("bshAfter"), o.bshAfter},
                                                    {QStringLiteral("normalOutput"), outputRestored_}});
    }
    return ok;
}

bool DacCalibration::calibrate(const DacTargets &targets, Consent consent)
{
    FormState &form = m_.form();
    for (const auto &[key, target] : {std::pair{kTargetLow, targets.low}, std::pair{kTargetHigh, targets.high}}) {
        if (core::numtext::parseNumber(form.text(key)) != target)
            form.setText(key, targetText(target));
    }
    return calibrate(consent);
}

bool DacCalibration::calibrateSteps(Consent consent)
{
    core::Board &board = m_.board();
    FormState &form = m_.form();
    outcome_ = {};
    dacDriven_ = modeEnded_ = outputRestored_ = false;
    outcome_.bslBefore = form.text(kBsl);
    outcome_.bshBefore = form.text(kBsh);

    // The codes are computed for the targets and saved at once: the targets
    // must convert as write all would store them, L below H, and a board's
    // good codes must never be replaced by codes for a target that was
    // mistyped.
    QStringList refusals;
    const auto targets = checkTargets(form.text(kTargetLow), form.text(kTargetHigh), &refusals);
    if (!targets) {
        session::refuse(m_, refusals);
        return false;
    }

    // The board's output is driven and its codes saved: only when agreed.
    const bool modeWasOn = m_.calibration().isOn();
    if (consent == Consent::Ask && !m_.op().ask(question(modeWasOn))) {
        m_.status(model::Tr::tr("DAC自动校准未开始，未写入板卡。"));
        return false;
    }
    if (!m_.identity().confirm())
        return false;
    if (!m_.startChange(QStringLiteral("dac-calibration"),
                        {{QStringLiteral("targetLow"), form.text(kTargetLow)},
                         {QStringLiteral("targetHigh"), form.text(kTargetHigh)},
                         {QStringLiteral("codes"), QJsonArray{dacfit::kFirstCode, dacfit::kSecondCode}},
                         {QStringLiteral("bslBefore"), form.text(kBsl)},
                         {QStringLiteral("bshBefore"), form.text(kBsh)}}))
        return false;

    // Calibration mode ends here, without a word to the board; the status
    // line says so at the end.
    modeEnded_ = modeWasOn;
    m_.live().endSilently();

    m_.progress().setValue(20);
    const bool entered = session::enterConfig(m_, kDacAfterPowerOffMs, session::kAfterEnterConfigMs);

    if (!session::boardAnswers(m_)) {
        if (modeEnded_)
            m_.status(QString(core::boardtext::boardSilent()) + endNote());
        return false;
    }
    if (!entered)
        return fail(core::boardtext::writeFailed());

    // Green from here while it runs; only success leaves it green.
    m_.progress().setMaximum(100);
    form.setGreen(key(Action::DacCalibrate), true);
    m_.status(model::Tr::tr("读取数据。"));
    // From here the board's loop carries the DAC code register, whatever
    // the board answers.
    dacDriven_ = true;
    if (!board.DacMode())
        return fail(core::boardtext::writeFailed());

    // The loop current at two codes gives the board's line. A code the
    // board did not take would make its reading meaningless.
    m_.status(model::Tr::tr("写入零位DAC值。"));
    m_.progress().setValue(50);
    if (board.writeDacCode(dacfit::kFirstCode) != kOk)
        return fail(core::boardtext::writeFailed());
    m_.wait().sleepMs(kFirstSettleMs);
    const QString i1 = readAmmeter();
    outcome_.reading1 = i1;
    m_.note(QStringLiteral("dac-reading"),
            {{QStringLiteral("code"), dacfit::kFirstCode}, {QStringLiteral("current"), i1}});

    m_.progress().setValue(80);
    m_.status(model::Tr::tr("写入满度DAC值。"));
    if (board.writeDacCode(dacfit::kSecondCode) != kOk)
        return fail(core::boardtext::writeFailed());
    m_.wait().sleepMs(kSecondSettleMs);
    const QString i2 = readAmmeter();
    outcome_.reading2 = i2;
    m_.note(QStringLiteral("dac-reading"),
            {{QStringLiteral("code"), dacfit::kSecondCode}, {QStringLiteral("current"), i2}});

    m_.progress().setValue(100);
    m_.status(model::Tr::tr("计算校准值。"));
    const dacfit::Result fit = dacfit::fit(i1, i2, targets->low, targets->high);
    if (!fit.ok())
        return fail(fitFailure(fit, i1, i2));
    form.setText(kBsh, QString::number(fit.bsh));
    form.setText(kBsl, QString::number(fit.bsl));
    outcome_.bslAfter = form.text(kBsl);
    outcome_.bshAfter = form.text(kBsh);

    // The codes go to the board twice, then the board saves them. A failed
    // write leaves them in their fields for write all.
    m_.progress().setValue(0);
    if (!writeCodes(qint16(fit.bsl), qint16(fit.bsh)) || !writeCodes(qint16(fit.bsl), qint16(fit.bsh))
        || !board.SaveParameters())
        return fail(core::boardtext::writeFailed());
    outcome_.saved = true;
    outputRestored_ = backToNormalOutput();
    form.setGreen(key(Action::DacCalibrate), true);
    const QString done = model::Tr::tr("当前板卡DAC基准电流校准成功。");
    m_.status(done + endNote());
    if (!outputRestored_)
        m_.warning(done + QLatin1Char('\n') + endNote().trimmed());
    form.setEnabled(key(Element::NormalisationFrame), false);
    return true;
}

bool DacCalibration::backToNormalOutput()
{
    // Out of configuration mode the board drives its loop from its
    // measurement again, as after read all, instead of holding the last
    // code (19000, about 20 mA) on the meter.
    return m_.board().LeaveConfig();
}

QString DacCalibration::endNote() const
{
    QString note;
    if (dacDriven_ && !outputRestored_)
        note += model::Tr::tr(" 板卡未确认退出DAC模式，输出电流可能仍为DAC值，请给板卡重新上电。");
    if (modeEnded_)
        note += model::Tr::tr(" 校准使能已关闭。");
    return note;
}

std::optional<qint16> DacCalibration::targetCurrent(const QString &key, const QString &text, QStringList &refusals)
{
    // The same rule as write all, which keeps the target in thousandths of
    // a milliampere; the fit itself takes the number as typed.
    const core::params::Field *field = core::params::findByName(key);
    const core::params::Conversion c = core::params::valueFromText(*field, text);
    if (!c.ok()) {
        refusals << core::params::refusalMessage(*field, text, c.problem);
        return std::nullopt;
    }
    return qint16(c.value->integer);
}

bool DacCalibration::writeCodes(qint16 bsl, qint16 bsh)
{
    core::Board &board = m_.board();
    return board.wr_int(bsl, core::params::findByName(kBsl)->address) == kOk
           && board.wr_int(bsh, core::params::findByName(kBsh)->address) == kOk;
}

QString DacCalibration::readAmmeter()
{
    const QString reading = core::numtext::formatTextWithPattern(
        m_.exchange().Comm_Send(QStringLiteral("A_ADP"), kAmmeterTimeoutMs), QStringLiteral("0.000"));
    m_.form().setText(key(Element::LoopCurrent), reading);
    return reading;
}

bool DacCalibration::fail(const QString &message)
{
    // A calibration that did not finish must not look finished, nor leave
    // the board's loop at a calibration code.
    m_.form().setGreen(key(Action::DacCalibrate), false);
    if (dacDriven_)
        outputRestored_ = backToNormalOutput();
    const QString note = endNote().trimmed();
    session::stop(m_, note.isEmpty() ? message : message + QLatin1Char('\n') + note);
    return false;
}

void DacCalibration::outputLow()
{
    outputView(QStringLiteral("BSL"), m_.form().text(kBsl));
}

void DacCalibration::outputHigh()
{
    outputView(QStringLiteral("BSH"), m_.form().text(kBsh));
}

std::optional<double> DacCalibration::dacCode(const QString &name, const QString &text)
{
    const core::params::Conversion c = core::params::dacCodeFromText(text);
    if (!c.ok()) {
        session::refuse(m_,
                        {core::params::refusalMessage(
                            name, text, c.problem,
                            QStringLiteral("%1 ~ %2").arg(core::params::kDacCodeMin).arg(core::params::kDacCodeMax))});
        return std::nullopt;
    }
    return double(c.value->integer);
}

void DacCalibration::outputView(const QString &name, const QString &codeText)
{
    const auto code = dacCode(name, codeText);
    if (!code)
        return;
    core::Board &board = m_.board();
    // Each step needs the one before; the loop shows the code only if all took.
    if (!session::enterConfig(m_, kViewAfterPowerOffMs, 0, false) || !board.DacMode()
        || board.writeDacCode(*code) != kOk)
        session::stop(m_, core::boardtext::writeFailed());
}

void DacCalibration::dacMode()
{
    m_.board().DacMode();
}

void DacCalibration::writeLowCode()
{
    writeCode(m_.form().text(key(Element::RawDacLow)));
}

void DacCalibration::writeHighCode()
{
    writeCode(m_.form().text(key(Element::RawDacHigh)));
}

void DacCalibration::writeCode(const QString &text)
{
    if (const auto code = dacCode(QStringLiteral("DAC"), text))
        m_.board().writeDacCode(*code);
}

} // namespace model
