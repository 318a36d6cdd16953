#pragma once

#include "records/review.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace ui {

// Asks who signs a record, their password (again, even when signed in)
// and what the signature means.
class ReviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReviewDialog(const QString &recordUuid, QWidget *parent = nullptr);

    // What was entered; the password is dropped from the dialog.
    records::ReviewRequest request() const;

    QLineEdit *nameEdit() const { return name_; }
    QLineEdit *passwordEdit() const { return password_; }
    QComboBox *meaningBox() const { return meaning_; }

private:
    QString uuid_;
    QLineEdit *name_ = nullptr;
    QLineEdit *password_ = nullptr;
    QComboBox *meaning_ = nullptr;
};

} // namespace ui
