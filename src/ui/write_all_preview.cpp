#include "ui/write_all_preview.h"

#include "model/connection.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// The dialog waits for the operator: no wait cursor over it.
class CursorOff {
public:
    CursorOff()
    {
        while (const QCursor *cursor = QApplication::overrideCursor()) {
            waiting_.push_back(*cursor);
            QApplication::restoreOverrideCursor();
        }
    }
    ~CursorOff()
    {
        for (auto it = waiting_.crbegin(); it != waiting_.crend(); ++it)
            QApplication::setOverrideCursor(*it);
    }
    CursorOff(const CursorOff &) = delete;
    CursorOff &operator=(const CursorOff &) = delete;

private:
    std::vector<QCursor> waiting_;
};

} // namespace

WriteAllPreview::WriteAllPreview(const model::ParameterOperations::PendingChanges &pending, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WriteAllPreview"));
    setWindowTitle(model::Connection::caption());
    auto *layout = new QVBoxLayout(this);

    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("WriteAllPreview_heading"));
    heading_->setWordWrap(true);
    layout->addWidget(heading_);

    if (!pending.known) {
        // Nothing read from this board yet: there is nothing to compare
        // with, and every parameter on it will be overwritten.
        heading_->setText(QStringLiteral("尚未读取板卡参数，无法列出改变的参数。全部写入保存将覆盖板卡上的全部参数。"));
    } else if (pending.changes.isEmpty()) {
        heading_->setText(QStringLiteral("与上次读取的板卡参数相比，全部写入保存不会改变任何参数。仍然可以写入。"));
    } else {
        heading_->setText(QStringLiteral("全部写入保存将改变板卡上的以下%1项参数：").arg(pending.changes.size()));
        table_ = new QTableWidget(int(pending.changes.size()), 3, this);
        table_->setObjectName(QStringLiteral("WriteAllPreview_changes"));
        table_->setHorizontalHeaderLabels(
            {QStringLiteral("参数"), QStringLiteral("板卡上的值"), QStringLiteral("新值")});
        table_->verticalHeader()->hide();
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->setSelectionMode(QAbstractItemView::NoSelection);
        for (int row = 0; row < pending.changes.size(); ++row) {
            const auto &change = pending.changes.at(row);
            const QString texts[] = {change.label, change.board, change.written};
            for (int column = 0; column < 3; ++column) {
                auto *item = new QTableWidgetItem(texts[column]);
                item->setData(Qt::UserRole, change.key);
                table_->setItem(row, column, item);
            }
        }
        table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table_->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(table_);
    }

    dontAsk_ = new QCheckBox(QStringLiteral("不再提示"), this);
    dontAsk_->setObjectName(QStringLiteral("WriteAllPreview_dontAsk"));
    layout->addWidget(dontAsk_);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *write = buttons->addButton(QStringLiteral("写入"), QDialogButtonBox::AcceptRole);
    write->setObjectName(QStringLiteral("WriteAllPreview_write"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("WriteAllPreview_cancel"));
    // Overwriting is the step to think about: Enter does not do it.
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, pending.changes.isEmpty() ? 140 : 360);
}

WriteAllPreview::Answer WriteAllPreview::ask(const model::ParameterOperations::PendingChanges &pending,
                                             QWidget *parent)
{
    const CursorOff cursorOff;
    WriteAllPreview dialog(pending, parent);
    const bool write = dialog.exec() == QDialog::Accepted;
    return {write, dialog.dontAskAgain()->isChecked()};
}
