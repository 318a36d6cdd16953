#pragma once

#include "tool_link/exchange_ring.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace ui {

// The exchanges of the ring as a table, the newest last: time, command, the
// reply's payload, the bytes both ways in hex, the result, the duration.
//
// The rows are the entries that match the filter text. When the ring lets
// an entry go, its row goes too, so the table never holds more than the
// ring. While paused, no rows are added (the ring goes on recording); going
// on shows everything the ring holds.
class ExchangeTraceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Command, Payload, SentHex, ReceivedHex, Result, Took, ColumnCount };

    explicit ExchangeTraceModel(core::ExchangeRing &ring, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows whose texts contain text, letter case aside; empty: every row.
    void setFilterText(const QString &text);
    QString filterText() const { return filter_; }

    void setPaused(bool paused);
    bool isPaused() const { return paused_; }
    // Entries that came while paused.
    int missedWhilePaused() const { return missed_; }

    // The ring's entry of a row, or null.
    const core::ExchangeRing::Entry *entryAt(int row) const;

    // The rows shown, with every detail the ring keeps, as CSV (UTF-8 with
    // a byte order mark, for spreadsheet programs).
    QByteArray toCsv() const;

    static QString cellText(const core::ExchangeRing::Entry &entry, int column);
    // A column's header in the program's own language.
    static QString headerSource(int section);
    // Headers and results shown again after a change of language.
    void retranslate();

signals:
    void missedChanged(int missed);

private:
    void onAppended(qint64 seq);
    void dropDeparted();
    void rebuild();
    bool matches(const core::ExchangeRing::Entry &entry) const;

    core::ExchangeRing &ring_;
    // The seq of each row's entry, in order.
    std::deque<qint64> rows_;
    QString filter_;
    bool paused_ = false;
    int missed_ = 0;
};

// "通信记录": a window of its own beside the main window, for engineers who
// want to see the wire. Filter, pause, clear and save as CSV. The table
// follows the newest exchange while it is scrolled to the bottom.
class TraceView : public QWidget {
    Q_OBJECT
public:
    explicit TraceView(core::ExchangeRing &ring, QWidget *parent = nullptr);

    ExchangeTraceModel &model() { return *model_; }
    QTableView *table() const { return table_; }

    // Writes the rows shown to path; false with the reason when it failed.
    bool saveCsv(const QString &path, QString *error = nullptr);

    // The connected port's latency ("1 ms (低延迟)"; empty: unknown), shown
    // beside the count and asked again whenever the table changes.
    void setLatencySource(std::function<QString()> source);
    QString latencyShown() const;

signals:
    void visibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void askAndSave();
    void scheduleRefresh();
    void refresh();

    core::ExchangeRing &ring_;
    ExchangeTraceModel *model_ = nullptr;
    QTableView *table_ = nullptr;
    QLineEdit *filter_ = nullptr;
    QPushButton *pause_ = nullptr;
    QLabel *count_ = nullptr;
    QLabel *latency_ = nullptr;
    std::function<QString()> latencySource_;
    bool following_ = true;
    bool refreshPosted_ = false;
};

} // namespace ui
