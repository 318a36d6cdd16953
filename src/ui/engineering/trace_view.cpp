/*
 * ExchangeTraceModel shows the ExchangeRing's entries as a table. It stores only the seq of each
 * matching entry in rows_ and looks the entry up in the ring for every cell request. A ring append
 * first drops the rows whose entries the ring has let go. After that, the model either counts a
 * miss while paused or appends a row when the entry matches the filter. A ring clear, a new filter
 * or unpausing rebuilds the rows from the whole ring. TraceView puts the filter, pause, clear and
 * save controls around the table. It merges the model's signals into one refresh per event-loop
 * turn, which updates the count and latency labels and keeps the table at the bottom. Shown texts
 * pass through language::display, while the CSV keeps the program's own texts.
 */
#include "ui/engineering/trace_view.h"

#include "ui/language/language.h"
#include "ui/language/tr.h"

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

// Upper-case hex pairs separated by spaces: the bytes 0x0a and 0xff give "0A FF".
QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// A field as a CSV cell: quoted when it must be, and never read as a
// formula by a spreadsheet (a reply is whatever came down the line).
QString csvField(QString text)
{
    // A leading =, +, @, tab or CR gets an apostrophe in front: "=1+2" is written as "'=1+2".
    if (!text.isEmpty()
        && (text.front() == QLatin1Char('=') || text.front() == QLatin1Char('+') || text.front() == QLatin1Char('@')
            || text.front() == QLatin1Char('\t') || text.front() == QLatin1Char('\r')))
        text.prepend(QLatin1Char('\''));
    // Quoting is needed only for a comma, a double quote, a CR or an LF; any other text stays
    // bare.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    // Inner quotes are doubled before wrapping, so a"b becomes "a""b".
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

void appendCsvLine(QByteArray &out, const QStringList &fields)
{
    QStringList cells;
    cells.reserve(fields.size());
    for (const QString &f : fields)
        cells << csvField(f);
    // Each line is UTF-8 and ends with CRLF.
    out += cells.join(QLatin1Char(',')).toUtf8();
    out += "\r\n";
}

// The multi-line tooltip of a row. The stale bytes appear only when some were discarded, and the
// truncation note appears only for truncated entries.
QString details(const core::ExchangeRing::Entry &e)
{
    QStringList lines;
    lines << ui::Tr::tr("命令: %1").arg(e.command());
    lines << ui::Tr::tr("密钥: %1").arg(e.key());
    lines << ui::Tr::tr("发送: %1").arg(hexText(e.sent()));
    if (!e.stale().isEmpty())
        lines << ui::Tr::tr("发送前丢弃: %1").arg(hexText(e.stale()));
    lines << ui::Tr::tr("接收: %1").arg(hexText(e.received()));
    lines << ui::Tr::tr("解码: %1").arg(e.decoded());
    lines << ui::Tr::tr("结果: %1").arg(e.result());
    if (e.truncated())
        lines << ui::Tr::tr("（字节过多，只保留了前 %1 个）").arg(core::ExchangeRing::kMaxFieldBytes);
    for (QString &line : lines)
        line = language::display(line);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// ---- The model -------------------------------------------------------------

ExchangeTraceModel::ExchangeTraceModel(core::ExchangeRing &ring, QObject *parent)
    : QAbstractTableModel(parent),
      ring_(ring)
{
    connect(&ring_, &core::ExchangeRing::appended, this, [this](qint64 seq) { onAppended(seq); });
    // A cleared ring resets the miss count and rebuilds an empty table. The signal then updates
    // the count label.
    connect(&ring_, &core::ExchangeRing::cleared, this, [this] {
        missed_ = 0;
        rebuild();
        emit missedChanged(missed_);
    });
    rebuild();
}

int ExchangeTraceModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: no index has children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ExchangeTraceModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const core::ExchangeRing::Entry *ExchangeTraceModel::entryAt(int row) const
{
    if (row < 0 || row >= int(rows_.size()))
        return nullptr;
    // The lookup goes through the seq. It gives null when the ring no longer holds the entry, and
    // data() then returns nothing.
    return ring_.find(rows_[std::size_t(row)]);
}

QString ExchangeTraceModel::cellText(const core::ExchangeRing::Entry &e, int column)
{
    switch (column) {
    case Time:
        return e.at().toString(QStringLiteral("HH:mm:ss.zzz"));
    case Command:
        return e.command();
    case Payload:
        // Only a Payload outcome fills this column; for other outcomes it stays blank and the
        // Result column shows the outcome.
        return e.outcome() == core::ExchangeRecord::Outcome::Payload ? e.result() : QString();
    case SentHex:
        return hexText(e.sent());
    case ReceivedHex:
        return hexText(e.received());
    case Result:
        return core::outcomeText(e.outcome());
    case Took:
        return QString::number(e.tookMs());
    default:
        return {};
    }
}

QVariant ExchangeTraceModel::data(const QModelIndex &index, int role) const
{
    const core::ExchangeRing::Entry *e = entryAt(index.row());
    if (!e || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The saved CSV keeps the program's own texts; the table shows them
        // in the window's language.
        return index.column() == Result ? language::display(cellText(*e, index.column()))
                                        : cellText(*e, index.column());
    case Qt::ToolTipRole:
        return details(*e);
    case Qt::TextAlignmentRole:
        if (index.column() == Took)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        // Any outcome other than Payload is drawn in red in the Result column.
        if (index.column() == Result && e->outcome() != core::ExchangeRecord::Outcome::Payload)
            return QColor(0xB0, 0x00, 0x00);
        return {};
    case Qt::FontRole:
        if (index.column() == SentHex || index.column() == ReceivedHex)
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return {};
    default:
        return {};
    }
}

QVariant ExchangeTraceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return language::display(headerSource(section));
}

QString ExchangeTraceModel::headerSource(int section)
{
    switch (section) {
    case Time:
        return ui::Tr::tr("时间");
    case Command:
        return ui::Tr::tr("命令");
    case Payload:
        return ui::Tr::tr("应答");
    case SentHex:
        return ui::Tr::tr("发送 (hex)");
    case ReceivedHex:
        return ui::Tr::tr("接收 (hex)");
    case Result:
        return ui::Tr::tr("结果");
    case Took:
        return ui::Tr::tr("用时 (ms)");
    default:
        return {};
    }
}

void ExchangeTraceModel::retranslate()
{
    // Views ask again for every header and every cell, so translated texts replace the old ones.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, ColumnCount - 1));
}

// Every cell text is tried first, then result and decoded, which the columns show only in part.
// Letter case is ignored, so "ab" matches "AB".
bool ExchangeTraceModel::matches(const core::ExchangeRing::Entry &e) const
{
    if (filter_.isEmpty())
        return true;
    for (int c = 0; c < ColumnCount; ++c) {
        if (cellText(e, c).contains(filter_, Qt::CaseInsensitive))
            return true;
    }
    return e.result().contains(filter_, Qt::CaseInsensitive) || e.decoded().contains(filter_, Qt::CaseInsensitive);
}

// rows_ holds seqs in ring order, so the departed entries (seq below firstSeq) form a leading run.
// It is removed as one block: with rows 5, 7, 9 and firstSeq 8, two rows go and 9 remains.
void ExchangeTraceModel::dropDeparted()
{
    const qint64 first = ring_.firstSeq();
    std::size_t gone = 0;
    while (gone < rows_.size() && rows_[gone] < first)
        ++gone;
    if (gone == 0)
        return;
    beginRemoveRows({}, 0, int(gone) - 1);
    rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(gone));
    endRemoveRows();
}

