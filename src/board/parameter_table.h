#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <span>

namespace core {

class BoardImage;

// The board's parameter table: every board address the transmitter page
// shows or writes, its name, how it is encoded and in which
// text form. Read all, write all and apply parameters walk these entries in
// their own fixed orders (below); nothing else knows an address.
namespace params {

enum class Encoding {
    Byte,       // unsigned 0..255
    Int16,      // two's complement, big-endian
    Int16Milli, // int16 holding mA x 1000
    Int32,      // two's complement, big-endian
    Float32,    // IEEE single, big-endian
};

enum class TextForm {
    ByteText,    // "0".."255"
    FloatText,   // 7 significant digits, "1.234568E+07", "1E-05"
    GainText,    // "0.0000"
    MilliText,   // int16 / 1000, "0.000"
    IntegerText, // signed decimal
    ListIndex,   // the selected index of a list, no hidden box
    LivePattern, // a live value shown with a display pattern, never written
};

// How a hidden code box and its list follow each other: the box takes the
// list's index on every change of the selection; the list takes the box's
// code on every change of its text, or not (read all then sets the list).
enum class Pairing {
    None,
    BoxFollowsList,
    Both,
};

// Which operations use an entry.
enum Access : unsigned {
    ReadAll = 1u << 0,   // filled by read all
    WriteAll = 1u << 1,  // written by write all
    Apply = 1u << 2,     // written by apply parameters
    WriteZero = 1u << 4, // write all always writes 0 (and shows "0")
    // One board's own value, not configuration: what identifies the unit
    // or was measured on it (its ID, the DAC codes its DAC calibration
    // found, the values its collects took). A configuration template
    // carries none of these onto another board.
    PerUnit = 1u << 5,
};

struct Field {
    // The key of format-1 parameter files and of records stored before
    // parameters had names; nothing else keys by it.
    const char *legacyKey;
    // The parameter's own name: lower-case English words, stable across
    // versions (the model's state, parameter files, records and scripts use it).
    const char *name;
    int address;
    Encoding encoding;
    TextForm form;
    const char *label; // the label beside it on the window
    int point;         // calibration point 0..4, -1 for none
    // The items of the parameter's drop-down list, code 0 first (part of the
    // board's data format): the list a hidden code box pairs with, or the
    // entry's own list (ListIndex); empty for a plain text box.
    std::span<const char *const> items;
    Pairing pairing;
    const char *pattern; // display pattern of a live value, or nullptr
    unsigned access;

    bool has(Access a) const { return (access & a) != 0; }
    int width() const; // bytes on the board
    int listItems() const { return int(items.size()); }
    bool hasList() const { return !items.empty(); }
    // A hidden code box beside its list.
    bool isHiddenBox() const { return hasList() && form != TextForm::ListIndex; }
};

// The whole map, in address order.
std::span<const Field> fields();
// The entry with this parameter name ("cal_zero"), or nullptr.
const Field *findByName(const QString &name);
// The entry with this key of format-1 files and older records (Text_dsl),
// or nullptr.
const Field *findByLegacyKey(const QString &legacyKey);
// The same, by name ("cal_zero"); the name must be in the table.
const Field &field(const char *name);

// The state keys of a parameter: its value is kept under its name (the
// text of its box, or the selection of a ListIndex entry's own list). The
// list beside a hidden code box is kept under the name with "_list"
// ("adc_gain_list"); a ListIndex entry's list is the name itself.
QString stateKey(const Field &field);
QString listKey(const Field &field);

// ---- Board locations outside the parameter block ---------------------------

// The block that read all copies: 0x00..0x97, in reads of four bytes.
inline constexpr int kParameterBlockEnd = 0x98;
inline constexpr int kReadBlockBytes = 4;
// The command mailbox: a four-byte command word (EnterConfig …).
inline constexpr int kMailbox = 0xF0;
inline constexpr int kMailboxBytes = 4;
// The DAC code register, a uint16 the DAC outputs in DAC mode.
inline constexpr int kDacCodeRegister = 0xFE;
// The ADC front-end codes (gain, rate, current source, reference) start here.
inline constexpr int kHardwareBlock = 0x08;

// ---- Fixed orders of the operations ----------------------------------------

// Read all fills either the entry's own control (a text box, or the list
// for ListIndex entries) or, for a hidden-box pair, the list directly.
enum class FillTarget { Control, PairedList };
struct ReadStep {
    const char *name;
    FillTarget target = FillTarget::Control;
};
std::span<const ReadStep> readAllOrder();

// Write all: one write per step; a step may set the progress bar after
// its write (-1: leave it).
struct WriteStep {
    const char *name;
    int progressAfter = -1;
};
std::span<const WriteStep> writeAllOrder();

// Apply parameters: the four ADC front-end codes.
std::span<const char *const> applyOrder();

// The items of a field's list as texts.
QStringList itemTexts(const Field &field);

// ---- Pure conversions ---------------------------------------------------------

// The text a control shows for the entry's bytes in the image. ListIndex
// entries give the byte as decimal text (the index to select); live values
// are formatted with the entry's pattern (the calibrated value's pattern is
// the factory decimal list's current item and comes from the caller).
QString textFromImage(const Field &field, const BoardImage &image);
QString textFromImage(const Field &field, const BoardImage &image, const QString &pattern);
// The code a ListIndex entry or a hidden-box pair holds in the image.
int indexFromImage(const Field &field, const BoardImage &image);

// A value ready for the board's writer of the entry's encoding.
struct Value {
    qint64 integer = 0; // Byte, Int16, Int16Milli (already x 1000), Int32
    float single = 0;   // Float32
};

enum class Problem {
    None,
    Empty,       // nothing typed
    NotANumber,  // "abc", "12abc"
    OutOfRange,  // beyond the field's width
    NoSelection, // a list without a selected item
};

struct Conversion {
    std::optional<Value> value;
    Problem problem = Problem::None;
    bool ok() const { return value.has_value(); }
};

// The "back" rule of the entry's text form applied to a control's text.
// Hidden-box pairs hold the list's code as byte text; an empty box or a
// negative code means the list has no selection.
Conversion valueFromText(const Field &field, const QString &text);
// The back rule of a ListIndex entry: the selected index (-1: none).
Conversion valueFromIndex(const Field &field, int index);

// A whole number typed into a field that is no board parameter (an address,
// a count, a DAC code): the same strict reading as the parameters, within
// min..max.
Conversion integerFromText(const QString &text, qint64 min, qint64 max);

// A code for the DAC code register at 0xFE–0xFF (the output views, the raw
// page's "写入DAC"): a whole number with a 16-bit form, -32768..65535;
// negative codes go out in two's complement.
Conversion dacCodeFromText(const QString &text);
inline constexpr qint64 kDacCodeMin = -32768;
inline constexpr qint64 kDacCodeMax = 65535;

// The field as the operator knows it: its label, without the colon, and
// the point number for the calibration points ("标准值(第2点)").
QString displayName(const Field &field);
// The message that refuses a text that did not convert (nothing was sent).
QString refusalMessage(const Field &field, const QString &text, Problem problem);
// The same message for a field that is not in the map: its name and the
// range it allows.
QString refusalMessage(const QString &name, const QString &text, Problem problem, const QString &range);

} // namespace params

} // namespace core
