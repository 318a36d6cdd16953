#pragma once

#include "model/verification/verification.h"
#include "records/audit.h"
#include "records/references.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QEventLoop;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSettings;
class QTableWidget;

namespace model {
class BoardModel;
}
namespace sim {
class Kr21Simulator;
}

namespace ui {

class frmTest;
class ReferencesDialog;
class WindowRecords;

// The verification of a board ("校准前校验", "校准后校验", "校验"), a window
// of its own beside the main window: the test points (kept in the settings),
// the tolerances, and while it runs the reference each point asks for. The
// operator applies it and types what the reference instrument shows, or
// chooses "采用标称值" (recorded as nominal, not measured; an empty field
// is never taken for it); on the simulator the program applies the
// references itself and nobody types. Every point's results show in the
// table as they come, the verdict below them. The dialog's title names the
// verification due; when that changes (as left after a write all), the
// table and verdict of the run before are cleared.
//
// The references it measures with are chosen from the bench's register
// (remembered in "verification/references"); the tool's ammeter measures
// the current unless a current reference is chosen. A reference retired or
// past its due date keeps "开始校验" disabled, the reason beside it, unless
// an administrator lets one past its due date be used for the next run,
// with a reason (on the audit trail before the run). The bench's
// temperature and humidity are confirmed once a shift; a run without them
// says so on its certificate.
class VerificationDialog : public QDialog {
    Q_OBJECT
public:
    // settingsFile: an INI file for the test points; empty: the program's
    // settings.
    VerificationDialog(model::BoardModel &m, QWidget *parent = nullptr, const QString &settingsFile = {});

    // Told of every change of the settings it keeps (the test points), for
    // the audit trail of the bench's configuration.
    std::function<void(const QList<records::SettingChange> &)> configurationChanged;
    ~VerificationDialog() override;

    // The window's records: the register of references is the records
    // database's, and an override or a change of the register is made by
    // the hand they confirm. Without them no reference can be chosen.
    void setRecords(WindowRecords *records);
    // Reads the register again and judges the chosen references.
    void refreshReferences();
    // The serials chosen, in the order listed.
    QStringList chosenReferences() const;
    // "参考标准…": the register.
    ReferencesDialog *openRegister();
    // "越期使用…": an administrator lets the chosen references past their
    // due date be used for the next run.
    void overrideOverdue();
    // "确认": the temperature and humidity typed (or shown from before)
    // are the bench's for this shift. False, with the problem shown, when
    // one is no number in its range.
    bool confirmEnvironment();
    // Tests answer here instead of the prompt (nullopt: cancelled).
    std::function<std::optional<QString>()> askOverrideReason;

    // Starts the verification with the points in the points field (the
    // "开始校验" click). Refused, with the reason below the table, while
    // another operation runs or when the points do not convert.
    void start();
    // The "取消" click: a waiting reference is refused and the run ends.
    void cancelRun();
    bool isRunning() const { return running_; }
    bool isPrompting() const { return promptLoop_ != nullptr; }

    // The "确定" click at a reference: the typed value (an empty field is
    // refused with a word).
    void acceptReference();
    // The "采用标称值" click: the point's nominal value, not measured.
    void acceptNominal();

protected:
    void reject() override;
    void changeEvent(QEvent *event) override;

private:
    void showHeaders();
    std::optional<model::Verification::Reference> askReference(const model::Verification::Prompt &prompt);
    void clearResults();
    void showMoment();
    void addRow(int index);
    void showVerdict();
    void updateButtons();
    model::VerificationSettings loadSettings() const;
    void storePoints(const QList<double> &points);
    std::unique_ptr<QSettings> settings() const;
    void judgeReferences();
    void showEnvironment();
    // The typed conditions; false, with the problem shown, when one is
    // no number in its range.
    bool typedEnvironment(std::optional<double> *temperature, std::optional<double> *humidity);
    QString referencesDatabase() const;

    model::BoardModel &m_;
    QString settingsFile_;

    QLabel *title_ = nullptr;
    QLineEdit *points_ = nullptr;
    QLabel *tolerance_ = nullptr;
    QLabel *prompt_ = nullptr;
    QLineEdit *reference_ = nullptr;
    QPushButton *accept_ = nullptr;
    QPushButton *nominal_ = nullptr;
    QTableWidget *table_ = nullptr;
    QLabel *verdict_ = nullptr;
    QLabel *uncertainty_ = nullptr; // the inputs left out, TURs below 4:1, hysteresis
    QPushButton *start_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *close_ = nullptr;

    QListWidget *references_ = nullptr;
    QLabel *ammeter_ = nullptr;
    QLabel *referenceProblem_ = nullptr;
    QPushButton *overrideButton_ = nullptr;
    QPushButton *register_ = nullptr;
    QLineEdit *temperature_ = nullptr;
    QLineEdit *humidity_ = nullptr;
    QPushButton *confirmEnvironment_ = nullptr;
    QLabel *environment_ = nullptr;
    WindowRecords *records_ = nullptr;
    QPointer<ReferencesDialog> registerDialog_;
    records::ReferenceResolution resolution_;
    // An administrator's word for the serials chosen when it was given.
    std::optional<records::OverdueOverride> override_;
    QStringList overrideFor_;
    bool overrideOffered_ = false;
    bool environmentTyped_ = false;
    bool environmentValid_ = true;
    bool running_ = false;
    bool startPending_ = false;
    QEventLoop *promptLoop_ = nullptr;
    std::optional<model::Verification::Reference> answer_;
    double nominalValue_ = 0;
    // Which verification the table shows; nothing while it is empty.
    std::optional<model::Verification::As> shownAs_;
};

// The window's offer of a verification: a button in the status bar that
// opens the dialog, and names and highlights the verification that is due
// (as found once a board was connected and read, as left after a verified
// write all). It never starts one by itself.
void installVerificationOffer(frmTest &window);

// While the window talks to this simulator ("SIM"), the verification puts
// each reference on the simulated board's input itself.
void installSimulatorReference(model::BoardModel &m, sim::Kr21Simulator &simulator);

} // namespace ui
