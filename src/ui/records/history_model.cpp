/*
 * A table model over the record store's list, read in pages when rows are first asked for. reload,
 * reached from setFilter and refresh, resets the model and reads page 0, whose total fixes the row
 * count. page() reads other pages on demand and keeps at most kMaxCachedPages of them, dropping
 * the least recently used. Every page read goes through checkPage, which fills broken_ with the
 * problems of records that fail their check, so every column can mark them. Error and total
 * changes are announced by signals, queued when they arise inside data().
 */
#include "ui/records/history_model.h"

#include "records/record_store.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/verification/verification_data.h"

#include <QBrush>
#include <QColor>
#include <QMetaObject>

#include <climits>

namespace ui {

namespace {

QString orMissing(const QString &text)
{
    return text.isEmpty() ? history::kMissing : text;
}

QString shortUuid(const QString &uuid)
{
    return uuid.left(8);
}

} // namespace

// pageSize is clamped to 1..1000, so 0 becomes 1 and 5000 becomes 1000. The clamp also keeps the
// division in summaryAt from dividing by zero.
HistoryModel::HistoryModel(records::RecordStore &store, int pageSize, QObject *parent)
    : QAbstractTableModel(parent),
      store_(store),
      pageSize_(qBound(1, pageSize, 1000))
{
}

void HistoryModel::setFilter(const records::Filter &filter)
{
    filter_ = filter;
    reload();
}

void HistoryModel::refresh()
{
    reload();
}

void HistoryModel::reload()
{
    // The previous error is kept so errorChanged fires only when the text actually changes,
    // including when an error clears.
    const QString previousError = error_;
    beginResetModel();
    pages_.clear();
    recentPages_.clear();
    pagesRead_ = 0;
    total_ = 0;
    totalReported_ = false;
    error_.clear();
    // The first page tells how many rows there are.
    records::Page first = store_.list(filter_, 0, pageSize_);
    ++pagesRead_;
    // Marks from before the reset are dropped here, so after a reload only pages read since then
    // mark records.
    broken_.clear();
    checkPage(first);
    total_ = first.total;
    error_ = first.error;
    pages_.insert(0, first.rows);
    recentPages_.append(0);
    endResetModel();
    // Emitted after endResetModel, so listeners see the new rows when they react.
    if (error_ != previousError)
        emit errorChanged(error_);
}

// Does nothing for a page that failed or has no rows. Each row's mark is removed first and added
// back only if the new report lists it, so a record that now passes loses its mark. A database
// that could not be read becomes the page's error.
void HistoryModel::checkPage(records::Page &read) const
{
    // Every record shown is checked (chain, signature, marks) with its page,
    // so one that was altered is marked wherever it appears.
    if (!read.error.isEmpty() || read.rows.isEmpty())
        return;
    QStringList uuids;
    for (const records::Summary &row : std::as_const(read.rows)) {
        uuids << row.uuid;
        broken_.remove(row.uuid);
    }
    const records::CheckReport check = store_.checkRecords(uuids, read.fromServer);
    for (const records::DatabaseCheck &d : check.databases) {
        for (const records::RecordProblem &p : d.broken)
            broken_.insert(p.uuid, p.problems);
        if (!d.read)
            read.error = QStringLiteral("The records shown could not be checked: %1").arg(d.error);
    }
}

// On a hit, the index moves to the end of recentPages_, the most recent end. On a miss, the page
// is read at offset index × pageSize_, so page 3 with 50 rows per page starts at row 150.
const QList<records::Summary> *HistoryModel::page(int index) const
{
    auto found = pages_.find(index);
    if (found != pages_.end()) {
        if (recentPages_.constLast() != index) {
            recentPages_.removeOne(index);
            recentPages_.append(index);
        }
        return &found.value();
    }
    records::Page read = store_.list(filter_, index * pageSize_, pageSize_);
    ++pagesRead_;
    checkPage(read);
    // Signals go out after painting and the like, never from inside data().
    auto *self = const_cast<HistoryModel *>(this);
    if (read.error != error_) {
        error_ = read.error;
        QMetaObject::invokeMethod(
            self, [self, e = error_] { emit self->errorChanged(e); }, Qt::QueuedConnection);
    }
    // totalChanged fires at most once between reloads, and only for an error-free page whose total
    // differs from the one reload read. rowCount keeps using the old total.
    if (read.error.isEmpty() && read.total != total_ && !totalReported_) {
        totalReported_ = true;
        QMetaObject::invokeMethod(
            self, [self, t = read.total] { emit self->totalChanged(t); }, Qt::QueuedConnection);
    }
    // A page that could not be read stays empty until refresh(): asking
    // again at every repaint would only repeat the error.
    while (recentPages_.size() >= kMaxCachedPages)
        pages_.remove(recentPages_.takeFirst());
    recentPages_.append(index);
    return &pages_.insert(index, read.rows).value();
}

// Row 205 with 100 rows per page is entry 5 of page 2. A page shorter than expected, for example
// because rows vanished after the total was read, gives nullopt.
std::optional<records::Summary> HistoryModel::summaryAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    const QList<records::Summary> *rows = page(row / pageSize_);
    const int at = row % pageSize_;
    if (at >= rows->size())
        return std::nullopt;
    return rows->at(at);
}

QString HistoryModel::uuidAt(int row) const
{
    const std::optional<records::Summary> s = summaryAt(row);
    return s ? s->uuid : QString();
}

