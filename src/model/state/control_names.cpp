/*
 * Maps the Action and Element enumerators to their stable lower-case state keys through two
 * constant tables, and passes parameter names on to the parameter table's key functions.
 * Compile-time checks make each table's entry i belong to enumerator value i, so key() is a plain
 * index. The lists behind allActions and allElements are built from the same tables at compile
 * time.
 */
#include "model/state/control_names.h"

#include "board/parameter_table.h"

#include <array>

namespace model {

namespace {

// One row of the action table: the enumerator and its key text, in plain ASCII.
struct ActionName {
    Action action;
    const char *name;
};

// Rows must follow Action's declaration order; inOrder and the static_asserts below reject any
// other arrangement at build time.
constexpr std::array kActions{
    ActionName{Action::FindPorts, "find_ports"},
    ActionName{Action::Connect, "connect"},
    ActionName{Action::DacCalibrate, "dac_calibrate"},
    ActionName{Action::ApplyParameters, "apply_parameters"},
    ActionName{Action::ReadAll, "read_all"},
    ActionName{Action::WriteAll, "write_all"},
    ActionName{Action::CalibrationSwitch, "calibration_switch"},
    ActionName{Action::Collect1, "collect_1"},
    ActionName{Action::Collect2, "collect_2"},
    ActionName{Action::Collect3, "collect_3"},
    ActionName{Action::Collect4, "collect_4"},
    ActionName{Action::Collect5, "collect_5"},
};

struct ElementName {
    Element element;
    const char *name;
};

// The same rule as kActions, against Element's order.
constexpr std::array kElements{
    ElementName{Element::PortList, "port_list"},
    ElementName{Element::Caption, "caption"},
    ElementName{Element::Pages, "pages"},
    ElementName{Element::SingleSend, "single_send"},
    ElementName{Element::SingleReceive, "single_receive"},
    ElementName{Element::NormalisationFrame, "normalisation_frame"},
    ElementName{Element::Millivolts, "live_millivolts"},
    ElementName{Element::PercentBar, "percent_bar"},
    ElementName{Element::PercentLabel, "percent_label"},
    ElementName{Element::LoopCurrent, "loop_current"},
    ElementName{Element::OutputModeCode, "output_mode_code"},
    ElementName{Element::RawAddress, "raw_address"},
    ElementName{Element::RawCount, "raw_count"},
    ElementName{Element::RawData, "raw_data"},
    ElementName{Element::RawDacLow, "raw_dac_low"},
    ElementName{Element::RawDacHigh, "raw_dac_high"},
    ElementName{Element::AmmeterAdc, "ammeter_adc"},
    ElementName{Element::AmmeterAdl, "ammeter_adl"},
    ElementName{Element::AmmeterAdh, "ammeter_adh"},
    ElementName{Element::AmmeterDsl, "ammeter_dsl"},
    ElementName{Element::AmmeterDsh, "ammeter_dsh"},
    ElementName{Element::AmmeterAdp, "ammeter_adp"},
    ElementName{Element::VoltmeterAdc, "voltmeter_adc"},
    ElementName{Element::VoltmeterAdl, "voltmeter_adl"},
    ElementName{Element::VoltmeterAdh, "voltmeter_adh"},
    ElementName{Element::VoltmeterDsl, "voltmeter_dsl"},
    ElementName{Element::VoltmeterDsh, "voltmeter_dsh"},
    ElementName{Element::VoltmeterAdp, "voltmeter_adp"},
};

// The tables list the enums in their order: the value is the index.
constexpr bool inOrder()
{
    // Casts each enumerator to its index: row 7 of kActions must hold Collect1, whose value is 7.
    for (std::size_t i = 0; i < kActions.size(); ++i)
        if (std::size_t(kActions[i].action) != i)
            return false;
    for (std::size_t i = 0; i < kElements.size(); ++i)
        if (std::size_t(kElements[i].element) != i)
            return false;
    return true;
}
static_assert(inOrder());
// Together with inOrder, the sizes tie each table to its enum's last enumerator: 12 actions with
// Collect5 at 11, and 28 elements with VoltmeterAdp at 27.
static_assert(kActions.size() == std::size_t(Action::Collect5) + 1);
static_assert(kElements.size() == std::size_t(Element::VoltmeterAdp) + 1);

// Built once at compile time from the table's own column, so allActions() follows declaration
// order and needs no separate upkeep.
constexpr auto actionList = [] {
    std::array<Action, kActions.size()> list{};
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = kActions[i].action;
    return list;
}();

constexpr auto elementList = [] {
    std::array<Element, kElements.size()> list{};
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = kElements[i].element;
    return list;
}();

} // namespace

QString key(Action action)
{
    // A direct index, valid because of the checks above; the action must be one of the listed
    // enumerators. fromLatin1 is enough because every name is ASCII.
    return QString::fromLatin1(kActions[std::size_t(action)].name);
}

QString key(Element element)
{
    return QString::fromLatin1(kElements[std::size_t(element)].name);
}

QString parameterKey(const char *name)
{
    // Looks the name up in the parameter table and returns its state key; the name must be listed
    // there.
    return core::params::stateKey(core::params::field(name));
}

QString parameterListKey(const char *name)
{
    return core::params::listKey(core::params::field(name));
}

std::span<const Action> allActions()
{
    // The span views a static array, so it stays valid for the whole program.
    return actionList;
}

std::span<const Element> allElements()
{
    return elementList;
}

} // namespace model