void ExchangeTraceModel::onAppended(qint64 seq)
{
    // Departures are applied even while paused, so a paused table never points at entries the ring
    // has let go.
    dropDeparted();
    if (paused_) {
        // Every append counts while paused, whether or not it would match the filter.
        ++missed_;
        emit missedChanged(missed_);
        return;
    }
    const core::ExchangeRing::Entry *e = ring_.find(seq);
    // An entry the ring no longer has, or one the filter rejects, gets no row.
    if (!e || !matches(*e))
        return;
    const int row = int(rows_.size());
    // The row is inserted at the end, so the newest stays last.
    beginInsertRows({}, row, row);
    rows_.push_back(seq);
    endInsertRows();
}

void ExchangeTraceModel::rebuild()
{
    // The whole row list is replaced, so views get a reset rather than row-by-row signals.
    beginResetModel();
    rows_.clear();
    // Walks the ring from index 0, so rows keep the ring's order.
    for (int i = 0; i < ring_.size(); ++i) {
        const core::ExchangeRing::Entry &e = ring_.at(i);
        if (matches(e))
            rows_.push_back(e.seq());
    }
    endResetModel();
}

void ExchangeTraceModel::setFilterText(const QString &text)
{
    // The same text again does not rebuild, so the view is not reset for nothing.
    if (text == filter_)
        return;
    filter_ = text;
    // A paused table keeps the entries it had; a new filter is a new look.
    rebuild();
}

