/*
 * Builds the dialog shown before write all overwrites the board. The heading is chosen from the
 * pending changes, a read-only table lists the changed fields when there are any, and a "不再提示"
 * check box and write and cancel buttons follow. ask() runs the dialog modally and returns both
 * the decision to write and the state of the check box.
 */
#include "ui/write_all_preview.h"

#include "model/connection.h"
#include "ui/cursor_off.h"
#include "ui/language.h"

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


WriteAllPreview::WriteAllPreview(const model::ParameterOperations::PendingChanges &pending, QWidget *parent)
    : QDialog(parent)
{
    // Every widget gets an object name, so it can be found by name.
    setObjectName(QStringLiteral("WriteAllPreview"));
    language::setWindowTitle(this, model::Connection::caption());
    auto *layout = new QVBoxLayout(this);

    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("WriteAllPreview_heading"));
    heading_->setWordWrap(true);
    layout->addWidget(heading_);

    // There are three cases: the board is unknown, the board is known with no changes, or the
    // board is known with changes. Only the last case builds a table, so table() stays null in the
    // other two.
    if (!pending.known) {
        // Nothing read from this board yet: there is nothing to compare
        // with, and every parameter on it will be overwritten.
        language::setText(heading_, QStringLiteral("尚未读取板卡参数，无法列出改变的参数。全部写入保存将覆盖板卡上的全部参数。"));
    } else if (pending.changes.isEmpty()) {
        language::setText(heading_, QStringLiteral("与上次读取的板卡参数相比，全部写入保存不会改变任何参数。仍然可以写入。"));
    } else {
        // %1 becomes the number of changes; with 3 changes the heading states 3.
        language::setText(heading_, QStringLiteral("全部写入保存将改变板卡上的以下%1项参数：").arg(pending.changes.size()));
        // The table has one row per change and three columns: the label, the value on the board
        // and the value write all will write.
        table_ = new QTableWidget(int(pending.changes.size()), 3, this);
        table_->setObjectName(QStringLiteral("WriteAllPreview_changes"));
        table_->setHorizontalHeaderLabels({language::display(QStringLiteral("参数")),
                                           language::display(QStringLiteral("板卡上的值")),
                                           language::display(QStringLiteral("新值"))});
        table_->verticalHeader()->hide();
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->setSelectionMode(QAbstractItemView::NoSelection);
        for (int row = 0; row < pending.changes.size(); ++row) {
            const auto &change = pending.changes.at(row);
            // The values are the operator's and the board's: as they are.
            const QString texts[] = {language::display(change.label), change.board, change.written};
            for (int column = 0; column < 3; ++column) {
                auto *item = new QTableWidgetItem(texts[column]);
                // Each cell of a row carries the change's key in Qt::UserRole, so any cell
                // identifies its field.
                item->setData(Qt::UserRole, change.key);
                table_->setItem(row, column, item);
            }
        }
        // Columns are sized to their contents, and the last column takes the rest of the width.
        table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table_->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(table_);
    }

    dontAsk_ = new QCheckBox(this);
    language::setText(dontAsk_, QStringLiteral("不再提示"));
    dontAsk_->setObjectName(QStringLiteral("WriteAllPreview_dontAsk"));
    layout->addWidget(dontAsk_);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *write = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    language::setText(write, QStringLiteral("写入"));
    write->setObjectName(QStringLiteral("WriteAllPreview_write"));
    QPushButton *cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    language::setText(cancel, QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("WriteAllPreview_cancel"));
    // Overwriting is the step to think about: Enter does not do it.
    cancel->setDefault(true);
    // Accept means write. Reject, which Escape and the close box also trigger, means cancel.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The height depends only on whether changes is empty, not on whether a table was built.
    resize(520, pending.changes.isEmpty() ? 140 : 360);
}

WriteAllPreview::Answer WriteAllPreview::ask(const model::ParameterOperations::PendingChanges &pending,
                                             QWidget *parent)
{
    const CursorOff cursorOff;
    WriteAllPreview dialog(pending, parent);
    // exec() blocks until the operator closes the dialog, and only Accepted counts as write.
    const bool write = dialog.exec() == QDialog::Accepted;
    // The check box is read on cancel as well, so an answer can carry dontAskAgain true with write
    // false.
    return {write, dialog.dontAskAgain()->isChecked()};
}
