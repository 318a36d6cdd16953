#pragma once

#include <QString>

#include <span>

// The keys of the form state besides the board's parameters (which are kept
// under their names, see params::stateKey): the buttons whose state the
// operations change, and the other things they show or read. Each has a
// stable lower-case name; the window's control map says which control
// shows it.
namespace model {

// Buttons whose usable or green state the operations change.
enum class Action {
    FindPorts,         // find_ports
    Connect,           // connect
    DacCalibrate,      // dac_calibrate
    ApplyParameters,   // apply_parameters
    ReadAll,           // read_all
    WriteAll,          // write_all
    CalibrationSwitch, // calibration_switch
    Collect1,          // collect_1 … collect_5: the linearisation points
    Collect2,
    Collect3,
    Collect4,
    Collect5,
};

// Everything else the operations show, read or switch.
enum class Element {
    PortList,           // port_list: the serial ports
    Caption,            // caption: the window's caption
    Pages,              // pages: the page tabs
    SingleSend,         // single_send: the single command to the tool
    SingleReceive,      // single_receive: its answer
    NormalisationFrame, // normalisation_frame
    Millivolts,         // live_millivolts
    PercentBar,         // percent_bar: the live value in percent of the span
    PercentLabel,       // percent_label
    LoopCurrent,        // loop_current: the tool's ammeter reading
    OutputModeCode,     // output_mode_code: a hidden box nothing uses
    RawAddress,         // raw_address: the raw memory page
    RawCount,           // raw_count
    RawData,            // raw_data
    RawDacLow,          // raw_dac_low: the DAC codes the raw page writes
    RawDacHigh,         // raw_dac_high
    // The tool meters' fields: ammeter_adc … voltmeter_adp.
    AmmeterAdc,
    AmmeterAdl,
    AmmeterAdh,
    AmmeterDsl,
    AmmeterDsh,
    AmmeterAdp,
    VoltmeterAdc,
    VoltmeterAdl,
    VoltmeterAdh,
    VoltmeterDsl,
    VoltmeterDsh,
    VoltmeterAdp,
};

// The state key: "calibration_switch", "live_millivolts" …
QString key(Action action);
QString key(Element element);
std::span<const Action> allActions();
std::span<const Element> allElements();

// The state key of the board parameter with this name ("cal_zero"), and of
// its list; the name must be in the parameter table.
QString parameterKey(const char *name);
QString parameterListKey(const char *name);

} // namespace model