void ExchangeTraceModel::setPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    // Pausing only stops additions. Going on clears the miss count and rebuilds from everything
    // the ring now holds.
    if (!paused_) {
        missed_ = 0;
        rebuild();
        emit missedChanged(missed_);
    }
}

QByteArray ExchangeTraceModel::toCsv() const
{
    // The UTF-8 byte order mark comes first.
    QByteArray out("\xEF\xBB\xBF");
    // Twelve fixed English names: the seven table columns in Column order, then key, stale bytes,
    // decoded, the full result as detail, and the truncation flag.
    appendCsvLine(out, {QStringLiteral("time"), QStringLiteral("command"), QStringLiteral("payload"),
                        QStringLiteral("sent_hex"), QStringLiteral("received_hex"), QStringLiteral("result"),
                        QStringLiteral("took_ms"), QStringLiteral("key"), QStringLiteral("stale_hex"),
                        QStringLiteral("decoded"), QStringLiteral("detail"), QStringLiteral("truncated")});
    for (int row = 0; row < int(rows_.size()); ++row) {
        const core::ExchangeRing::Entry *e = entryAt(row);
        // Rows whose entry is no longer in the ring are left out of the file.
        if (!e)
            continue;
        QStringList fields;
        for (int c = 0; c < ColumnCount; ++c)
            fields << cellText(*e, c);
        // The result appears twice. The payload column has it only for a Payload outcome, while
        // the detail column always has it.
        fields << QString::number(e->key()) << hexText(e->stale()) << e->decoded() << e->result()
               << (e->truncated() ? QStringLiteral("1") : QStringLiteral("0"));
        appendCsvLine(out, fields);
    }
    return out;
}

// ---- The window -------------------------------------------------------------

TraceView::TraceView(core::ExchangeRing &ring, QWidget *parent) : QWidget(parent, Qt::Window), ring_(ring)
{
    setObjectName(QStringLiteral("TraceView"));
    language::setWindowTitle(this, ui::Tr::tr("通信记录"));

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *filterLabel = new QLabel(this);
    language::setText(filterLabel, ui::Tr::tr("筛选:"));
    bar->addWidget(filterLabel);
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("Trace_filter"));
    language::setPlaceholderText(filter_, ui::Tr::tr("命令、应答、字节或结果中的文字"));
    filter_->setClearButtonEnabled(true);
    bar->addWidget(filter_, 1);
    pause_ = new QPushButton(this);
    language::setText(pause_, ui::Tr::tr("暂停"));
    pause_->setObjectName(QStringLiteral("Trace_pause"));
    pause_->setCheckable(true);
    bar->addWidget(pause_);
    auto *clear = new QPushButton(this);
    language::setText(clear, ui::Tr::tr("清除"));
    clear->setObjectName(QStringLiteral("Trace_clear"));
    bar->addWidget(clear);
    auto *save = new QPushButton(this);
    language::setText(save, ui::Tr::tr("保存CSV…"));
    save->setObjectName(QStringLiteral("Trace_save"));
    bar->addWidget(save);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("Trace_count"));
    bar->addWidget(count_);
    latency_ = new QLabel(this);
    latency_->setObjectName(QStringLiteral("Trace_latency"));
    bar->addWidget(latency_);
    layout->addLayout(bar);

    model_ = new ExchangeTraceModel(ring_, this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("Trace_table"));
    table_->setModel(model_);
    table_->setWordWrap(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Ten thousand rows of one height: nothing is measured row by row.
    QHeaderView *rows = table_->verticalHeader();
    rows->setVisible(false);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font's line height plus 6 pixels.
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView *columns = table_->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    // One width for each Column, in enum order; the count matches ColumnCount.
    const int widths[] = {100, 190, 150, 240, 240, 80, 70};
    for (int c = 0; c < ExchangeTraceModel::ColumnCount; ++c)
        table_->setColumnWidth(c, widths[c]);
    layout->addWidget(table_, 1);
    resize(1100, 420);

    connect(filter_, &QLineEdit::textChanged, model_, &ExchangeTraceModel::setFilterText);
    connect(pause_, &QPushButton::toggled, model_, &ExchangeTraceModel::setPaused);
    // Only the ring is cleared. The model empties itself through the ring's cleared signal.
    connect(clear, &QPushButton::clicked, this, [this] { ring_.clear(); });
    connect(save, &QPushButton::clicked, this, &TraceView::askAndSave);
    connect(model_, &ExchangeTraceModel::missedChanged, this, &TraceView::scheduleRefresh);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TraceView::scheduleRefresh);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &TraceView::scheduleRefresh);
    connect(model_, &QAbstractItemModel::modelReset, this, &TraceView::scheduleRefresh);
    // The table follows the newest row while the operator has not scrolled
    // away from it.
    QScrollBar *scroll = table_->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, this,
            [this, scroll](int value) { following_ = value >= scroll->maximum(); });
    refresh();
}

