#pragma once

#include "model/parameters/parameter_operations.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QTableWidget;

namespace ui {

// The look before "全部写入保存" overwrites the board: every field whose
// value on the board (as the last read all found it) differs from what
// write all would write, or the word that nothing changes. While the
// board's values are unknown (not read yet, or another board came: both
// IDs are named) every field is listed with what will be written. A
// board's own values (ID, DAC codes, collected values) are marked "本板".
// The operator writes or cancels, and may switch the question off ("不再提示").
class WriteAllPreview : public QDialog {
    Q_OBJECT
public:
    explicit WriteAllPreview(const model::ParameterOperations::PendingChanges &pending, QWidget *parent = nullptr);

    struct Answer {
        bool write = false;
        bool dontAskAgain = false;
    };
    // Shows the dialog and waits for the operator (without the wait cursor
    // of the operation that asks).
    static Answer ask(const model::ParameterOperations::PendingChanges &pending, QWidget *parent);

    QLabel *heading() const { return heading_; }
    QTableWidget *table() const { return table_; }
    QCheckBox *dontAskAgain() const { return dontAsk_; }

private:
    QLabel *heading_ = nullptr;
    QTableWidget *table_ = nullptr;
    QCheckBox *dontAsk_ = nullptr;
};

} // namespace ui
