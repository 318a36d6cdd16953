#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

struct AppContext;

// The board's DAC base-current calibration (step 2 of the transmitter page,
// "DAC自动校准"), the two "输出查看" buttons beside BSL and BSH, and the
// "DAC读写" frame of the raw memory page.
class DacCalibration : public QObject {
    Q_OBJECT
public:
    // Settling times of the loop after a code was put on the DAC.
    static constexpr int kFirstSettleMs = 1800;
    static constexpr int kSecondSettleMs = 2000;
    static constexpr int kAmmeterTimeoutMs = 400;
    static constexpr int kLinkTestTimeoutMs = 500;

    // Connects the buttons of both pages; ctx must hold the forms, the
    // board and the wait service.
    DacCalibration(AppContext &ctx, QObject *parent = nullptr);

    // "DAC自动校准": measures the board's code-to-current line at two codes,
    // computes BSL/BSH for the targets in "电流L"/"电流H", writes them twice
    // and saves.
    void calibrate();
    // "输出查看": the board's DAC outputs BSL or BSH.
    void outputLow();
    void outputHigh();
    // "DAC模式", and the two "写入DAC" of the raw memory page.
    void dacMode();
    void writeLowCode();
    void writeHighCode();

private:
    void outputView(const QString &name, const QString &codeText);
    void writeCode(const QString &text);
    // A DAC code typed by the operator, or nothing (after refusing it).
    std::optional<double> dacCode(const QString &name, const QString &text);
    // A target current in mA; nothing, and its refusal added, when the text
    // does not convert.
    static std::optional<double> targetCurrent(const QString &key, const QString &text, QStringList &refusals);
    QString readAmmeter();
    void fail(const QString &message);
    bool writeCodes(qint16 bsl, qint16 bsh);

    AppContext &ctx;
};