void TraceView::scheduleRefresh()
{
    // Exchanges come in bursts; the table catches up once per turn.
    if (refreshPosted_)
        return;
    // The flag absorbs every further signal until the zero-delay timer fires. The timer is tied to
    // this window, so it does nothing once the window is gone.
    refreshPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPosted_ = false;
        refresh();
    });
}

void TraceView::refresh()
{
    // Scrolling happens only while following and visible; showEvent refreshes again when the
    // window appears.
    if (following_ && isVisible())
        table_->scrollToBottom();
    // The count is of the rows shown after filtering, not of the ring's entries.
    QString text = ui::Tr::tr("共 %1 条").arg(model_->rowCount());
    if (model_->isPaused())
        text += ui::Tr::tr("（已暂停，新增 %1 条）").arg(model_->missedWhilePaused());
    language::setText(count_, text);
    // With no source set, or an empty answer, the label says unknown.
    const QString latency = latencySource_ ? latencySource_() : QString();
    language::setText(latency_, ui::Tr::tr("端口延迟: %1").arg(latency.isEmpty() ? ui::Tr::tr("未知") : latency));
}

void TraceView::setLatencySource(std::function<QString()> source)
{
    latencySource_ = std::move(source);
    // The new source is asked at once, so the label does not wait for the next change to the
    // table.
    refresh();
}

QString TraceView::latencyShown() const
{
    return latency_->text();
}

void TraceView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    emit visibilityChanged(true);
}

void TraceView::changeEvent(QEvent *event)
{
    // The texts of the bar are kept by language::setText; the table's
    // headers and results are asked for again.
    if (event->type() == QEvent::LanguageChange && model_)
        model_->retranslate();
    QWidget::changeEvent(event);
}

void TraceView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit visibilityChanged(false);
}

bool TraceView::saveCsv(const QString &path, QString *error)
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed save
    // leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray csv = model_->toCsv();
    // A short write or a failed commit both report the file's error string.
    if (file.write(csv) != csv.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void TraceView::askAndSave()
{
    // The suggested name carries the current date and time to the second.
    const QString suggested = QStringLiteral("vm8kp-trace-%1.csv")
                                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = QFileDialog::getSaveFileName(this, language::display(ui::Tr::tr("保存通信记录")), suggested,
                                                      QStringLiteral("CSV (*.csv)"));
    // An empty path means the dialog was cancelled, and nothing is saved.
    if (path.isEmpty())
        return;
    QString why;
    if (!saveCsv(path, &why))
        QMessageBox::warning(this, windowTitle(), language::display(ui::Tr::tr("无法保存 %1：%2").arg(path, why)));
}

} // namespace ui
