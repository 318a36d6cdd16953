/*
 * Holds a fixed table that pairs each state key with the object name of a window control, with
 * lookups in both directions. The table is a constexpr array of C-string pairs; index() builds two
 * hash maps from it once, on the first lookup, as a function-local static. controlName and
 * stateKeyOf return an empty QString for a name the table lacks, since QHash::value gives a
 * default-constructed value then. The Action and Element overloads turn the enum into its key and
 * use the string lookup.
 */
#include "ui/window/control_map.h"

#include <QHash>

#include <array>

namespace ui {

namespace {

using B = ControlBinding;

// Keys and object names must each be unique: QHash::insert replaces, so a repeated key or control
// keeps only its later entry in the map, while controlMap() still returns both entries.
constexpr std::array kMap{
    // The board's parameters (see the parameter table), with the list
    // beside each hidden code box.
    B{"product_type", "ComboBox_type"},
    B{"adc_gain", "Text_pga"},
    B{"adc_gain_list", "ComboBox_pga"},
    B{"adc_rate", "Text_odr"},
    B{"adc_rate_list", "ComboBox_odr"},
    B{"adc_current_source", "Text_si"},
    B{"adc_current_source_list", "ComboBox_si"},
    B{"adc_reference", "Text_vref"},
    B{"adc_reference_list", "ComboBox_vref"},
    B{"dac_code_low", "Text_ADACL"},
    B{"dac_code_high", "Text_ADACH"},
    B{"point_count", "ComboBox_num"},
    B{"factory_decimals", "Text_fdp"},
    B{"factory_decimals_list", "ComboBox_fdp"},
    B{"user_decimals", "Text_udp"},
    B{"user_decimals_list", "ComboBox_udp"},
    B{"user_unit", "Text_unit"},
    B{"user_unit_list", "ComboBox_uut"},
    B{"cal_unit", "Text_funit"},
    B{"cal_unit_list", "ComboBox_fut"},
    B{"cal_zero", "Text_dsl"},
    B{"cal_full", "Text_dsh"},
    B{"standard_1", "Text_ds_0"},
    B{"standard_2", "Text_ds_1"},
    B{"standard_3", "Text_ds_2"},
    B{"standard_4", "Text_ds_3"},
    B{"standard_5", "Text_ds_4"},
    B{"collected_1", "Text_cj_0"},
    B{"collected_2", "Text_cj_1"},
    B{"collected_3", "Text_cj_2"},
    B{"collected_4", "Text_cj_3"},
    B{"collected_5", "Text_cj_4"},
    B{"output_zero", "Text_iul"},
    B{"output_full", "Text_iuh"},
    B{"norm_standard_zero", "Text_gyhdsl"},
    B{"norm_standard_full", "Text_gyhdsh"},
    B{"norm_collected_zero", "Text_gyhcjl"},
    B{"norm_collected_full", "Text_gyhcjh"},
    B{"live_normalised", "Text_gyh"},
    B{"live_adc", "Text_adc"},
    B{"live_calibrated", "Text_dsp"},
    B{"gain", "Text_gain"},
    B{"offset", "Text_pianyi"},
    B{"zeroing", "Text_clear"},
    B{"cutoff", "Text_pingbi"},
    B{"limit_enable", "Text_xf_en"},
    B{"limit_enable_list", "ComboBox_xfe"},
    B{"limit_low", "Text_xfl"},
    B{"limit_high", "Text_xfh"},
    B{"main_display", "Text_pvmod"},
    B{"main_display_list", "ComboBox_pvmod"},
    B{"secondary_display", "Text_svmod"},
    B{"secondary_display_list", "ComboBox_svmod"},
    B{"output_mode", "ComboBox_outmod"},
    B{"filter", "Text_lvbo"},
    B{"board_id", "Text_id"},
    B{"dac_target_low", "Text_dbsl"},
    B{"dac_target_high", "Text_dbsh"},

    // The actions.
    B{"find_ports", "Command1_find_com"},
    B{"connect", "Command_LJ_EVM"},
    B{"dac_calibrate", "Command_dac_jz"},
    B{"apply_parameters", "Command_yjcs_en"},
    B{"read_all", "Command_read_all"},
    B{"write_all", "Command_write_all"},
    B{"calibration_switch", "Command_jz_en"},
    B{"collect_1", "Command_cj_0"},
    B{"collect_2", "Command_cj_1"},
    B{"collect_3", "Command_cj_2"},
    B{"collect_4", "Command_cj_3"},
    B{"collect_5", "Command_cj_4"},

    // The elements.
    B{"port_list", "Com"},
    B{"caption", "frmTest"}, // the window itself
    B{"pages", "SSTab1"},
    B{"single_send", "Text_d_send"},
    B{"single_receive", "Text_d_recv"},
    B{"normalisation_frame", "Frame9"},
    B{"live_millivolts", "Text_mv"},
    B{"percent_bar", "ProgressBar_MV"},
    B{"percent_label", "Lable_bfb"},
    B{"loop_current", "Text_AMP"},
    B{"output_mode_code", "Text_outmod"},
    B{"raw_address", "Text_ad"},
    B{"raw_count", "Text_num"},
    B{"raw_data", "Text_data"},
    B{"raw_dac_low", "Text_dacL"},
    B{"raw_dac_high", "Text_dacH"},
    B{"ammeter_adc", "Text_A_ADC"},
    B{"ammeter_adl", "Text_A_ADL"},
    B{"ammeter_adh", "Text_A_ADH"},
    B{"ammeter_dsl", "Text_A_DSL"},
    B{"ammeter_dsh", "Text_A_DSH"},
    B{"ammeter_adp", "Text_A_ADP"},
    B{"voltmeter_adc", "Text_V_ADC"},
    B{"voltmeter_adl", "Text_V_ADL"},
    B{"voltmeter_adh", "Text_V_ADH"},
    B{"voltmeter_dsl", "Text_V_DSL"},
    B{"voltmeter_dsh", "Text_V_DSH"},
    B{"voltmeter_adp", "Text_V_ADP"},
};

// Both maps are filled from the same entries, so each is the inverse of the other as long as the
// names stay unique.
struct Index {
    QHash<QString, QString> byKey;
    QHash<QString, QString> byControl;
};

const Index &index()
{
    // The lambda runs once, on the first call to any lookup; C++ guarantees a single
    // initialisation of the static even with concurrent callers.
    static const Index built = [] {
        Index i;
        for (const ControlBinding &b : kMap) {
            // fromLatin1 is enough because every name in the table is plain ASCII.
            i.byKey.insert(QString::fromLatin1(b.key), QString::fromLatin1(b.objectName));
            i.byControl.insert(QString::fromLatin1(b.objectName), QString::fromLatin1(b.key));
        }
        return i;
    }();
    return built;
}

} // namespace

std::span<const ControlBinding> controlMap()
{
    // The span refers to the static array itself, so it stays valid for the whole run.
    return kMap;
}

QString controlName(const QString &key)
{
    return index().byKey.value(key);
}

QString controlName(model::Action action)
{
    return controlName(model::key(action));
}

QString controlName(model::Element element)
{
    return controlName(model::key(element));
}

// Reverse lookup: "Text_dsl" gives "cal_zero"; a control the table lacks, such as "ProgressBar",
// gives an empty string.
QString stateKeyOf(const QString &objectName)
{
    return index().byControl.value(objectName);
}

} // namespace ui