QStringList HistoryModel::problemsAt(int row) const
{
    return broken_.value(uuidAt(row));
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    // The total is a qint64 clamped to INT_MAX, since Qt row counts are int.
    return parent.isValid() ? 0 : int(qMin<qint64>(total_, INT_MAX));
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    // Only display and tooltip strings go through language::display; brushes and the UserRole UUID
    // pass through unchanged.
    const QVariant value = sourceData(index, role);
    if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && value.typeId() == QMetaType::QString)
        return language::display(value.toString());
    return value;
}

// Nothing is read again from the store. Views ask again for every header and cell, and data()
// applies the current language at that point.
void HistoryModel::retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

QVariant HistoryModel::sourceData(const QModelIndex &index, int role) const
{
    // Only the five roles handled below get a value; views get an empty QVariant for every other
    // role.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole && role != Qt::UserRole
        && role != Qt::BackgroundRole)
        return {};
    const std::optional<records::Summary> s = summaryAt(index.row());
    // A row missing from its page shows history::kMissing as its text and has no colour or
    // tooltip.
    if (!s)
        return role == Qt::DisplayRole ? QVariant(history::kMissing) : QVariant();
    // UserRole returns the full UUID for every column.
    if (role == Qt::UserRole)
        return s->uuid;
    const records::RecordHeader &h = s->header;

    const auto broken = broken_.constFind(s->uuid);
    // A record that failed its check gets a pink background in every column. Its problem list
    // becomes the tooltip in every column, in place of the per-column tooltips below.
    if (role == Qt::BackgroundRole)
        return broken != broken_.constEnd() ? QVariant(QBrush(QColor(255, 215, 215))) : QVariant();
    if (role == Qt::ToolTipRole && broken != broken_.constEnd())
        return ui::Tr::tr("记录校验失败，可能已被篡改：\n%1").arg(broken->join(QLatin1Char('\n')));

    if (role == Qt::ForegroundRole) {
        // Only the Verdict and AsFound columns carry a verdict colour, green for Pass and red for
        // Fail. Ended turns red for an interrupted record.
        const records::Verdict v = index.column() == Verdict   ? s->verdict
                                   : index.column() == AsFound ? s->asFound
                                                               : records::Verdict::None;
        if (v == records::Verdict::Fail || (index.column() == Ended && s->interrupted))
            return QBrush(QColor(200, 0, 0));
        if (v == records::Verdict::Pass)
            return QBrush(QColor(0, 120, 0));
        return {};
    }
    if (role == Qt::ToolTipRole) {
        if (index.column() == Correction) {
            QStringList lines;
            if (!h.correctsRecord.isEmpty())
                lines << ui::Tr::tr("更正记录 %1").arg(h.correctsRecord);
            if (!s->correctedBy.isEmpty())
                lines << ui::Tr::tr("已被 %1 于 %2 更正（记录 %3）")
                             .arg(orMissing(s->correctedByOperator), history::timeText(s->correctedAt), s->correctedBy);
            return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
        }
        if (index.column() == Ended && s->interrupted)
            return ui::Tr::tr("记录没有正常结束：程序被中止或崩溃，之后的操作未记录。");
        // Columns without a tooltip of their own name the full record UUID.
        return ui::Tr::tr("记录 %1").arg(s->uuid);
    }

    switch (Column(index.column())) {
    case Started:
        return history::timeText(h.startedAt);
    case Board:
        return orMissing(h.boardId);
    case Product:
        return orMissing(h.productType);
    case Operator:
        return orMissing(h.operatorName);
    case AsFound:
        return history::verdictLabel(s->asFound);
    case Verdict:
        return history::verdictLabel(s->verdict);
    case Ended:
        // A record whose run was cut off says so in place of its end.
        return history::endText(s->interrupted, s->endedAt);
    // The parts are joined by "; " and correction UUIDs are cut to their first 8 characters. A
    // record that corrects another and is not yet uploaded shows "更正 <8 characters>; 未上传".
    case Correction: {
        QStringList parts;
        if (!h.correctsRecord.isEmpty())
            parts << ui::Tr::tr("更正 %1").arg(shortUuid(h.correctsRecord));
        if (!s->correctedBy.isEmpty())
            parts << ui::Tr::tr("已被 %1 更正").arg(orMissing(s->correctedByOperator));
        // Still only on this bench, waiting to be sent to the server.
        if (s->pending)
            parts << ui::Tr::tr("未上传");
        if (broken != broken_.constEnd())
            parts << ui::Tr::tr("校验失败");
        return parts.join(QStringLiteral("; "));
    }
    case ColumnCount:
        break;
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Vertical headers number the rows from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    return language::display(headerSource(section));
}

// Returns the untranslated text; headerData passes it through language::display, so retranslate
// needs no new strings here.
QString HistoryModel::headerSource(int section)
{
    switch (Column(section)) {
    case Started:
        return ui::Tr::tr("开始时间");
    case Board:
        return ui::Tr::tr("板号");
    case Product:
        return ui::Tr::tr("产品型号");
    case Operator:
        return ui::Tr::tr("操作员");
    case AsFound:
        return ui::Tr::tr("校准前");
    case Verdict:
        return ui::Tr::tr("结论");
    case Ended:
        return ui::Tr::tr("结束时间");
    case Correction:
        return ui::Tr::tr("更正");
    case ColumnCount:
        break;
    }
    return {};
}

} // namespace ui
