#pragma once

#include "model/verification/reference_standard.h"

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace records {
class RecordStore;
class References;
} // namespace records

namespace ui {

// One reference standard as its calibration certificate states it
// ("添加/重新校准参考标准"): a serial already registered records its
// recalibration. "确定" keeps the form open, the problem shown in red above
// the buttons, until the register could take what it says.
class ReferenceForm : public QDialog {
    Q_OBJECT
public:
    // from: the fields start with this reference (a recalibration).
    explicit ReferenceForm(const std::optional<model::verify::ReferenceStandard> &from, QWidget *parent = nullptr);

    // The reference the fields describe; nothing, with the problem shown,
    // when the register would refuse it.
    std::optional<model::verify::ReferenceStandard> reference();
    void accept() override;

private:
    QLineEdit *serial_ = nullptr;
    QLineEdit *model_ = nullptr;
    QLineEdit *maker_ = nullptr;
    QComboBox *kind_ = nullptr;
    QLineEdit *range_ = nullptr;
    QLineEdit *unit_ = nullptr;
    QLineEdit *accuracy_ = nullptr;
    QLineEdit *certificate_ = nullptr;
    QDateEdit *calibrated_ = nullptr;
    QDateEdit *due_ = nullptr;
    QLineEdit *traceability_ = nullptr;
    QLabel *problem_ = nullptr;
};

// The bench's register of reference standards ("参考标准"): every
// reference with its certificate and due date, one past its due date in
// red ("已过期"), one due within 30 days in amber; the tool's own ammeter
// as a row of its own (its accuracy is a setting, not a register entry).
// "添加/重新校准…" and "停用…" change the register, each by the hand
// whoChanges names (an administrator once the bench has users), with the
// audit event in the store audit gives; a refusal shows below the table.
class ReferencesDialog : public QDialog {
    Q_OBJECT
public:
    // Days before the due date from which a reference shows in amber.
    static constexpr int kDueSoonDays = 30;

    // databasePath: the bench's database; settingsFile: an INI file for
    // the ammeter's accuracy, empty: the program's settings.
    explicit ReferencesDialog(const QString &databasePath, QWidget *parent = nullptr,
                              const QString &settingsFile = QString());
    ~ReferencesDialog() override;

    // Reads the register again.
    void refresh();
    // "添加/重新校准…": the form, for the selected reference when one is.
    void addReference();
    // "停用…": the selected reference, with a reason.
    void retireSelected();

    // The tool's version text names its ammeter.
    void setToolVersion(const QString &version);
    // The day the due dates are judged on (tests); today when not set.
    void setToday(const QDate &today);

    QTableWidget *table() const { return table_; }
    QLabel *statusLabel() const { return status_; }

    // Who changes the register (nothing: refused, the reason already said).
    std::function<std::optional<QString>()> whoChanges;
    // Where the audit event of a change goes; null: no change can be made.
    std::function<records::RecordStore *()> audit;
    // Runs a form modally (tests fill it here); the dialog's exec() otherwise.
    std::function<int(QDialog &)> execDialog;

signals:
    // The register was changed.
    void registerChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    int runDialog(QDialog &dialog);
    QString selectedSerial() const;
    void showProblem(const QString &text);
    QDate today() const;

    std::unique_ptr<records::References> register_;
    QString settingsFile_;
    QString toolVersion_;
    QDate today_;
    QTableWidget *table_ = nullptr;
    QCheckBox *showRetired_ = nullptr;
    QPushButton *add_ = nullptr;
    QPushButton *retire_ = nullptr;
    QLabel *status_ = nullptr;
};

} // namespace ui
