#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace model {

class BoardModel;

// The target currents of the DAC calibration, "电流L" and "电流H", in mA.
struct DacTargets {
    double low = 0;
    double high = 0;
};

// The board's DAC base-current calibration ("DAC自动校准"): the loop
// current is measured with the tool's ammeter at two DAC codes, which gives
// the board's line from code to current, and from it the codes BSL and BSH
// for the target currents "电流L" and "电流H"; they are written twice and
// saved. Also the two "输出查看" (BSL or BSH on the DAC) and the raw page's
// "DAC读写" frame.
class DacCalibration {
public:
    // Settling times of the loop after a code was put on the DAC.
    static constexpr int kFirstSettleMs = 1800;
    static constexpr int kSecondSettleMs = 2000;
    static constexpr int kAmmeterTimeoutMs = 400;

    explicit DacCalibration(BoardModel &m);

    // The target currents L and H, as the calibration takes them: each
    // converts as its field stores it (thousandths of a milliampere,
    // -32.768 ~ 32.767 mA), and L lies below H. Pure: the command line
    // checks its --low and --high with it before it connects.
    using Targets = DacTargets;
    static std::optional<DacTargets> checkTargets(const QString &low, const QString &high, QStringList *refusals);
    // A target as its field shows it when it is given as a number: the
    // shortest text that reads back as that very number ("4", "4.0004").
    static QString targetText(double milliamperes);

    // Whether the operator is asked before the board's output is driven:
    // the window asks; the command line's command is itself the consent.
    enum class Consent { Ask, Given };
    // True when the board saved the new codes. Whatever the outcome, once
    // the board's DAC was driven the board is sent back to its normal
    // output; calibration mode, when it was on, ends and the status line
    // says so.
    bool calibrate(Consent consent = Consent::Ask);
    // The same for these targets: they go into the fields "电流L" and
    // "电流H" first, as typed there (a field that shows that number already
    // keeps its text), so that the window shows them, the record names them
    // and write all keeps them; targets the fields cannot store, or L not
    // below H, are refused as typed ones are, and nothing is sent.
    bool calibrate(const DacTargets &targets, Consent consent = Consent::Ask);
    // The question the window asks first.
    static QString question(bool calibrationModeOn);
    // "输出查看": the board's DAC outputs BSL or BSH.
    void outputLow();
    void outputHigh();
    // "DAC模式", and the two "写入DAC" of the raw memory page.
    void dacMode();
    void writeLowCode();
    void writeHighCode();

    // What the last calibration measured and changed (for the record).
    struct Outcome {
        QString reading1;  // the ammeter at the first code, as shown
        QString reading2;  // … at the second code
        QString bslBefore; // the fields before and after
        QString bshBefore;
        QString bslAfter;
        QString bshAfter;
        bool saved = false;
    };
    const Outcome &lastOutcome() const { return outcome_; }

private:
    bool calibrateSteps(Consent consent);
    // Takes the board out of DAC mode (LeaveConfig): its loop follows its
    // measurement again. False when the board did not take it.
    bool backToNormalOutput();
    // What the status line and the messages add at the end.
    QString endNote() const;
    void outputView(const QString &name, const QString &codeText);
    void writeCode(const QString &text);
    // A DAC code typed by the operator, or nothing (after refusing it).
    std::optional<double> dacCode(const QString &name, const QString &text);
    // A target current in thousandths of a mA, as its field stores it;
    // nothing, and its refusal added, when the text does not convert.
    static std::optional<qint16> targetCurrent(const QString &key, const QString &text, QStringList &refusals);
    QString readAmmeter();
    bool fail(const QString &message);
    bool writeCodes(qint16 bsl, qint16 bsh);

    BoardModel &m_;
    Outcome outcome_;
    // Of the running calibration: the DAC was driven, calibration mode ended,
    // and whether the board is back at its normal output.
    bool dacDriven_ = false;
    bool modeEnded_ = false;
    bool outputRestored_ = false;
};

} // namespace model
