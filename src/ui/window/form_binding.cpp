/*
 * Connects a FormState to the widgets of one window in both directions. The constructor binds
 * every text, list, value and control key to the widget the control map names, recording keys
 * without a suitable widget as unbound, then connects the model's change signals to lambdas that
 * update the bound widgets. Widget signals are passed to the model only while writing_ is zero;
 * Writing guards raise it whenever the binding writes into a widget, so its own writes never come
 * back as edits. typing_ marks the list whose typed text is being passed on, so the model's answer
 * does not overwrite the typing.
 */
#include "ui/window/form_binding.h"

#include "model/state/control_names.h"
#include "model/state/form_state.h"
#include "ui/language/language.h"
#include "ui/skins/button_colour.h"
#include "ui/window/control_map.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QWidget>

namespace ui {

namespace {

// Raises the counter for its scope and lowers it on leaving, also on an exception; as a count
// rather than a flag it allows nesting.
struct Writing {
    int &depth;
    explicit Writing(int &d) : depth(d) { ++depth; }
    ~Writing() { --depth; }
};

} // namespace

FormBinding::FormBinding(model::FormState &form, QWidget *window, QObject *parent)
    : QObject(parent),
      form_(form),
      window_(window)
{
    for (const QString &key : form_.textKeys())
        bindText(key);
    for (const QString &key : form_.listKeys())
        bindList(key);
    // The percent bar is the only key bound as a value.
    bindValue(model::key(model::Element::PercentBar));
    for (const QString &key : form_.controlKeys())
        bindState(key);

    connect(&form_, &model::FormState::textChanged, this, [this](const QString &key, const QString &text) {
        QWidget *w = control(key);
        if (!w)
            return;
        // Without this guard the edit's textChanged would send the same text straight back into
        // the model.
        const Writing writing(writing_);
        if (w == window_) {
            w->setWindowTitle(language::display(text));
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // Equal text is skipped, so an update that echoes the operator's own typing does not
            // rewrite the box.
            if (edit->text() != text)
                edit->setText(text);
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            label->setText(language::display(text));
        }
    });
    connect(&form_, &model::FormState::indexChanged, this, [this](const QString &key, int index) {
        // This index change came from the list's own typed text; setting the index would replace
        // that text with an item.
        if (key == typing_)
            return;
        QWidget *w = control(key);
        const Writing writing(writing_);
        if (auto *list = qobject_cast<QComboBox *>(w))
            list->setCurrentIndex(index);
        else if (auto *tabs = qobject_cast<QTabWidget *>(w))
            tabs->setCurrentIndex(index);
    });
    connect(&form_, &model::FormState::itemsChanged, this, [this](const QString &key) {
        auto *list = qobject_cast<QComboBox *>(control(key));
        if (!list)
            return;
        // No Writing guard is needed: fillList blocks the list's signals while it refills.
        fillList(list, key);
    });
    connect(&form_, &model::FormState::valueChanged, this, [this](const QString &key, int value) {
        if (auto *bar = qobject_cast<QProgressBar *>(control(key)))
            bar->setValue(value);
    });
    connect(&form_, &model::FormState::enabledChanged, this, [this](const QString &key, bool on) {
        if (QWidget *w = control(key))
            w->setEnabled(on);
    });
    connect(&form_, &model::FormState::greenChanged, this, [this](const QString &key, bool on) {
        auto *button = qobject_cast<QAbstractButton *>(control(key));
        if (!button)
            return;
        if (on)
            setButtonGreen(button);
        else
            setButtonFace(button);
    });
    connect(&form_, &model::FormState::toolTipChanged, this, [this](const QString &key, const QString &tip) {
        if (QWidget *w = control(key))
            w->setToolTip(language::display(tip));
    });
}

void FormBinding::fillList(QComboBox *list, const QString &key)
{
    // Filling is not choosing: the list shows the model's selection.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const QString &item : form_.items(key))
        list->addItem(language::display(item));
    // An index of -1 leaves no item selected.
    list->setCurrentIndex(form_.index(key));
}

void FormBinding::retranslate()
{
    // QPointer values turn null once a widget is deleted; those entries are skipped.
    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it) {
        QWidget *w = it.value();
        const QString &key = it.key();
        if (!w)
            continue;
        if (w == window_) {
            w->setWindowTitle(language::display(form_.text(key)));
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            // A label bound only through bindState has no text key; its text is left as it is.
            if (form_.textKeys().contains(key))
                label->setText(language::display(form_.text(key)));
        } else if (auto *list = qobject_cast<QComboBox *>(w)) {
            // A list the operator types into keeps the typing.
            if (form_.listKeys().contains(key) && !(list->isEditable() && form_.index(key) < 0)) {
                const Writing writing(writing_);
                fillList(list, key);
            }
        }
        // Tool tips are renewed for every kind of bound control; an empty model tip leaves the
        // widget's current tip.
        const QString tip = form_.toolTip(key);
        if (!tip.isEmpty())
            w->setToolTip(language::display(tip));
    }
}

