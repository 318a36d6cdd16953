/*
 * Shows one calibration record in a widget: a rich-text header of the record's fields sits above
 * tabs for the as-found and as-left point tables, an error plot and the event list. showRecord and
 * showMessage both begin with clearAll, so the tables, titles, plot and kept record_ are emptied
 * before anything new is drawn, and a message leaves the view blank apart from its text.
 * fillPoints fills one point table and its title from an optional run. The constructor builds the
 * three tables through makeTable, so they share read-only, whole-row selection and a fixed row
 * height.
 */
#include "ui/record_view.h"

#include "ui/error_plot.h"
#include "ui/verification_data.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

// Creates a table with no rows and one column per title; whoever fills it sets the row count
// later.
QTableWidget *makeTable(const QString &name, const QStringList &titles, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(titles.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(titles);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is the font's line height plus 6 pixels whatever the contents, so a 14-pixel
    // font gives rows of 20 pixels.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setWordWrap(false);
    return table;
}

// Puts the run's title, with its conditions on a second line when there are any, into title and
// one row per point into table. With no run, the title still gets history::runTitle's text, the
// headers go back to the titles built without a unit, and the table keeps zero rows.
void fillPoints(QTableWidget *table, QLabel *title, const std::optional<history::VerificationRun> &run,
                const QString &as)
{
    QString text = history::runTitle(run, as);
    if (run && !history::runConditions(*run).isEmpty())
        text += QStringLiteral("\n") + history::runConditions(*run);
    title->setText(text);
    table->setHorizontalHeaderLabels(history::pointColumnTitles(run ? run->unit : QString()));
    // The old items are dropped before the row count changes, so no cell of the previous record
    // survives in rows that are kept.
    table->clearContents();
    table->setRowCount(run ? int(run->points.size()) : 0);
    if (!run)
        return;
    for (int row = 0; row < run->points.size(); ++row) {
        const history::VerificationPoint &p = run->points[row];
        const QStringList cells = history::pointCells(p);
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
        // Columns 4 and 7 take the value and current readings as tooltips, joined with ", ". For
        // example, readings 1.0 and 1.1 give "读数: 1.0, 1.1".
        if (!p.valueReadings.isEmpty())
            table->item(row, 4)->setToolTip(QStringLiteral("读数: ") + p.valueReadings.join(QStringLiteral(", ")));
        if (!p.currentReadings.isEmpty())
            table->item(row, 7)->setToolTip(QStringLiteral("读数: ") + p.currentReadings.join(QStringLiteral(", ")));
        // The verdict is the last cell of the row, whatever count pointCells returns. It is
        // coloured only when passed holds a value, so a point without a verdict keeps the default
        // colour.
        QTableWidgetItem *verdict = table->item(row, int(cells.size()) - 1);
        verdict->setTextAlignment(Qt::AlignCenter);
        if (p.passed)
            verdict->setForeground(*p.passed ? QColor(0, 120, 0) : QColor(200, 0, 0));
        if (!p.failure.isEmpty())
            verdict->setToolTip(p.failure);
        // The error that broke the tolerance stands out, not only the verdict.
        if (p.valuePassed == false)
            table->item(row, 5)->setForeground(QColor(200, 0, 0));
        if (p.currentPassed == false)
            table->item(row, 8)->setForeground(QColor(200, 0, 0));
    }
    // Column widths are recomputed after every fill, so they follow the current record and not the
    // widest one seen so far.
    table->resizeColumnsToContents();
}

} // namespace

