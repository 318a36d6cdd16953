#pragma once

#include "records/record_types.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace records {
class RecordStore;
}

namespace ui {

// The history list: the records matching a filter, newest first, one row
// each. The store is asked for a page of rows only when a row of it is
// shown, so a list of 100,000 records opens with one page read; pages
// already read are kept (the most recently used, up to kMaxCachedPages).
//
// Each page's records are checked as the page is read (hash chain,
// signature, marks); a record that fails is marked: a red row, "校验失败"
// in the last column and what broke in its tooltip. A record of a list from
// the server that is still only on this bench is marked "未上传" there.
//
// The row count is the total the first page reported. Records that come in
// meanwhile shift the later pages by as many rows; the model tells so
// (totalChanged) and shows them after refresh().
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Started, Board, Product, Operator, AsFound, Verdict, Ended, Correction, ColumnCount };
    static constexpr int kDefaultPageSize = 200;
    static constexpr int kMaxCachedPages = 50;

    explicit HistoryModel(records::RecordStore &store, int pageSize = kDefaultPageSize, QObject *parent = nullptr);

    // Shows the records matching the filter from the first row on.
    void setFilter(const records::Filter &filter);
    const records::Filter &filter() const { return filter_; }
    // Reads the list again with the same filter.
    void refresh();

    // The row's record, reading its page if need be; nullopt outside the
    // list or when its page could not be read.
    std::optional<records::Summary> summaryAt(int row) const;
    QString uuidAt(int row) const;

    qint64 total() const { return total_; }
    // Why the last page read was empty or only the bench's own records;
    // empty when all went well.
    QString lastError() const { return error_; }
    // What the check found wrong with the row's record (its row is marked);
    // empty when it verifies or its page was not read.
    QStringList problemsAt(int row) const;
    // How many pages were read from the store since the last reset.
    int pagesRead() const { return pagesRead_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column's header in the program's own language (shown translated).
    static QString headerSource(int section);
    // Headers and texts shown again after a change of language.
    void retranslate();

signals:
    // lastError() changed.
    void errorChanged(const QString &error);
    // A page read later reported another total than the list was opened with.
    void totalChanged(qint64 total);

private:
    // The texts in the program's own language; data() shows them translated.
    QVariant sourceData(const QModelIndex &index, int role) const;
    const QList<records::Summary> *page(int index) const;
    void reload();
    void checkPage(records::Page &read) const;

    records::RecordStore &store_;
    const int pageSize_;
    records::Filter filter_;
    qint64 total_ = 0;
    mutable QHash<int, QList<records::Summary>> pages_;
    mutable QList<int> recentPages_; // most recently used last
    mutable QString error_;
    // Records of the pages read that fail the check: uuid -> what broke.
    mutable QHash<QString, QStringList> broken_;
    mutable int pagesRead_ = 0;
    mutable bool totalReported_ = false;
};

} // namespace ui