QWidget *FormBinding::control(const QString &key) const
{
    return controls_.value(key);
}

QWidget *FormBinding::findControl(const QString &key) const
{
    const QString name = ui::controlName(key);
    if (name.isEmpty() || !window_)
        return nullptr;
    // The window matches its own object name ("caption" gives "frmTest"); any other control is
    // searched for among the window's children by name.
    return name == window_->objectName() ? window_.data() : window_->findChild<QWidget *>(name);
}

void FormBinding::bindText(const QString &key)
{
    QWidget *w = findControl(key);
    if (!w) {
        unbound_ << key;
        return;
    }
    controls_.insert(key, w);
    const QString text = form_.text(key);
    if (w == window_) {
        w->setWindowTitle(language::display(text));
        return;
    }
    if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(language::display(text));
        return;
    }
    auto *edit = qobject_cast<QLineEdit *>(w);
    if (!edit) {
        unbound_ << key;
        return;
    }
    {
        const Writing writing(writing_);
        edit->setText(text);
    }
    w->setEnabled(form_.isEnabled(key));
    // The lambda holds the key by value and the edit pointer; the connection is bound to both
    // objects and ends when either is destroyed.
    connect(edit, &QLineEdit::textChanged, this, [this, key, edit](const QString &text) {
        if (writing_ != 0)
            return;
        // The model's textChanged that follows finds the edit already equal and skips the write.
        form_.setText(key, text);
        // A change handler may have turned the text back (an ID out of range).
        const QString kept = form_.text(key);
        if (edit->text() != kept) {
            const Writing writing(writing_);
            edit->setText(kept);
        }
    });
}

void FormBinding::bindList(const QString &key)
{
    QWidget *w = findControl(key);
    if (auto *list = qobject_cast<QComboBox *>(w)) {
        controls_.insert(key, w);
        fillList(list, key);
        list->setEnabled(form_.isEnabled(key));
        connect(list, &QComboBox::currentIndexChanged, this, [this, key, list](int index) {
            if (writing_ != 0)
                return;
            // Setting the model index here makes indexChanged call setCurrentIndex on this list,
            // but writing_ is still zero; the index already matches, so no further change signal
            // follows.
            form_.setIndex(key, index);
            // A change handler may have chosen another item (the point
            // count never stays below two).
            if (list->currentIndex() != form_.index(key)) {
                const Writing writing(writing_);
                list->setCurrentIndex(form_.index(key));
            }
        });
        // A list the operator may type into follows every typed text: one
        // that matches no item is no selection, and the typing stays as it is.
        connect(list, &QComboBox::editTextChanged, this, [this, key, list](const QString &text) {
            if (writing_ != 0 || !list->isEditable())
                return;
            const Writing writing(writing_);
            typing_ = key;
            // Exact, case-sensitive: typing "1" with items "10" and "1" selects index 1, while "x"
            // gives -1, no selection.
            form_.setIndex(key, list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
            typing_.clear();
        });
    } else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        controls_.insert(key, w);
        // The window may turn a choice of a hidden page back: what counts
        // is the page shown afterwards.
        connect(tabs, &QTabWidget::currentChanged, this, [this, key, tabs] {
            if (writing_ == 0)
                form_.setIndex(key, tabs->currentIndex());
        });
    } else {
        unbound_ << key;
    }
}

void FormBinding::bindValue(const QString &key)
{
    auto *bar = qobject_cast<QProgressBar *>(findControl(key));
    if (!bar) {
        unbound_ << key;
        return;
    }
    controls_.insert(key, bar);
    bar->setValue(form_.value(key));
}

void FormBinding::bindState(const QString &key)
{
    QWidget *w = findControl(key);
    if (!w) {
        unbound_ << key;
        return;
    }
    controls_.insert(key, w);
    w->setEnabled(form_.isEnabled(key));
    // Only the green state is applied at binding time; a button that is not green keeps the face
    // it already has.
    if (auto *button = qobject_cast<QAbstractButton *>(w); button && form_.isGreen(key))
        setButtonGreen(button);
}

} // namespace ui
