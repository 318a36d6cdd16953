#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace model {

// What the operator sees and edits: the texts of the text boxes, the items
// and the selected index of the lists, the values of the small bars, which
// controls can be used and which state buttons show green. It is keyed by
// the board's parameter names (params::stateKey, params::listKey) and by the
// names of the actions and elements (model/control_names.h); the window's
// control map says which control shows which key. The operations read and
// change the window through this alone; the window (or nothing, in the
// command-line client) shows it.
//
// A change behaves like the control it stands for: setting a text or an
// index to what it already is changes nothing; otherwise the value is
// stored, the view is told (changed signals), and then the change handlers
// registered for that key run, in the order they were registered. A
// handler may change other keys, or the same key again, from inside.
// Usable and green states are told to the view on every call.
class FormState : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    explicit FormState(QObject *parent = nullptr);

    // ---- text boxes (and labels whose text the operations set) ----
    QString text(const QString &key) const;
    void setText(const QString &key, const QString &text);
    bool hasText(const QString &key) const { return texts_.contains(key); }
    // Declares a text key with its text at start-up (no change is raised).
    void defineText(const QString &key, const QString &initial = {});
    QStringList textKeys() const { return texts_.keys(); }

    // ---- lists ----
    // Declares a list with its fixed items; no item is selected.
    void defineList(const QString &key, const QStringList &items);
    // Replaces the items (the port list); the selection is gone, quietly.
    void setItems(const QString &key, const QStringList &items);
    bool hasList(const QString &key) const { return lists_.contains(key); }
    QStringList listKeys() const { return lists_.keys(); }
    QStringList items(const QString &key) const;
    int count(const QString &key) const;
    // -1: nothing selected.
    int index(const QString &key) const;
    // The selected item's text, empty without a selection.
    QString currentText(const QString &key) const;
    // How a change is made: as the operator or an operation makes it (the
    // change handlers run), or quietly, as a state being put back (only the
    // view is told).
    enum class Change { Handled, Quiet };
    // An index outside the items selects nothing (-1).
    void setIndex(const QString &key, int index, Change change = Change::Handled);

    // ---- values of bars ----
    int value(const QString &key) const { return values_.value(key); }
    void setValue(const QString &key, int value);

    // ---- buttons and frames whose state the operations change ----
    void defineControl(const QString &key) { controls_.insert(key); }
    QStringList controlKeys() const { return controls_.values(); }

    // ---- usable controls; everything is usable unless set otherwise ----
    bool isEnabled(const QString &key) const { return !disabled_.contains(key); }
    void setEnabled(const QString &key, bool on);

    // ---- buttons that show a state by their colour ----
    bool isGreen(const QString &key) const { return green_.contains(key); }
    void setGreen(const QString &key, bool on);

    // ---- tool tips the operations compute ----
    QString toolTip(const QString &key) const { return toolTips_.value(key); }
    void setToolTip(const QString &key, const QString &tip);

    // Runs handler after every change of the key's text or index.
    void onChange(const QString &key, Handler handler);

signals:
    void textChanged(const QString &key, const QString &text);
    void indexChanged(const QString &key, int index);
    void itemsChanged(const QString &key);
    void valueChanged(const QString &key, int value);
    void enabledChanged(const QString &key, bool on);
    void greenChanged(const QString &key, bool on);
    void toolTipChanged(const QString &key, const QString &tip);

private:
    struct List {
        QStringList items;
        int index = -1;
    };
    void runHandlers(const QString &key);

    QHash<QString, QString> texts_;
    QHash<QString, List> lists_;
    QHash<QString, int> values_;
    QHash<QString, QString> toolTips_;
    QSet<QString> controls_;
    QSet<QString> disabled_;
    QSet<QString> green_;
    QHash<QString, std::vector<Handler>> handlers_;
};

} // namespace model
