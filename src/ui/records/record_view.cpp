/*
 * Fills the record panel from a records::Record: showRecord builds an HTML header of label/value
 * pairs, fills the as-found and as-left point tables from each kind's last verification run, gives
 * both runs to the error plot and writes one row per event. Every path starts with clearAll, so
 * nothing from an earlier record survives. While no record is shown, showMessage fills the header
 * instead. The record and the message are kept in the program's own language and pass through
 * language::display only as they go on screen, so retranslate can rebuild everything from them.
 */
#include "ui/records/record_view.h"

#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/plot/error_plot.h"
#include "ui/verification/verification_data.h"

#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

// The record's texts are shared with the certificate, which stays in the
// program's own language; the view shows them translated, part by part.
QString shown(const QString &text, const QString &separator = QString())
{
    // Without a separator the whole text is looked up as one unit; with one, each piece is looked
    // up alone, so "A · B" becomes display("A") + " · " + display("B") and a compound title still
    // finds its parts.
    if (separator.isEmpty())
        return language::display(text);
    QStringList parts = text.split(separator);
    for (QString &part : parts)
        part = language::display(part);
    return parts.join(separator);
}

QStringList shownList(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts)
        out << language::display(t);
    return out;
}

// Read-only tables that select whole rows, with no row numbers and a fixed row height of one text
// line plus 6 pixels; the column titles are translated as they are set.
QTableWidget *makeTable(const QString &name, const QStringList &titles, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(titles.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(shownList(titles));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setWordWrap(false);
    return table;
}

void fillPoints(QTableWidget *table, QLabel *title, const std::optional<history::VerificationRun> &run,
                const QString &as)
{
    const QString dot = QStringLiteral(" · ");
    QString text = shown(history::runTitle(run, as), dot);
    if (run && !history::runConditions(*run).isEmpty())
        text += QStringLiteral("\n") + shown(history::runConditions(*run), dot);
    title->setText(text);
    // The headers are set again on each fill because their titles depend on the run's unit; an
    // absent run gets the titles for an empty unit.
    table->setHorizontalHeaderLabels(shownList(history::pointColumnTitles(run ? run->unit : QString())));
    table->clearContents();
    // Without a run the title line is still shown but the table gets no rows.
    table->setRowCount(run ? int(run->points.size()) : 0);
    if (!run)
        return;
    for (int row = 0; row < run->points.size(); ++row) {
        const history::VerificationPoint &p = run->points[row];
        const QStringList cells = history::pointCells(p);
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(shown(cells[column]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
        // Columns 4, 5, 7 and 8 are fixed positions in pointCells' layout: the tooltips on 4 and 7
        // list the raw readings behind the shown figures, and 5 and 8 hold the errors coloured
        // further down.
        if (!p.valueReadings.isEmpty())
            table->item(row, 4)->setToolTip(
                shown(ui::Tr::tr("读数: %1").arg(p.valueReadings.join(QStringLiteral(", ")))));
        if (!p.currentReadings.isEmpty())
            table->item(row, 7)->setToolTip(
                shown(ui::Tr::tr("读数: %1").arg(p.currentReadings.join(QStringLiteral(", ")))));
        // The verdict is the last cell, whatever the column count. It is coloured only when passed
        // holds a value: green for a pass, red for a failure.
        QTableWidgetItem *verdict = table->item(row, int(cells.size()) - 1);
        verdict->setTextAlignment(Qt::AlignCenter);
        if (p.passed)
            verdict->setForeground(*p.passed ? QColor(0, 120, 0) : QColor(200, 0, 0));
        if (!p.failure.isEmpty())
            verdict->setToolTip(shown(p.failure));
        // The error that broke the tolerance stands out, not only the verdict.
        if (p.valuePassed == false)
            table->item(row, 5)->setForeground(QColor(200, 0, 0));
        if (p.currentPassed == false)
            table->item(row, 8)->setForeground(QColor(200, 0, 0));
    }
    table->resizeColumnsToContents();
}

} // namespace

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
    // The tabs are added with empty titles and showTabTitles names them, here and again on
    // retranslate, so the order of the addTab calls must match its list of titles.
    tabs_->addTab(tables, QString());
    plot_ = new ErrorPlot;
    tabs_->addTab(plot_, QString());

    eventsTable_ = makeTable(QStringLiteral("eventsTable"),
                             {ui::Tr::tr("序号"), ui::Tr::tr("时间"), ui::Tr::tr("类型"), ui::Tr::tr("内容")}, this);
    // The summary column takes the remaining width; showRecord sizes only the first three columns
    // to their contents.
    eventsTable_->horizontalHeader()->setStretchLastSection(true);
    tabs_->addTab(eventsTable_, QString());
    showTabTitles();

    showMessage(ui::Tr::tr("选择一条记录查看详情。"));
}

void RecordView::showTabTitles()
{
    const QString titles[] = {ui::Tr::tr("验证结果"), ui::Tr::tr("误差图"), ui::Tr::tr("事件")};
    // The loop is bounded by both the tab count and the title count, so neither array is indexed
    // past its end.
    for (int i = 0; i < tabs_->count() && i < int(std::size(titles)); ++i)
        tabs_->setTabText(i, language::display(titles[i]));
}

void RecordView::retranslate()
{
    showTabTitles();
    eventsTable_->setHorizontalHeaderLabels(
        shownList({ui::Tr::tr("序号"), ui::Tr::tr("时间"), ui::Tr::tr("类型"), ui::Tr::tr("内容")}));
    // showRecord starts by resetting record_, so it is handed a copy; passing *record_ itself
    // would leave the argument referring to the emptied member.
    if (record_) {
        const records::Record record = *record_;
        showRecord(record);
    } else {
        showMessage(message_);
    }
}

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
    message_ = message;
    // The header is a rich-text label, so the message is escaped and angle brackets or ampersands
    // show literally.
    header_->setText(language::display(message).toHtmlEscaped());
}

