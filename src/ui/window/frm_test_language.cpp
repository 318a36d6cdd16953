// The window's side of switching the language at run time.
#include "ui/window/frm_test.h"

#include "ui_meter_page.h"
#include "ui_raw_memory_page.h"
#include "ui_transmitter_page.h"

#include "model/board_model.h"
#include "model/state/control_names.h"
#include "model/state/form_state.h"
#include "ui/language/language.h"
#include "ui/window/form_binding.h"
#include "ui/window/window_operator.h"

#include <QEvent>
#include <QLineEdit>
#include <QTabWidget>

#include <vector>

namespace ui {

void frmTest::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

void frmTest::retranslate()
{
    if (!tabs_)
        return;
    // The forms' own texts first: they also reset the labels the model
    // writes, which the binding then shows again. They would also put the
    // design's sample values back into the text boxes, which hold the
    // operator's and the board's values: those are kept, and nothing of
    // the reset reaches the model.
    struct Kept {
        QLineEdit *edit;
        QString text;
        bool wasBlocked;
    };
    std::vector<Kept> kept;
    for (QLineEdit *edit : tabs_->findChildren<QLineEdit *>())
        kept.push_back({edit, edit->text(), edit->blockSignals(true)});
    meterUi_->retranslateUi(tabs_->widget(0));
    transmitterUi_->retranslateUi(tabs_->widget(1));
    rawUi_->retranslateUi(tabs_->widget(2));
    for (const Kept &k : kept) {
        if (k.edit->text() != k.text)
            k.edit->setText(k.text);
        k.edit->blockSignals(k.wasBlocked);
    }
    // What code put on the window, its status bar and its own windows.
    language::retranslate(this);
    const QStringList pages = model_ ? model_->form().items(model::key(model::Element::Pages)) : QStringList();
    for (int i = 0; i < tabs_->count() && i < pages.size(); ++i)
        tabs_->setTabText(i, language::display(pages.at(i)));
    if (binding_)
        binding_->retranslate();
    if (operator_)
        operator_->retranslate();
}

} // namespace ui
