#pragma once

#include "model/state/control_names.h"

#include <QString>
#include <QStringList>

#include <span>

// The one place where the model's state keys meet the window's controls:
// each key (a board parameter's name, its list, an action or an element,
// see model/control_names.h) and the object name of the control in the
// window that shows it. The object names are the forms' own.
namespace ui {

struct ControlBinding {
    const char *key;        // "cal_zero", "adc_gain_list", "calibration_switch" …
    const char *objectName; // "Text_dsl", "ComboBox_pga", "Command_jz_en" …
};

// Every binding, one per key and one per control.
std::span<const ControlBinding> controlMap();

// The object name of the control that shows the key; empty for none.
QString controlName(const QString &key);
QString controlName(model::Action action);
QString controlName(model::Element element);
// The key a control shows; empty for a control that shows none.
QString stateKeyOf(const QString &objectName);

} // namespace ui
