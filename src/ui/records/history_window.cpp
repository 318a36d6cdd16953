/*
 * Runs the window for browsing calibration records. The filter row builds a records::Filter for a
 * paged HistoryModel. The opened row's full record is read from the RecordStore into a RecordView.
 * Buttons then export, print, review or summarise records. The certificate, label and review
 * actions work on recordView_->record(), the row last opened, while CSV export works on the
 * table's selection. The status line is rebuilt by updateStatus from the model's total and error,
 * the listChanged_ flag and notice_ (the last action's result); applyFilter and refresh clear the
 * flag and the notice.
 */
#include "ui/records/history_window.h"

#include "records/certificate_content.h"
#include "records/print/certificate_pdf.h"
#include "records/print/label.h"
#include "records/record_store.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/records/review_dialog.h"

#include "records/review.h"
#include "records/users.h"
#include "ui/records/history_model.h"
#include "ui/records/record_view.h"
#include "ui/records/stats_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// Records read and turned into CSV at a time: an export of the whole
// history never holds it all in memory.
constexpr int kCsvBatch = 200;

// The window's preferred size, used for the first resize and capped by fittedSize to the screen.
const QSize kDesignSize(1200, 820);
// What a window manager's frame and title bar take around the window.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

// toCsv's lines after its header line.
QByteArray withoutFirstLine(const QByteArray &csv)
{
    // Drops everything up to and including the first CRLF, so "h\r\nr1\r\n" gives "r1\r\n". Text
    // with no CRLF gives an empty array.
    const qsizetype end = csv.indexOf("\r\n");
    return end < 0 ? QByteArray() : csv.mid(end + 2);
}

} // namespace