void RecordView::showRecord(const records::Record &record)
{
    clearAll();
    record_ = record;

    // The operator's name stays as written; the rest are the program's
    // texts (verdicts, the product type) or plain figures.
    const auto value = [](const QPair<QString, QString> &field) {
        // The operator field is recognised by its label text, so it stays untranslated only while
        // headerFields uses the same tr string as this comparison.
        return field.first == ui::Tr::tr("操作员") ? field.second : language::display(field.second);
    };
    QString html = QStringLiteral("<table cellspacing=\"2\" cellpadding=\"1\"><tr>");
    const QList<QPair<QString, QString>> fields = history::headerFields(record);
    // Four label/value pairs per table row: a new row opens before pairs 4, 8 and so on, so ten
    // fields give rows of 4, 4 and 2.
    constexpr int kFieldsPerLine = 4;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0 && i % kFieldsPerLine == 0)
            html += QStringLiteral("</tr><tr>");
        html += QStringLiteral("<td><b>%1:</b></td><td>%2&nbsp;&nbsp;</td>")
                    .arg(language::display(fields[i].first).toHtmlEscaped(), value(fields[i]).toHtmlEscaped());
    }
    html += QStringLiteral("</tr></table>");
    header_->setText(html);

    // Only the last run of each kind is shown. Either may be nullopt, and both fillPoints and the
    // plot take that case.
    const std::optional<history::VerificationRun> found = history::lastRun(record, QStringLiteral("found"));
    const std::optional<history::VerificationRun> left = history::lastRun(record, QStringLiteral("left"));
    fillPoints(asFoundTable_, asFoundTitle_, found, QStringLiteral("found"));
    fillPoints(asLeftTable_, asLeftTitle_, left, QStringLiteral("left"));
    plot_->setRuns({found, left});

    eventsTable_->setRowCount(int(record.events.size()));
    for (int row = 0; row < record.events.size(); ++row) {
        const records::Event &e = record.events[row];
        // A verification's tolerance ("允差 示值 %1, 电流 %2") is one part.
        static const QRegularExpression parts(QStringLiteral(", (?!\\x{7535}\\x{6d41} )"));
        QStringList pieces = history::eventSummary(e).split(parts);
        for (QString &piece : pieces)
            piece = language::display(piece);
        const QString summary = pieces.join(QStringLiteral(", "));
        const QStringList cells = {QString::number(e.seq), history::timeText(e.at), shown(history::kindText(e.kind)),
                                   summary};
        for (int column = 0; column < cells.size(); ++column)
            eventsTable_->setItem(row, column, new QTableWidgetItem(cells[column]));
        // The kind tooltip gives the raw kind string behind the translated text, and the summary
        // tooltip gives the whole line, which the stretched last column may cut off.
        eventsTable_->item(row, 2)->setToolTip(e.kind);
        eventsTable_->item(row, 3)->setToolTip(summary);
    }
    eventsTable_->resizeColumnToContents(0);
    eventsTable_->resizeColumnToContents(1);
    eventsTable_->resizeColumnToContents(2);
}

} // namespace ui
