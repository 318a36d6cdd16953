#pragma once

#include "records/record_types.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QTableView;

namespace records {
class RecordStore;
}

namespace ui {

class HistoryModel;
class RecordView;
class StatsDialog;

// The calibration records, a window of its own: the list filtered by board
// ID, operator, date range and verdict, newest first, read a page at a time;
// below it the chosen record in full. The selected records go out as CSV,
// the chosen one as a PDF certificate or its board's label (printed, or a
// PDF or PNG); "统计" shows the line's yield over the chosen days.
//
// The store is borrowed and must outlive the window.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // Records in a CSV export above which a progress dialog shows.
    static constexpr int kQuietExportRows = 200;

    explicit HistoryWindow(records::RecordStore &store, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    HistoryModel &model() const { return *model_; }
    QTableView *table() const { return table_; }
    RecordView *recordView() const { return recordView_; }
    QLineEdit *boardFilter() const { return board_; }
    QLineEdit *operatorFilter() const { return operator_; }
    QCheckBox *fromEnabled() const { return fromEnabled_; }
    QDateEdit *fromDate() const { return from_; }
    QCheckBox *toEnabled() const { return toEnabled_; }
    QDateEdit *toDate() const { return to_; }
    QComboBox *verdictFilter() const { return verdict_; }
    // Checked: the configuration changes instead of the calibrations.
    QCheckBox *configurationFilter() const { return configuration_; }
    QLabel *statusLabel() const { return status_; }

    // The filter the controls describe: dates are whole local days, both
    // ends included.
    records::Filter filterFromControls() const;
    // Lists the records the controls describe.
    void applyFilter();
    // Reads the list again (records made meanwhile show up).
    void refresh();
    // Shows the record of the row below the list.
    void openRow(int row);

    // The selected rows' records, in the order of the list.
    QStringList selectedUuids() const;
    // Writes the selected records to path as CSV (with a byte-order mark, so
    // that spreadsheet programs read the Chinese text). All or nothing: a
    // record that cannot be read stops the export and leaves no file.
    bool exportCsv(const QString &path, QString *error = nullptr);
    // Writes the shown record's certificate to path.
    bool exportCertificate(const QString &path, QString *error = nullptr);
    // Writes the shown record's board label to path, format "pdf" or
    // "png"; empty when written, else why not.
    QString exportLabel(const QString &path, const QString &format);
    // Prints the shown record's board label on printer (one label page);
    // empty when printed, else why not.
    QString printLabel(QPrinter &printer);
    // The yield over the records of the date filter's days, in a dialog of
    // its own (not modal); the window keeps one at a time.
    StatsDialog *openStats();
    QPushButton *labelButton() const { return labelButton_; }
    QPushButton *statsButton() const { return statsButton_; }

    // The size the window opens with: its design size where the screen
    // has room, else the screen's free area less the window frame, so that
    // the export buttons at the bottom stay in reach (1366 × 768).
    static QSize fittedSize(const QRect &available);

    // "参考标准…" beside the exports opens the bench's register this way;
    // without one the button is not shown.
    void setReferencesOpener(std::function<void()> open);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showVerdictItems();
    void buildControls();
    void clearFilter();
    void updateStatus();
    void updateButtons();
    void chooseCsvFile();
    void chooseCertificateFile();
    void chooseLabelFile();
    void printLabelWithDialog();
    void reviewRecord();
    QString saveFolder() const;

    records::RecordStore &store_;
    HistoryModel *model_ = nullptr;
    QTableView *table_ = nullptr;
    RecordView *recordView_ = nullptr;
    QLineEdit *board_ = nullptr;
    QLineEdit *operator_ = nullptr;
    QCheckBox *fromEnabled_ = nullptr;
    QDateEdit *from_ = nullptr;
    QCheckBox *toEnabled_ = nullptr;
    QDateEdit *to_ = nullptr;
    QComboBox *verdict_ = nullptr;
    QCheckBox *configuration_ = nullptr;
    QPushButton *csvButton_ = nullptr;
    QPushButton *certificateButton_ = nullptr;
    QPushButton *reviewButton_ = nullptr;
    QPushButton *referencesButton_ = nullptr;
    QPushButton *labelButton_ = nullptr;
    QPushButton *statsButton_ = nullptr;
    QPointer<StatsDialog> statsDialog_;
    std::function<void()> openReferences_;
    QLabel *status_ = nullptr;
    QString lastFolder_;
    QString notice_;
    bool listChanged_ = false;
    bool placed_ = false;
};

} // namespace ui