// The model is made before buildControls because the table is given it there. applyFilter runs
// last, so the first page is read only once every control and connection exists.
HistoryWindow::HistoryWindow(records::RecordStore &store, QWidget *parent) : QWidget(parent, Qt::Window), store_(store)
{
    setObjectName(QStringLiteral("historyWindow"));
    language::setWindowTitle(this, ui::Tr::tr("校准记录"));
    resize(kDesignSize);
    model_ = new HistoryModel(store_, HistoryModel::kDefaultPageSize, this);
    buildControls();
    connect(model_, &HistoryModel::errorChanged, this, &HistoryWindow::updateStatus);
    // A later page reporting another total only raises the refresh hint; the list itself is not
    // reloaded until refresh().
    connect(model_, &HistoryModel::totalChanged, this, [this] {
        listChanged_ = true;
        updateStatus();
    });
    applyFilter();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::buildControls()
{
    auto *layout = new QVBoxLayout(this);

    auto *filters = new QHBoxLayout;
    board_ = new QLineEdit(this);
    board_->setObjectName(QStringLiteral("boardFilter"));
    language::setPlaceholderText(board_, ui::Tr::tr("全部"));
    board_->setClearButtonEnabled(true);
    operator_ = new QLineEdit(this);
    operator_->setObjectName(QStringLiteral("operatorFilter"));
    language::setPlaceholderText(operator_, ui::Tr::tr("全部"));
    operator_->setClearButtonEnabled(true);
    const QDate today = QDate::currentDate();
    fromEnabled_ = new QCheckBox(this);
    language::setText(fromEnabled_, ui::Tr::tr("从"));
    fromEnabled_->setObjectName(QStringLiteral("fromEnabled"));
    // The From date starts one month back and To starts today. Both stay disabled, and are ignored
    // by filterFromControls, until their checkbox is ticked.
    from_ = new QDateEdit(today.addMonths(-1), this);
    from_->setObjectName(QStringLiteral("fromDate"));
    toEnabled_ = new QCheckBox(this);
    language::setText(toEnabled_, ui::Tr::tr("到"));
    toEnabled_->setObjectName(QStringLiteral("toEnabled"));
    to_ = new QDateEdit(today, this);
    to_->setObjectName(QStringLiteral("toDate"));
    for (QDateEdit *date : {from_, to_}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setEnabled(false);
    }
    connect(fromEnabled_, &QCheckBox::toggled, from_, &QWidget::setEnabled);
    connect(toEnabled_, &QCheckBox::toggled, to_, &QWidget::setEnabled);
    verdict_ = new QComboBox(this);
    verdict_->setObjectName(QStringLiteral("verdictFilter"));
    // Item 0 carries no data, so its currentData() is invalid and no verdict is filtered. The
    // texts are filled in by showVerdictItems, whose array must keep this item order.
    verdict_->addItem(QString());
    verdict_->addItem(QString(), int(records::Verdict::Pass));
    verdict_->addItem(QString(), int(records::Verdict::Fail));
    verdict_->addItem(QString(), int(records::Verdict::None));
    // The verdict texts are set here so that the language change handler can show them again.
    showVerdictItems();
    // The audit trail of the bench's configuration (tolerances, test
    // points, records URL, access code, operator) instead of calibrations:
    // each change a row, its settings with old and new values in the record.
    configuration_ = new QCheckBox(this);
    configuration_->setObjectName(QStringLiteral("configurationFilter"));
    language::setText(configuration_, ui::Tr::tr("配置变更"));
    language::setToolTip(configuration_, ui::Tr::tr("只列出本机配置的变更记录：谁、何时、哪项设置、原值与新值"));
    // Toggling this box re-queries at once, while the text fields wait for Enter or the search
    // button.
    connect(configuration_, &QCheckBox::toggled, this, &HistoryWindow::applyFilter);
    auto *search = new QPushButton(this);
    language::setText(search, ui::Tr::tr("查询"));
    search->setObjectName(QStringLiteral("searchButton"));
    search->setDefault(true);
    auto *clear = new QPushButton(this);
    language::setText(clear, ui::Tr::tr("清除条件"));
    clear->setObjectName(QStringLiteral("clearFilterButton"));
    auto *refreshButton = new QPushButton(this);
    language::setText(refreshButton, ui::Tr::tr("刷新"));
    refreshButton->setObjectName(QStringLiteral("refreshButton"));

    const auto label = [this](const QString &source) {
        auto *l = new QLabel(this);
        language::setText(l, source);
        return l;
    };
    filters->addWidget(label(ui::Tr::tr("板号:")));
    filters->addWidget(board_, 2);
    filters->addWidget(label(ui::Tr::tr("操作员:")));
    filters->addWidget(operator_, 1);
    filters->addWidget(fromEnabled_);
    filters->addWidget(from_);
    filters->addWidget(toEnabled_);
    filters->addWidget(to_);
    filters->addWidget(label(ui::Tr::tr("结论:")));
    filters->addWidget(verdict_);
    filters->addWidget(configuration_);
    filters->addWidget(search);
    filters->addWidget(clear);
    filters->addWidget(refreshButton);
    layout->addLayout(filters);

    connect(search, &QPushButton::clicked, this, &HistoryWindow::applyFilter);
    connect(board_, &QLineEdit::returnPressed, this, &HistoryWindow::applyFilter);
    connect(operator_, &QLineEdit::returnPressed, this, &HistoryWindow::applyFilter);
    connect(clear, &QPushButton::clicked, this, &HistoryWindow::clearFilter);
    connect(refreshButton, &QPushButton::clicked, this, &HistoryWindow::refresh);

    auto *split = new QSplitter(Qt::Vertical, this);
    table_ = new QTableView(split);
    table_->setObjectName(QStringLiteral("historyTable"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    // Uniform rows, and no header sized from a hundred thousand row numbers.
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows take a fixed height of the font's height plus 6 pixels, so the view never measures rows
    // from their contents.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    const int digit = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Widths are counted in digit widths, in Column enum order. With a 7-pixel digit, the Started
    // column gets 20*7+12 = 152 pixels.
    const int widths[HistoryModel::ColumnCount] = {20, 16, 16, 12, 8, 8, 20, 12};
    for (int c = 0; c < HistoryModel::ColumnCount; ++c)
        table_->setColumnWidth(c, widths[c] * digit + 12);
    recordView_ = new RecordView(split);
    split->addWidget(table_);
    split->addWidget(recordView_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    // The splitter opens with the table at 250 and the record at 510. The stretch factors above
    // share out any later growth 1:2.
    split->setSizes({250, 510});
    layout->addWidget(split, 1);

    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // An invalid current index, such as after a model reset, opens nothing.
                if (current.isValid())
                    openRow(current.row());
            });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &HistoryWindow::updateButtons);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        recordView_->showMessage(ui::Tr::tr("选择一条记录查看详情。"));
        updateButtons();
    });

    auto *bottom = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("historyStatus"));
    status_->setWordWrap(true);
    csvButton_ = new QPushButton(this);
    language::setText(csvButton_, ui::Tr::tr("导出CSV…"));
    csvButton_->setObjectName(QStringLiteral("csvButton"));
    certificateButton_ = new QPushButton(this);
    language::setText(certificateButton_, ui::Tr::tr("导出证书PDF…"));
    certificateButton_->setObjectName(QStringLiteral("certificateButton"));
    referencesButton_ = new QPushButton(this);
    language::setText(referencesButton_, ui::Tr::tr("参考标准…"));
    referencesButton_->setObjectName(QStringLiteral("referencesButton"));
    // The button stays hidden until setReferencesOpener is given a callable.
    referencesButton_->hide();
    connect(referencesButton_, &QPushButton::clicked, this, [this] {
        if (openReferences_)
            openReferences_();
    });
    bottom->addWidget(status_, 1);
    bottom->addWidget(referencesButton_);
    bottom->addWidget(csvButton_);
    reviewButton_ = new QPushButton(this);
    language::setText(reviewButton_, ui::Tr::tr("审核/批准…"));
    reviewButton_->setObjectName(QStringLiteral("reviewButton"));
    bottom->addWidget(certificateButton_);
    // The board's label: printed on the label printer, or saved.
    labelButton_ = new QPushButton(this);
    language::setText(labelButton_, ui::Tr::tr("标签"));
    labelButton_->setObjectName(QStringLiteral("labelButton"));
    auto *labelMenu = new QMenu(labelButton_);
    QAction *printAction = labelMenu->addAction(ui::Tr::tr("打印标签…"));
    printAction->setObjectName(QStringLiteral("printLabelAction"));
    QAction *saveAction = labelMenu->addAction(ui::Tr::tr("保存标签为 PDF/PNG…"));
    saveAction->setObjectName(QStringLiteral("saveLabelAction"));
    labelButton_->setMenu(labelMenu);
    connect(printAction, &QAction::triggered, this, &HistoryWindow::printLabelWithDialog);
    connect(saveAction, &QAction::triggered, this, &HistoryWindow::chooseLabelFile);
    bottom->addWidget(labelButton_);
    bottom->addWidget(reviewButton_);
    statsButton_ = new QPushButton(this);
    language::setText(statsButton_, ui::Tr::tr("统计"));
    statsButton_->setObjectName(QStringLiteral("statsButton"));
    connect(statsButton_, &QPushButton::clicked, this, [this] { openStats(); });
    bottom->addWidget(statsButton_);
    layout->addLayout(bottom);
    connect(reviewButton_, &QPushButton::clicked, this, &HistoryWindow::reviewRecord);
    connect(csvButton_, &QPushButton::clicked, this, &HistoryWindow::chooseCsvFile);
    connect(certificateButton_, &QPushButton::clicked, this, &HistoryWindow::chooseCertificateFile);
}

