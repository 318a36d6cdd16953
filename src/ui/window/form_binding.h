#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QComboBox;
class QWidget;

namespace model {
class FormState;
}

namespace ui {

// Shows the model's form state in the window's controls and feeds the
// operator's edits back, both ways; the control map (ui/control_map.h) says
// which control shows which key:
// - text boxes and labels: the text (the window's caption is the key
//   "caption");
// - drop-down lists and the page tabs: the items and the selected index;
// - bars: the value;
// - every bound control, and the buttons and frames the model declares:
//   whether it can be used, and for buttons whether they show green;
// - tool tips the model computes.
// A change the binding itself writes into a control is not fed back.
class FormBinding : public QObject {
    Q_OBJECT
public:
    FormBinding(model::FormState &form, QWidget *window, QObject *parent = nullptr);

    // The names the model knows but the window has no control for.
    QStringList unboundKeys() const { return unbound_; }

    // Shows the model's texts, list items and tool tips again in the
    // present language (labels, lists and the caption are translated where
    // they are shown; text boxes hold the operator's values and stay).
    void retranslate();

private:
    void bindText(const QString &key);
    void bindList(const QString &key);
    void bindValue(const QString &key);
    void bindState(const QString &key);
    QWidget *control(const QString &key) const;
    // The control the map names for the key, found in the window.
    QWidget *findControl(const QString &key) const;
    void fillList(QComboBox *list, const QString &key);

    model::FormState &form_;
    QPointer<QWidget> window_;
    QHash<QString, QPointer<QWidget>> controls_;
    QStringList unbound_;
    // > 0 while the binding writes into a control.
    int writing_ = 0;
    // The list whose typed text is being handed to the model: its text is
    // the operator's and stays.
    QString typing_;
};

} // namespace ui
