#pragma once

#include "board/board_image.h"
#include "board/parameter_table.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <span>
#include <vector>

namespace model {

class BoardModel;

// The transmitter page's whole-board operations: "全部读取更新" (read the
// parameter block and fill every field from it), "全部写入保存" (write every
// field and make the board save), "应用参数" (send the four ADC front-end
// codes) and "变送反向" (swap the output range's two texts).
//
// Each walks the parameter table in its own fixed order. Every field is
// converted before anything is sent: when a text does not convert, one
// message names every such field and nothing at all goes to the board.
// Write all then proves what it saved: the board is power-cycled and every
// block it wrote is read back and compared byte for byte.
class ParameterOperations {
public:
    explicit ParameterOperations(BoardModel &m);

    // True when every block was read and the fields were filled.
    bool readAll();
    // Which fields write all writes: all of them (the window), or the
    // configuration only, the board keeping its own values (the fields
    // marked params::PerUnit are not written at all: a template's write).
    enum class Scope { All, Configuration };
    // verify: read the saved board back and compare (the window always
    // does; the command line may skip it). True when the board saved (and,
    // verifying, gave back) every field.
    bool writeAll(bool verify = true, Scope scope = Scope::All);
    bool applyParameters();
    void reverseRange();

    // Fills every field that read all fills, in read all's order and with
    // its change handlers, from textOf: a field's text form, or for a list
    // (a hidden box's list, a list of its own) its code as decimal text.
    // Read all takes the texts from the image; a parameter file brings its own.
    void fillFrom(const std::function<QString(const core::params::Field &)> &textOf);
    // The text fillFrom takes for a field, as the form shows it now.
    QString formText(const core::params::Field &field) const;

    // A field's value, converted from what the form shows, ready to write.
    struct Planned {
        const core::params::Field *field = nullptr;
        core::params::Value value;
        int progressAfter = -1; // write all's progress after this write
    };
    // Converts the fields of keys in order; the refusal texts of those that
    // do not convert go to refusals (the plan is then incomplete).
    std::vector<Planned> plan(std::span<const char *const> keys, QStringList &refusals) const;
    // Write all's writes in its order, without the board's own values when
    // only the configuration is written.
    std::vector<Planned> planWriteAll(Scope scope, QStringList &refusals) const;
    // The conversion of one field from what the form shows.
    core::params::Conversion convert(const core::params::Field &field) const;
    // What the form shows for a field (a list's item for ListIndex entries).
    QString shownText(const core::params::Field &field) const;

    // The outcome of the last verification, for the calibration record.
    struct Verification {
        bool done = false;   // the read-back ran to its end
        bool passed = false; // and every field agreed
        QStringList differences;
    };
    const Verification &lastVerification() const { return verification_; }

    // Every field read all fills, the board ID and product type and the
    // image of the parameter block, for the calibration record.
    QJsonObject fieldsJournal() const;
    // What a plan writes: field key -> the text it was converted from.
    QJsonObject plannedJournal(const std::vector<Planned> &planned) const;

    // What write all would change on the board, for a look before the
    // board is overwritten: every field whose value, shown as read all
    // shows it, would differ from the board's as the last read all found
    // it (or the last write all left it), with both texts. While the
    // board's values are unknown (not read since the program started, or
    // another board came), every field is listed, the board's side empty.
    // Fields that do not convert are not compared; their refusals are what
    // write all would say.
    struct Change {
        QString key;
        QString label;
        QString board;        // as the board holds it (empty: unknown)
        QString written;      // as write all would write it
        bool perUnit = false; // one board's own value (params::PerUnit)
    };
    struct PendingChanges {
        bool known = false; // false: the board's values are unknown
        QList<Change> changes;
        QStringList refusals;
        // The board behind the tool, and the one read before it when
        // another board came since (else empty).
        QString boardId;
        QString previousBoardId;
    };
    PendingChanges pendingChanges(Scope scope = Scope::All) const;
    // The tool was connected again, perhaps to another board: what was read
    // before says nothing about the board now there.
    void forgetBoardValues() { boardKnown_ = false; }

private:
    bool writeAllSteps(bool verify, Scope scope);
    bool applySteps();
    QString write(const Planned &planned);
    bool verifyWritten(const std::vector<Planned> &written);
    // The live values of "输出信息" describe the board as it was; they go
    // once its parameters change.
    void clearLiveValues();

    BoardModel &m_;
    Verification verification_;
    // The parameter block as the board holds it: read by the last read
    // all, or written by the last write all that saved.
    core::BoardImage boardValues_;
    bool boardKnown_ = false;
};

} // namespace model