void HistoryWindow::setReferencesOpener(std::function<void()> open)
{
    openReferences_ = std::move(open);
    // Passing an empty function hides the button again, and the click handler checks for an empty
    // function too.
    referencesButton_->setVisible(bool(openReferences_));
}

records::Filter HistoryWindow::filterFromControls() const
{
    records::Filter f;
    // Surrounding blanks are trimmed. An empty field is passed on as an empty string.
    f.boardId = board_->text().trimmed();
    f.operatorName = operator_->text().trimmed();
    if (fromEnabled_->isChecked())
        f.from = from_->date().startOfDay();
    if (toEnabled_->isChecked())
        f.to = to_->date().addDays(1).startOfDay();
    const QVariant verdict = verdict_->currentData();
    if (verdict.isValid())
        f.verdict = records::Verdict(verdict.toInt());
    f.configuration = configuration_->isChecked();
    return f;
}

void HistoryWindow::applyFilter()
{
    // The stale-list flag and the last notice belong to the old list. They are cleared before
    // setFilter, which may emit errorChanged and so call updateStatus.
    listChanged_ = false;
    notice_.clear();
    model_->setFilter(filterFromControls());
    updateStatus();
}

void HistoryWindow::refresh()
{
    listChanged_ = false;
    notice_.clear();
    model_->refresh();
    updateStatus();
}

