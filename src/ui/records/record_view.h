#pragma once

#include "records/record_types.h"

#include <QWidget>

#include <optional>

class QLabel;
class QTabWidget;
class QTableWidget;

namespace ui {

class ErrorPlot;

// One calibration record in full: its header, the tables of its last
// as-found and as-left verification runs beside the plot of their errors,
// and all its events with a readable line each.
class RecordView : public QWidget {
    Q_OBJECT
public:
    explicit RecordView(QWidget *parent = nullptr);

    void showRecord(const records::Record &record);
    // Empties the view and says why (no record chosen, not readable).
    void showMessage(const QString &message);
    // The record shown; nullopt while there is none.
    const std::optional<records::Record> &record() const { return record_; }

    QLabel *headerLabel() const { return header_; }
    QLabel *asFoundTitle() const { return asFoundTitle_; }
    QLabel *asLeftTitle() const { return asLeftTitle_; }
    QTableWidget *asFoundTable() const { return asFoundTable_; }
    QTableWidget *asLeftTable() const { return asLeftTable_; }
    QTableWidget *eventsTable() const { return eventsTable_; }
    ErrorPlot *plot() const { return plot_; }
    QTabWidget *tabs() const { return tabs_; }

    // Shows everything again in the language now chosen.
    void retranslate();

private:
    void clearAll();
    void showTabTitles();

    // The message shown while there is no record, in the program's language.
    QString message_;

    std::optional<records::Record> record_;
    QLabel *header_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QLabel *asFoundTitle_ = nullptr;
    QLabel *asLeftTitle_ = nullptr;
    QTableWidget *asFoundTable_ = nullptr;
    QTableWidget *asLeftTable_ = nullptr;
    QTableWidget *eventsTable_ = nullptr;
    ErrorPlot *plot_ = nullptr;
};

} // namespace ui
