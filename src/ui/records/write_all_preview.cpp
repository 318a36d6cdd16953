/*
 * Builds the modal preview shown before write all overwrites the board, from one PendingChanges
 * value. The constructor picks one of four headings, lists the changes in a read-only four-column
 * table, adds a note when a row is per-board, and ends with a don't-ask check box and write and
 * cancel buttons. ask() builds the dialog on its own stack, runs exec() and hands back both the
 * operator's decision and the check box state. table() stays null when there are no changes.
 */
#include "ui/records/write_all_preview.h"

#include "model/link/connection.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/window/cursor_off.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace ui {

WriteAllPreview::WriteAllPreview(const model::ParameterOperations::PendingChanges &pending, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WriteAllPreview"));
    language::setWindowTitle(this, model::Connection::caption());
    auto *layout = new QVBoxLayout(this);

    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("WriteAllPreview_heading"));
    heading_->setWordWrap(true);
    layout->addWidget(heading_);

    // Both texts are translated once and reused for every row: unknown takes the place of the
    // board column while pending.known is false, and ownValue fills the fourth column of per-unit
    // rows.
    const QString unknown = language::display(ui::Tr::tr("未知"));
    const QString ownValue = language::display(ui::Tr::tr("本板"));
    // The previous-board case must be tested first because it is also an unknown case. An empty
    // previousBoardId falls through to the plain unknown heading, and with known true and no
    // changes the "nothing changes" heading is shown and no table is built.
    if (!pending.known && !pending.previousBoardId.isEmpty()) {
        // Another board came since the last read: its values are unknown,
        // and every parameter on it, its own ID and calibration too, would
        // be overwritten with what the window holds.
        language::setText(heading_, ui::Tr::tr("另一块板卡：ID %1 → %2。尚未读取这块板卡的参数（板卡上的值未知），"
                                               "全部写入保存将用下列%3项值覆盖它的全部参数：")
                                        .arg(pending.previousBoardId, pending.boardId)
                                        .arg(pending.changes.size()));
    } else if (!pending.known) {
        // Nothing read from this board yet: there is nothing to compare
        // with, and every parameter on it will be overwritten.
        language::setText(
            heading_, ui::Tr::tr("尚未读取板卡参数（板卡上的值未知），全部写入保存将用下列%1项值覆盖板卡上的全部参数：")
                          .arg(pending.changes.size()));
    } else if (pending.changes.isEmpty()) {
        language::setText(heading_,
                          ui::Tr::tr("与上次读取的板卡参数相比，全部写入保存不会改变任何参数。仍然可以写入。"));
    } else {
        language::setText(heading_, ui::Tr::tr("全部写入保存将改变板卡上的以下%1项参数：").arg(pending.changes.size()));
    }
    if (!pending.changes.isEmpty()) {
        // Built only when there are changes, so table_ otherwise stays null and table() returns
        // nullptr. Callers must check for that.
        table_ = new QTableWidget(int(pending.changes.size()), 4, this);
        table_->setObjectName(QStringLiteral("WriteAllPreview_changes"));
        table_->setHorizontalHeaderLabels(
            {language::display(ui::Tr::tr("参数")), language::display(ui::Tr::tr("板卡上的值")),
             language::display(ui::Tr::tr("新值")), language::display(ui::Tr::tr("本板专有"))});
        table_->verticalHeader()->hide();
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // With no editing and no selection, the table is only a view.
        table_->setSelectionMode(QAbstractItemView::NoSelection);
        for (int row = 0; row < pending.changes.size(); ++row) {
            const auto &change = pending.changes.at(row);
            // The values are the operator's and the board's: as they are.
            const QString texts[] = {language::display(change.label), pending.known ? change.board : unknown,
                                     change.written, change.perUnit ? ownValue : QString()};
            for (int column = 0; column < 4; ++column) {
                auto *item = new QTableWidgetItem(texts[column]);
                // Every cell of a row carries change.key under Qt::UserRole, so a row can be
                // matched to its parameter from any column without relying on the translated
                // label.
                item->setData(Qt::UserRole, change.key);
                table_->setItem(row, column, item);
            }
        }
        table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table_->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(table_);
        // The note appears only when at least one listed change is per-unit, that is, exactly when
        // some row shows ownValue.
        const bool anyOwn = std::any_of(pending.changes.cbegin(), pending.changes.cend(),
                                        [](const auto &change) { return change.perUnit; });
        if (anyOwn) {
            auto *note = new QLabel(this);
            note->setObjectName(QStringLiteral("WriteAllPreview_perUnitNote"));
            note->setWordWrap(true);
            language::setText(note, ui::Tr::tr("标为“本板”的是每块板卡自己的值（ID、DAC码、采集值），不是配置参数。"));
            layout->addWidget(note);
        }
    }

    dontAsk_ = new QCheckBox(this);
    language::setText(dontAsk_, ui::Tr::tr("不再提示"));
    dontAsk_->setObjectName(QStringLiteral("WriteAllPreview_dontAsk"));
    layout->addWidget(dontAsk_);

    auto *buttons = new QDialogButtonBox(this);
    // Buttons are added with empty text and then labelled through language::setText, like every
    // other text in the dialog.
    QPushButton *write = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    language::setText(write, ui::Tr::tr("写入"));
    write->setObjectName(QStringLiteral("WriteAllPreview_write"));
    QPushButton *cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    language::setText(cancel, ui::Tr::tr("取消"));
    cancel->setObjectName(QStringLiteral("WriteAllPreview_cancel"));
    // Overwriting is the step to think about: Enter does not do it.
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // A dialog with only a heading gets 140 pixels of height; one with a table gets 420. The width
    // is 600 in both cases.
    resize(600, pending.changes.isEmpty() ? 140 : 420);
}

WriteAllPreview::Answer WriteAllPreview::ask(const model::ParameterOperations::PendingChanges &pending, QWidget *parent)
{
    // Declared before the dialog so that it lives across exec() and is destroyed only after the
    // dialog.
    const CursorOff cursorOff;
    WriteAllPreview dialog(pending, parent);
    // Only Accepted counts as writing, so Cancel, Escape and closing the window all give write =
    // false. The check box is read in every case, so a caller receives dontAskAgain even on
    // cancel.
    const bool write = dialog.exec() == QDialog::Accepted;
    return {write, dialog.dontAskAgain()->isChecked()};
}

} // namespace ui