void HistoryWindow::clearFilter()
{
    board_->clear();
    operator_->clear();
    fromEnabled_->setChecked(false);
    toEnabled_->setChecked(false);
    // Index 0 is the data-less item, so no verdict is filtered.
    verdict_->setCurrentIndex(0);
    configuration_->setChecked(false);
    applyFilter();
}

void HistoryWindow::openRow(int row)
{
    const QString uuid = model_->uuidAt(row);
    // An empty uuid means the row's page could not be read. The model's last error is shown
    // instead of a record.
    if (uuid.isEmpty()) {
        recordView_->showMessage(ui::Tr::tr("这一行的记录读不出: %1").arg(model_->lastError()));
        updateButtons();
        return;
    }
    QString error;
    const std::optional<records::Record> record = store_.record(uuid, &error);
    if (record) {
        recordView_->showRecord(*record);
    } else {
        // An empty error string means the store found no such record; otherwise the error is the
        // reason it could not be read.
        recordView_->showMessage(error.isEmpty() ? ui::Tr::tr("记录 %1 不存在。").arg(uuid)
                                                 : ui::Tr::tr("记录 %1 读不出: %2").arg(uuid, error));
    }
    updateButtons();
}

QStringList HistoryWindow::selectedUuids() const
{
    QList<int> rows;
    for (const QModelIndex &index : table_->selectionModel()->selectedRows())
        rows.append(index.row());
    // Rows are sorted so that the export follows the list's order, not the order in which rows
    // were clicked.
    std::sort(rows.begin(), rows.end());
    QStringList uuids;
    uuids.reserve(rows.size());
    for (int row : rows)
        uuids.append(model_->uuidAt(row));
    return uuids;
}

