#pragma once

#include "model/parameter_operations.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QTableWidget;

// The look before "全部写入保存" overwrites the board: every field whose
// value on the board (as the last read all found it) differs from what
// write all would write, the word that nothing changes, or that the board
// has not been read and all of it will be overwritten. The operator
// writes or cancels, and may switch the question off ("不再提示").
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
