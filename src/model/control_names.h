#pragma once

// The names of the window's controls that the operations change besides
// the parameter fields of the board's table (which carry their own). They
// are the controls' Qt object names; the form state is keyed by them.
namespace model::ctl {

// Step 1: ports and the tool.
inline constexpr char kPortList[] = "Com";
inline constexpr char kFindPorts[] = "Command1_find_com";
inline constexpr char kConnect[] = "Command_LJ_EVM";
inline constexpr char kCaption[] = "frmTest"; // the window's caption
inline constexpr char kSingleSend[] = "Text_d_send";
inline constexpr char kSingleReceive[] = "Text_d_recv";
inline constexpr char kPages[] = "SSTab1";

// Step 2: the DAC calibration.
inline constexpr char kDacCalibrate[] = "Command_dac_jz";

// Step 3 and the bottom row.
inline constexpr char kApply[] = "Command_yjcs_en";
inline constexpr char kReadAll[] = "Command_read_all";
inline constexpr char kWriteAll[] = "Command_write_all";

// Step 7: calibration mode, live values, points, normalisation.
inline constexpr char kCalibrationSwitch[] = "Command_jz_en";
inline constexpr char kNormalisationFrame[] = "Frame9";
inline constexpr char kLiveRaw[] = "Text_adc";
inline constexpr char kLiveCalibrated[] = "Text_dsp";
inline constexpr char kLiveNormalised[] = "Text_gyh";
inline constexpr char kMillivolts[] = "Text_mv";
inline constexpr char kPercentBar[] = "ProgressBar_MV";
inline constexpr char kPercentLabel[] = "Lable_bfb";
inline constexpr char kLoopCurrent[] = "Text_AMP";

// The raw memory page.
inline constexpr char kRawAddress[] = "Text_ad";
inline constexpr char kRawCount[] = "Text_num";
inline constexpr char kRawData[] = "Text_data";
inline constexpr char kDacLow[] = "Text_dacL";
inline constexpr char kDacHigh[] = "Text_dacH";

} // namespace model::ctl