bool HistoryWindow::exportCsv(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QStringList uuids = selectedUuids();
    if (uuids.isEmpty())
        return fail(ui::Tr::tr("没有选中的记录。"));
    // An empty uuid means one of the selected rows could not be read. The whole export is refused
    // rather than writing a partial file.
    if (uuids.contains(QString()))
        return fail(ui::Tr::tr("选中的记录没能全部读出: %1").arg(model_->lastError()));

    // QSaveFile writes to a temporary file. The target is replaced only on commit, and
    // cancelWriting leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(ui::Tr::tr("%1 无法写入: %2").arg(QDir::toNativeSeparators(path), file.errorString()));

    std::unique_ptr<QProgressDialog> progress;
    // Exports of up to kQuietExportRows records show no progress dialog. Larger ones show it only
    // if they run past 500 ms.
    if (uuids.size() > kQuietExportRows) {
        progress = std::make_unique<QProgressDialog>(
            language::display(ui::Tr::tr("正在导出 %1 条记录…").arg(uuids.size())),
            language::display(ui::Tr::tr("取消")), 0, int(uuids.size()), this);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(500);
    }
    QList<records::Record> batch;
    bool first = true;
    for (int i = 0; i < uuids.size(); ++i) {
        QString why;
        std::optional<records::Record> record = store_.record(uuids[i], &why);
        if (!record) {
            file.cancelWriting();
            return fail(why.isEmpty() ? ui::Tr::tr("记录 %1 不存在。").arg(uuids[i])
                                      : ui::Tr::tr("记录 %1 读不出: %2").arg(uuids[i], why));
        }
        batch.append(std::move(*record));
        // A batch is turned into CSV when it reaches kCsvBatch records or at the last record. With
        // 450 records and a batch size of 200, that happens at i = 199, 399 and 449.
        if (batch.size() == kCsvBatch || i == uuids.size() - 1) {
            const QByteArray csv = records::toCsv(batch, first);
            // Only the first batch keeps the header line, so the file has a single header.
            file.write(first ? csv : withoutFirstLine(csv));
            batch.clear();
            first = false;
        }
        if (progress) {
            progress->setValue(i + 1);
            // Cancellation is checked after every record, and everything written so far is
            // discarded.
            if (progress->wasCanceled()) {
                file.cancelWriting();
                return fail(ui::Tr::tr("导出已取消。"));
            }
        }
    }
    // Failures of earlier writes surface here, since commit reports the file's error state.
    if (!file.commit())
        return fail(ui::Tr::tr("%1 无法写入: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (error)
        error->clear();
    return true;
}

bool HistoryWindow::exportCertificate(const QString &path, QString *error)
{
    if (!recordView_->record()) {
        if (error)
            *error = ui::Tr::tr("没有选中的记录。");
        return false;
    }
    // The certificate's number comes from the bench's database: the
    // record's own, the same every time it is issued.
    const records::Record &record = *recordView_->record();
    // issue returns nullopt with error set when no number can be issued; its reason is passed
    // straight back to the caller.
    std::optional<records::certificate::Options> options = records::certificate::issue(store_, record, QSettings(),
                                                                                       error);
    if (!options)
        return false;
    // The certificate speaks the window's language: English, or else
    // Chinese (the source texts).
    if (language::current() == QLatin1String("en")) {
        options->language = QStringLiteral("en");
        return records::print::writePdf(records::certificate::build(record, *options), path, error);
    }
    // This object lives until the function returns, so it spans both the build and the writePdf
    // calls.
    const core::trtext::SourceLanguage chinese;
    options->language = QStringLiteral("zh");
    return records::print::writePdf(records::certificate::build(record, *options), path, error);
}

QString HistoryWindow::saveFolder() const
{
    // The folder chosen in this window's last save dialog is offered first; before that, the
    // user's Documents folder.
    if (!lastFolder_.isEmpty())
        return lastFolder_;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void HistoryWindow::chooseCsvFile()
{
    // The default name carries the current local time down to the second, so repeated exports do
    // not collide.
    const QString name = QStringLiteral("校准记录_%1.csv")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    const QString path = QFileDialog::getSaveFileName(this, language::display(ui::Tr::tr("导出CSV")),
                                                      QDir(saveFolder()).filePath(name), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    lastFolder_ = QFileInfo(path).absolutePath();
    QString error;
    // The count is taken from the selection before exporting, and is shown in the notice only if
    // the export succeeds.
    const int count = int(table_->selectionModel()->selectedRows().size());
    if (!exportCsv(path, &error)) {
        QMessageBox::warning(this, language::display(ui::Tr::tr("导出CSV")), language::display(error));
        return;
    }
    notice_ = ui::Tr::tr("%1 条记录已导出到 %2").arg(count).arg(QDir::toNativeSeparators(path));
    updateStatus();
}

namespace {

QString suggestedCertificateName(const records::Record &record)
{
    // This object is held across the suggestedFileName call.
    const core::trtext::SourceLanguage chinese;
    return records::certificate::suggestedFileName(record);
}

} // namespace

void HistoryWindow::chooseCertificateFile()
{
    if (!recordView_->record())
        return;
    const QString path = QFileDialog::getSaveFileName(
        this, language::display(ui::Tr::tr("导出证书")),
        QDir(saveFolder()).filePath(suggestedCertificateName(*recordView_->record())), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    lastFolder_ = QFileInfo(path).absolutePath();
    QString error;
    if (!exportCertificate(path, &error)) {
        QMessageBox::warning(this, language::display(ui::Tr::tr("导出证书")), language::display(error));
        return;
    }
    notice_ = ui::Tr::tr("证书已保存到 %1").arg(QDir::toNativeSeparators(path));
    updateStatus();
}

namespace {

// A board's record: one with a board ID that is no configuration record.
bool labelled(const std::optional<records::Record> &record)
{
    // Records with an empty board ID, and configuration change records, get no label.
    return record && !record->header.boardId.isEmpty()
           && record->header.productType != QLatin1String(records::kConfigurationProduct);
}

QString labelLanguage()
{
    // Gives "en" when the window is in English, otherwise "zh", as the certificate does.
    return language::current() == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("zh");
}

} // namespace

QString HistoryWindow::exportLabel(const QString &path, const QString &format)
{
    if (!labelled(recordView_->record()))
        return ui::Tr::tr("没有选中板卡的记录。");
    // An empty returned string means success; otherwise it is the reason for failure.
    return records::print::writeLabel(records::print::labelFor(*recordView_->record()), path, format, labelLanguage());
}

QString HistoryWindow::printLabel(QPrinter &printer)
{
    if (!labelled(recordView_->record()))
        return ui::Tr::tr("没有选中板卡的记录。");
    QPainter painter;
    if (!painter.begin(&printer))
        return ui::Tr::tr("打印机无法开始打印。");
    // The painter's origin is the printable area's corner, so the label is painted from (0,0) at
    // that area's size in device pixels.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    records::print::paintLabel(painter, QRectF(QPointF(0, 0), page.size()),
                               records::print::labelFor(*recordView_->record()), labelLanguage());
    if (!painter.end())
        return ui::Tr::tr("打印失败。");
    return QString();
}

void HistoryWindow::chooseLabelFile()
{
    if (!labelled(recordView_->record()))
        return;
    const records::Record &record = *recordView_->record();
    QString board = record.header.boardId;
    // Anything other than a letter, a digit or '-' becomes '_', so the board ID "A/B 1" gives
    // "A_B_1" in the file name.
    for (QChar &c : board) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    }
    const QString pdf = QStringLiteral("PDF (*.pdf)");
    const QString png = QStringLiteral("PNG (*.png)");
    QString chosen = pdf;
    const QString name = QStringLiteral("标签_%1_%2.pdf")
                             .arg(board, record.header.startedAt.toLocalTime().toString(QStringLiteral("yyyyMMdd")));
    const QString path = QFileDialog::getSaveFileName(this, language::display(ui::Tr::tr("保存标签")),
                                                      QDir(saveFolder()).filePath(name),
                                                      pdf + QStringLiteral(";;") + png, &chosen);
    if (path.isEmpty())
        return;
    lastFolder_ = QFileInfo(path).absolutePath();
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The typed suffix wins, and the chosen filter decides only when the suffix is neither png nor
    // pdf. For example, "x" with the PNG filter gives png, and "x.jpg" with the PDF filter gives
    // pdf.
    const QString format = suffix == QLatin1String("png") || (suffix != QLatin1String("pdf") && chosen == png)
                               ? QStringLiteral("png")
                               : QStringLiteral("pdf");
    const QString error = exportLabel(path, format);
    if (!error.isEmpty()) {
        QMessageBox::warning(this, language::display(ui::Tr::tr("保存标签")), language::display(error));
        return;
    }
    notice_ = ui::Tr::tr("标签已保存到 %1").arg(QDir::toNativeSeparators(path));
    updateStatus();
}

void HistoryWindow::printLabelWithDialog()
{
    if (!labelled(recordView_->record()))
        return;
    QPrinter printer(QPrinter::HighResolution);
    // The page is exactly the label's size in millimetres with zero margins, so the label fills
    // the printable area.
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(records::print::kLabelWidthMm, records::print::kLabelHeightMm),
                                                QPageSize::Millimeter, QStringLiteral("VM-8KP label")),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(language::display(ui::Tr::tr("打印标签")));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString error = printLabel(printer);
    if (!error.isEmpty()) {
        QMessageBox::warning(this, language::display(ui::Tr::tr("打印标签")), language::display(error));
        return;
    }
    notice_ = ui::Tr::tr("标签已送往打印机 %1").arg(printer.printerName());
    updateStatus();
}

StatsDialog *HistoryWindow::openStats()
{
    // Only the date range from the controls carries over to the statistics. The board, operator
    // and verdict fields are not used.
    const records::Filter shown = filterFromControls();
    records::stats::Filter filter;
    filter.from = shown.from;
    filter.to = shown.to;
    // The previous statistics dialog is closed before a new one opens. WA_DeleteOnClose frees each
    // one when it closes.
    if (statsDialog_)
        statsDialog_->close();
    statsDialog_ = new StatsDialog(store_, filter, this);
    statsDialog_->setAttribute(Qt::WA_DeleteOnClose);
    statsDialog_->show();
    return statsDialog_;
}

void HistoryWindow::updateStatus()
{
    QStringList lines;
    // The status is the total, then the refresh hint, then the model's error, then the last
    // notice. Each line is shown in the current language.
    lines << ui::Tr::tr("共 %1 条记录").arg(model_->total());
    if (listChanged_)
        lines << ui::Tr::tr("记录已有变化，点“刷新”查看最新的列表。");
    if (!model_->lastError().isEmpty())
        lines << model_->lastError();
    if (!notice_.isEmpty())
        lines << notice_;
    for (QString &line : lines)
        line = language::display(line);
    status_->setText(lines.join(QLatin1Char('\n')));
    updateButtons();
}

void HistoryWindow::showVerdictItems()
{
    const QString sources[] = {ui::Tr::tr("全部"), ui::Tr::tr("合格"), ui::Tr::tr("不合格"), ui::Tr::tr("未验证")};
    // The loop is bounded by both the combo's item count and the texts array, so neither is
    // overrun.
    for (int i = 0; i < verdict_->count() && i < int(std::size(sources)); ++i)
        verdict_->setItemText(i, language::display(sources[i]));
}

QSize HistoryWindow::fittedSize(const QRect &available)
{
    // The design size is shrunk to leave room for a window frame. On a 1366x728 available area
    // this gives min(1200, 1350) by min(820, 680) = 1200x680.
    return {std::min(kDesignSize.width(), available.width() - kFrameWidth),
            std::min(kDesignSize.height(), available.height() - kFrameHeight)};
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    // Once, when first shown on the screen it opens on: later the size and
    // place are the operator's.
    if (!placed_) {
        placed_ = true;
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect available = screen->availableGeometry();
            // Never smaller than the layout's minimum, then never larger than the screen's
            // available area.
            resize(fittedSize(available).expandedTo(minimumSizeHint()).boundedTo(available.size()));
            QRect frame = frameGeometry();
            // A frame that pokes outside the available area is moved to its top-left corner.
            if (!available.contains(frame)) {
                frame.moveTopLeft(available.topLeft());
                move(frame.topLeft());
            }
        }
    }
    QWidget::showEvent(event);
}

void HistoryWindow::changeEvent(QEvent *event)
{
    // Labels and buttons are kept by language::setText; the list, the
    // record and the status line are shown again.
    if (event->type() == QEvent::LanguageChange && model_ && recordView_) {
        showVerdictItems();
        model_->retranslate();
        recordView_->retranslate();
        updateStatus();
    }
    QWidget::changeEvent(event);
}

void HistoryWindow::updateButtons()
{
    // CSV follows the table's selection, while the other buttons follow the record opened in the
    // view.
    csvButton_->setEnabled(table_->selectionModel()->hasSelection());
    certificateButton_->setEnabled(recordView_->record().has_value());
    labelButton_->setEnabled(labelled(recordView_->record()));
    reviewButton_->setEnabled(recordView_->record().has_value());
}

// A reviewer signs the record shown, with the password asked again. The
// record view then shows the signature among the events.
void HistoryWindow::reviewRecord()
{
    if (!recordView_->record())
        return;
    const QString uuid = recordView_->record()->uuid;
    ReviewDialog dialog(uuid, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    records::ReviewRequest request = dialog.request();
    // Self-approval is refused unless the records/allowSelfApproval setting turns it on.
    request.allowSelfApproval = QSettings().value(QStringLiteral("records/allowSelfApproval"), false).toBool();
    records::Users users(store_.localPath());
    QString problem;
    // The store and the user list are passed together; any outcome other than Signed shows the
    // reason and leaves the view unchanged.
    if (records::signRecord(store_, users, request, &problem) != records::ReviewOutcome::Signed) {
        QMessageBox::warning(this, ui::Tr::tr("审核/批准记录"), ui::Tr::tr("未签名: %1").arg(problem));
        return;
    }
    QString error;
    // The record is read again so that the view shows the new signature. If that read fails, the
    // view keeps the record as it was before signing.
    if (const std::optional<records::Record> record = store_.record(uuid, &error))
        recordView_->showRecord(*record);
    // The status line is set directly here. It is replaced by the next updateStatus.
    status_->setText(ui::Tr::tr("记录 %1 已签名。").arg(uuid));
}

} // namespace ui
