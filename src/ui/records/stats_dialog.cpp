/*
 * Counts the records that the store holds for one filter and shows the totals, in a summary line
 * and two read-only tables. One table has a row per station plus a total row, and the other lists
 * the boards that were retested. The filter is copied at construction. Each refresh, the first at
 * construction and later ones from the "刷新" button, counts again with that same filter. A failed
 * count clears both tables and shows only the error.
 */
#include "ui/records/stats_dialog.h"

#include "records/record_store.h"
#include "ui/language/tr.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

// Builds a table cell that can be selected but not edited. Numeric cells are right-aligned, and
// text cells such as station names and board IDs are not.
QTableWidgetItem *cell(const QString &text, bool number = true)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Columns follow the header order set in the constructor. That order is name, records, boards,
// first tested, first passed, yield, retests.
void fillRow(QTableWidget *table, int row, const QString &name, const records::stats::Counts &c)
{
    table->setItem(row, 0, cell(name, false));
    table->setItem(row, 1, cell(QString::number(c.records)));
    table->setItem(row, 2, cell(QString::number(c.boards)));
    table->setItem(row, 3, cell(QString::number(c.firstTested)));
    table->setItem(row, 4, cell(QString::number(c.firstPassed)));
    table->setItem(row, 5, cell(yieldPercent(c)));
    table->setItem(row, 6, cell(QString::number(c.retests)));
}

} // namespace

QString yieldPercent(const records::stats::Counts &counts)
{
    const std::optional<double> yield = counts.firstPassYield();
    // The yield is a fraction, so a value of 0.825 is shown as "82.5 %" with one decimal. When
    // there is no yield, "-" is shown instead of a zero percentage.
    return yield ? QStringLiteral("%1 %").arg(*yield * 100, 0, 'f', 1) : QStringLiteral("-");
}

StatsDialog::StatsDialog(records::RecordStore &store, const records::stats::Filter &filter, QWidget *parent)
    : QDialog(parent),
      store_(store),
      filter_(filter)
{
    setWindowTitle(ui::Tr::tr("良率统计"));
    auto *layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("statsSummary"));
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::PlainText);
    layout->addWidget(summary_);

    stations_ = new QTableWidget(0, 7, this);
    stations_->setObjectName(QStringLiteral("statsStations"));
    stations_->setHorizontalHeaderLabels({ui::Tr::tr("工位"), ui::Tr::tr("记录"), ui::Tr::tr("板卡"),
                                          ui::Tr::tr("首次测试"), ui::Tr::tr("首次合格"), ui::Tr::tr("直通率"),
                                          ui::Tr::tr("复测")});
    stations_->verticalHeader()->hide();
    stations_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The station table gets twice the stretch of the board table when the dialog is resized.
    layout->addWidget(stations_, 2);

    layout->addWidget(new QLabel(ui::Tr::tr("复测的板卡:"), this));
    boards_ = new QTableWidget(0, 2, this);
    boards_->setObjectName(QStringLiteral("statsBoards"));
    boards_->setHorizontalHeaderLabels({ui::Tr::tr("板号"), ui::Tr::tr("复测")});
    boards_->verticalHeader()->hide();
    boards_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(boards_, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *again = buttons->addButton(ui::Tr::tr("刷新"), QDialogButtonBox::ActionRole);
    connect(again, &QPushButton::clicked, this, &StatsDialog::refresh);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 520);
    // Counted at once, so the dialog opens already filled.
    refresh();
}

void StatsDialog::refresh()
{
    QString error;
    QString warning;
    // The wait cursor is held only around the store read and is restored before any widget is
    // touched.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<QList<records::stats::Row>> rows = records::stats::gatherRows(store_, filter_, &error,
                                                                                      &warning);
    QGuiApplication::restoreOverrideCursor();
    // Both tables are emptied before the result is checked, so a failed count leaves none of the
    // previous rows behind.
    stations_->setRowCount(0);
    boards_->setRowCount(0);
    if (!rows) {
        // Nothing counted is shown as nothing, never as a yield of zero.
        summary_->setText(ui::Tr::tr("统计无法读取: %1").arg(error));
        return;
    }
    const records::stats::Yield y = records::stats::computeYield(*rows);
    QString text = ui::Tr::tr("记录 %1 条（有结论 %2），板卡 %3 块；直通率 %4（%5/%6）；复测 %7 次")
                       .arg(y.total.records)
                       .arg(y.total.recordsWithVerdict)
                       .arg(y.total.boards)
                       .arg(yieldPercent(y.total))
                       .arg(y.total.firstPassed)
                       .arg(y.total.firstTested)
                       .arg(y.total.retests);
    // A warning from the count is appended on a line of its own, below the totals.
    if (!warning.isEmpty())
        text += QLatin1Char('\n') + warning;
    summary_->setText(text);
    // One extra row holds the total after the stations. With three stations, rows 0 to 2 are
    // stations and row 3 is "合计".
    stations_->setRowCount(int(y.stations.size()) + 1);
    int row = 0;
    for (const records::stats::StationCounts &s : y.stations)
        fillRow(stations_, row++, records::stats::stationText(s.station), s.counts);
    fillRow(stations_, row, ui::Tr::tr("合计"), y.total);
    boards_->setRowCount(int(y.retestsPerBoard.size()));
    // One row per board in the order computeYield gives, showing the board ID and its retest
    // count.
    for (int i = 0; i < y.retestsPerBoard.size(); ++i) {
        boards_->setItem(i, 0, cell(y.retestsPerBoard[i].boardId, false));
        boards_->setItem(i, 1, cell(QString::number(y.retestsPerBoard[i].retests)));
    }
}

} // namespace ui