// Builds the widgets once; later calls only change their contents. The header label takes rich
// text because showRecord writes an HTML table into it.
RecordView::RecordView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recordView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("recordHeader"));
    header_->setTextFormat(Qt::RichText);
    header_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header_->setWordWrap(true);
    layout->addWidget(header_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("recordTabs"));
    layout->addWidget(tabs_, 1);

    // The tables need their full width to show every column without
    // scrolling; the plot gets a tab of its own beside them.
    auto *tables = new QWidget;
    auto *tablesLayout = new QVBoxLayout(tables);
    tablesLayout->setContentsMargins(4, 4, 4, 4);
    asFoundTitle_ = new QLabel(tables);
    asFoundTitle_->setObjectName(QStringLiteral("asFoundTitle"));
    asFoundTable_ = makeTable(QStringLiteral("asFoundTable"), history::pointColumnTitles(), tables);
    asLeftTitle_ = new QLabel(tables);
    asLeftTitle_->setObjectName(QStringLiteral("asLeftTitle"));
    asLeftTable_ = makeTable(QStringLiteral("asLeftTable"), history::pointColumnTitles(), tables);
    tablesLayout->addWidget(asFoundTitle_);
    tablesLayout->addWidget(asFoundTable_, 1);
    tablesLayout->addWidget(asLeftTitle_);
    tablesLayout->addWidget(asLeftTable_, 1);
    tabs_->addTab(tables, QStringLiteral("验证结果"));
    // The plot is created without a parent; adding it as a tab makes the tab widget its owner.
    plot_ = new ErrorPlot;
    tabs_->addTab(plot_, QStringLiteral("误差图"));

    eventsTable_ = makeTable(QStringLiteral("eventsTable"),
                             {QStringLiteral("序号"), QStringLiteral("时间"), QStringLiteral("类型"),
                              QStringLiteral("内容")},
                             this);
    // The last column holds the event summary, so it takes the remaining width while showRecord
    // sizes the first three to their contents.
    eventsTable_->horizontalHeader()->setStretchLastSection(true);
    tabs_->addTab(eventsTable_, QStringLiteral("事件"));

    showMessage(QStringLiteral("选择一条记录查看详情。"));
}

// Empties everything except the header text, which each caller sets next.
void RecordView::clearAll()
{
    record_.reset();
    for (QTableWidget *table : {asFoundTable_, asLeftTable_, eventsTable_}) {
        table->clearContents();
        table->setRowCount(0);
    }
    asFoundTitle_->clear();
    asLeftTitle_->clear();
    plot_->setRuns({});
}

void RecordView::showMessage(const QString &message)
{
    clearAll();
    // Plain messages are escaped because the header interprets its text as HTML.
    header_->setText(message.toHtmlEscaped());
}

void RecordView::showRecord(const records::Record &record)
{
    clearAll();
    record_ = record;

    // The header fields go into an HTML table with four label/value pairs per row. With 10 fields,
    // a row break is added before fields 4 and 8, giving rows of 4, 4 and 2 pairs.
    QString html = QStringLiteral("<table cellspacing=\"2\" cellpadding=\"1\"><tr>");
    const QList<QPair<QString, QString>> fields = history::headerFields(record);
    constexpr int kFieldsPerLine = 4;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0 && i % kFieldsPerLine == 0)
            html += QStringLiteral("</tr><tr>");
        html += QStringLiteral("<td><b>%1:</b></td><td>%2&nbsp;&nbsp;</td>")
                    .arg(fields[i].first.toHtmlEscaped(), fields[i].second.toHtmlEscaped());
    }
    html += QStringLiteral("</tr></table>");
    header_->setText(html);

    // The same two runs feed both tables and the plot, in the order found, then left.
    const std::optional<history::VerificationRun> found = history::lastRun(record, QStringLiteral("found"));
    const std::optional<history::VerificationRun> left = history::lastRun(record, QStringLiteral("left"));
    fillPoints(asFoundTable_, asFoundTitle_, found, QStringLiteral("found"));
    fillPoints(asLeftTable_, asLeftTitle_, left, QStringLiteral("left"));
    plot_->setRuns({found, left});

    // There is one row per event. The kind column's tooltip keeps the raw kind string behind its
    // display text, and the summary's tooltip shows text too long for its column.
    eventsTable_->setRowCount(int(record.events.size()));
    for (int row = 0; row < record.events.size(); ++row) {
        const records::Event &e = record.events[row];
        const QString summary = history::eventSummary(e);
        const QStringList cells = {QString::number(e.seq), history::timeText(e.at), history::kindText(e.kind),
                                   summary};
        for (int column = 0; column < cells.size(); ++column)
            eventsTable_->setItem(row, column, new QTableWidgetItem(cells[column]));
        eventsTable_->item(row, 2)->setToolTip(e.kind);
        eventsTable_->item(row, 3)->setToolTip(summary);
    }
    eventsTable_->resizeColumnToContents(0);
    eventsTable_->resizeColumnToContents(1);
    eventsTable_->resizeColumnToContents(2);
}

} // namespace ui
