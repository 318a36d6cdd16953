#pragma once

#include "records/stats.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace records {
class RecordStore;
}

namespace ui {

// The line's yield over the records of a span of days (the history's date
// filter): first-pass yield and retests in all and per station, and the
// boards tested more than once.
class StatsDialog : public QDialog {
    Q_OBJECT
public:
    StatsDialog(records::RecordStore &store, const records::stats::Filter &filter, QWidget *parent = nullptr);

    QLabel *summaryLabel() const { return summary_; }
    QTableWidget *stationTable() const { return stations_; }
    QTableWidget *boardTable() const { return boards_; }
    // Counts again (records made meanwhile).
    void refresh();

private:
    records::RecordStore &store_;
    records::stats::Filter filter_;
    QLabel *summary_ = nullptr;
    QTableWidget *stations_ = nullptr;
    QTableWidget *boards_ = nullptr;
};

// "82.5 %", or "-" when no board was tested.
QString yieldPercent(const records::stats::Counts &counts);

} // namespace ui
