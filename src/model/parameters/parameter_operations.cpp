/*
 * Reads, writes and saves the board's parameter block and keeps the form, the board image and the
 * journal in step. readAll() fills the image by block reads, copies it to boardValues_ and fills
 * the form through fillFrom(). A write first converts every field into a Planned value (plan()),
 * so that nothing is sent unless all fields convert. It then confirms the board's identity, opens
 * the journal change, enters configuration mode, writes field by field and saves. writeAll() can
 * also power-cycle the board and read back what was saved. pendingChanges() compares the plan with
 * boardValues_, the image as last read or as last written and saved.
 */
#include "model/parameters/parameter_operations.h"
#include "model/tr.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/link/failure_cause.h"
#include "model/link/session.h"
#include "model/live/live_measurement.h"
#include "model/parameters/board_identity.h"
#include "model/state/control_names.h"
#include "text/number_text.h"
#include "tool_link/wait_service.h"

#include <QJsonArray>
#include <QJsonObject>

#include <set>

namespace model {

namespace {

// The progress bar's maximum while read all runs, set once configuration mode has been entered.
constexpr int kReadAllProgressMaximum = 150;

// Passed to enterConfig() by read all, write all and the read-back after a write.
constexpr int kParametersAfterPowerOffMs = 80;
// Pause between the last field written and the save command.
constexpr int kBeforeSaveMs = 50;

using core::boardtext::kErr;
using core::boardtext::kOk;
QString readingText()
{
    return model::Tr::tr("读取全部数据，请等待。");
}
QString readDoneText()
{
    return model::Tr::tr("数据读取更新完毕。");
}
// The text fields marked WriteZero show after a write and the text they are always converted from.
const QString kZero = QStringLiteral("0");
const QString kNoPercent = QStringLiteral("0%");
QString verifyingText()
{
    return model::Tr::tr("正在读回并校验写入的数据。");
}
QString verifiedText()
{
    return model::Tr::tr("写入并校验完毕。");
}
QString verifyMismatchText()
{
    return model::Tr::tr("校验失败：板卡保存的数据与写入的不一致。");
}
QString verifyReadFailed()
{
    return model::Tr::tr("校验失败：无法读回板卡数据。");
}

// What the board holds after a write that failed, said after the failure's
// own text.
QString nothingWritten()
{
    return model::Tr::tr("板卡未改变：没有写入任何参数。");
}
QString notSaved()
{
    return model::Tr::tr("部分参数可能已写入，但没有保存：板卡断电重启后仍为原来保存的参数。");
}
QString saveUnconfirmed()
{
    return model::Tr::tr("保存命令没有得到确认：板卡可能已保存新参数，也可能仍为原来保存的参数，请重新读取核对。");
}
QString savedButDiffers()
{
    return model::Tr::tr("新参数已保存，但读回的数据与写入的不一致。");
}
QString savedNotReadBack()
{
    return model::Tr::tr("新参数已保存，但无法读回核对。");
}

// The failure's own text on one line, what the board holds now on the next.
QString withConsequence(const QString &failure, const QString &consequence)
{
    return failure + QLatin1Char('\n') + consequence;
}

QString keyOf(const core::params::Field &field)
{
    return core::params::stateKey(field);
}

} // namespace

ParameterOperations::ParameterOperations(BoardModel &m) : m_(m) {}

bool ParameterOperations::readAll()
{
    core::Board &board = m_.board();

    // Calibration mode ends here, without a word to the board.
    m_.live().endSilently();
    // The loop current shows no reading while the board is in configuration mode.
    m_.form().setText(key(Element::LoopCurrent), session::kNoAmpReading);
    m_.status(readingText());

    session::enterConfig(m_, kParametersAfterPowerOffMs, session::kAfterEnterConfigMs, false);
    m_.progress().setMaximum(kReadAllProgressMaximum);

    // On a failed read the method returns before LeaveConfig(), before boardValues_ is taken and
    // before Write all is enabled, so a failed read never counts as a known board.
    if (!session::readBlocks(m_, session::blocksUpTo(core::params::kParameterBlockEnd - core::params::kReadBlockBytes),
                             true)) {
        m_.status(core::boardtext::readFailed());
        return false;
    }

    // The mailbox still holds EnterConfig, which is no board data.
    for (int i = 0; i < core::params::kMailboxBytes; ++i)
        board.image().setByte(core::params::kMailbox + i, 0);
    m_.showMemory();
    m_.progress().setValue(0);
    // Taken before fillFrom(), whose change handlers write to the image (the product type), so
    // boardValues_ holds only the board's bytes.
    boardValues_ = m_.image();
    boardKnown_ = true;
    m_.identity().setFromReadAll();

    const core::BoardImage &image = m_.image();
    // A list gets its code as index text and every other field the text of its stored value.
    fillFrom([&image](const core::params::Field &field) {
        return field.hasList() ? QString::number(core::params::indexFromImage(field, image))
                               : core::params::textFromImage(field, image);
    });

    m_.status(readDoneText());
    m_.note(QStringLiteral("read-all"), fieldsJournal());
    board.LeaveConfig();
    // Write all becomes possible only after a read all that succeeded.
    m_.form().setEnabled(key(Action::WriteAll), true);
    m_.ammeterTimer().start();
    return true;
}

void ParameterOperations::fillFrom(const std::function<QString(const core::params::Field &)> &textOf)
{
    FormState &form = m_.form();
    // Fields are filled in read-all order; a step whose name the table lacks is skipped.
    for (const core::params::ReadStep &step : core::params::readAllOrder()) {
        const core::params::Field *field = core::params::findByName(QString::fromLatin1(step.name));
        if (!field)
            continue;
        const QString text = textOf(*field);
        if (step.target == core::params::FillTarget::PairedList || field->form == core::params::TextForm::ListIndex) {
            // A code without an item leaves the list without selection. A box
            // that follows its list would take that as -1, so it is given the
            // code back: write all then sends the code as it was.
            const QString list = core::params::listKey(*field);
            // The text is the code. Setting a code without an item leaves the list unselected:
            // with 3 items, code 255 gives index -1 and the hidden box is given "255".
            const int code = int(core::numtext::leadingNumber(text));
            form.setIndex(list, code);
            if (field->isHiddenBox() && form.index(list) < 0)
                form.setText(keyOf(*field), QString::number(code));
        } else {
            form.setText(keyOf(*field), text);
        }
    }
}

QString ParameterOperations::formText(const core::params::Field &field) const
{
    if (field.form != core::params::TextForm::ListIndex)
        return m_.form().text(keyOf(field));
    // An unselected list reads as the image's code: a board byte 0xFF shown as no selection gives
    // "255".
    const int index = m_.form().index(core::params::listKey(field));
    // A list without a selection stands for the board's own code.
    return QString::number(index >= 0 ? index : core::params::indexFromImage(field, m_.image()));
}

QString ParameterOperations::shownText(const core::params::Field &field) const
{
    // Where formText() gives the code, this gives the item the operator sees; it names values in
    // refusals and in the journal.
    return field.form == core::params::TextForm::ListIndex ? m_.form().currentText(core::params::listKey(field))
                                                           : m_.form().text(keyOf(field));
}

core::params::Conversion ParameterOperations::convert(const core::params::Field &field) const
{
    // The form's text is ignored for these fields: they always convert from "0".
    if (field.has(core::params::WriteZero))
        return core::params::valueFromText(field, kZero);
    if (field.form != core::params::TextForm::ListIndex)
        return core::params::valueFromText(field, m_.form().text(keyOf(field)));
    const int index = m_.form().index(core::params::listKey(field));
    // Only a board code that the list has no item for, with the list unselected, goes back as the
    // board's; any other case converts the list's index.
    const int boardCode = core::params::indexFromImage(field, m_.image());
    // The board's own code that the list has no item for goes back as it was.
    return index < 0 && boardCode >= field.listItems() ? core::params::valueFromIndex(field, boardCode)
                                                       : core::params::valueFromIndex(field, index);
}

std::vector<ParameterOperations::Planned> ParameterOperations::plan(std::span<const char *const> keys,
                                                                    QStringList &refusals) const
{
    // Only fields that convert are planned, so a caller must check refusals before using the plan.
    std::vector<Planned> planned;
    for (const char *key : keys) {
        const core::params::Field *field = core::params::findByName(QString::fromLatin1(key));
        if (!field) {
            refusals << model::Tr::tr("%1: 找不到该参数，未写入。").arg(QString::fromLatin1(key));
            continue;
        }
        const core::params::Conversion c = convert(*field);
        if (!c.ok()) {
            refusals << core::params::refusalMessage(*field, shownText(*field), c.problem);
            continue;
        }
        planned.push_back({field, *c.value});
    }
    return planned;
}

std::vector<ParameterOperations::Planned> ParameterOperations::planWriteAll(Scope scope, QStringList &refusals) const
{
    std::vector<const char *> names;
    std::vector<int> progress;
    for (const core::params::WriteStep &step : core::params::writeAllOrder()) {
        // Configuration scope leaves the PerUnit fields out of the plan, so write all does not
        // touch them.
        if (scope == Scope::Configuration && core::params::field(step.name).has(core::params::PerUnit))
            continue;
        names.push_back(step.name);
        progress.push_back(step.progressAfter);
    }
    std::vector<Planned> planned = plan(names, refusals);
    // A refusal leaves nothing to write: the plan is only used whole.
    if (refusals.isEmpty()) {
        // plan() drops refused fields, so the progress steps line up with the plan by index only
        // when nothing was refused.
        for (std::size_t i = 0; i < planned.size(); ++i)
            planned[i].progressAfter = progress[i];
    }
    return planned;
}

QString ParameterOperations::write(const Planned &planned)
{
    const core::params::Field &field = *planned.field;
    const core::params::Value &v = planned.value;
    core::Board &board = m_.board();
    // The encoding chooses the board's writer; each returns the board's answer text, which callers
    // compare with kOk.
    switch (field.encoding) {
    case core::params::Encoding::Byte:
        return board.wr_char(quint8(v.integer), field.address);
    case core::params::Encoding::Int16:
    case core::params::Encoding::Int16Milli:
        return board.wr_int(qint16(v.integer), field.address);
    case core::params::Encoding::Int32:
        return board.wr_long(qint32(v.integer), field.address);
    case core::params::Encoding::Float32:
        return board.wr_float(v.single, field.address);
    }
    // An encoding that none of the cases handles counts as a failed write.
    return kErr;
}

void ParameterOperations::clearLiveValues()
{
    FormState &form = m_.form();
    // The raw value last: clearing it derives nothing (an empty raw value
    // is no reading), and the board is not asked for anything here.
    for (const QString &shown :
         {parameterKey("live_calibrated"), parameterKey("live_normalised"), key(Element::Millivolts)})
        form.setText(shown, QString());
    // The bar and its label are reset directly; only the three text boxes are cleared by the loop.
    form.setValue(key(Element::PercentBar), 0);
    form.setText(key(Element::PercentLabel), kNoPercent);
    m_.live().clearRaw();
}

bool ParameterOperations::writeAll(bool verify, Scope scope)
{
    // Clears the last warning so that a failure recorded below is this run's.
    m_.forgetWarning();
    const bool ok = writeAllSteps(verify, scope);
    // The image holds exactly what went to the board, and the board saved it.
    if (ok)
        boardValues_ = m_.image();
    // The journal gets the form's fields after the run, whether it succeeded or not.
    QJsonObject data = fieldsJournal();
    data.insert(QStringLiteral("ok"), ok);
    if (!ok) {
        // Why it failed and what the board holds now, as the operator was told.
        data.insert(QStringLiteral("failure"), m_.lastWarning());
        const QString cause = m_.failureCause().lastCause();
        if (!cause.isEmpty())
            data.insert(QStringLiteral("cause"), cause);
    }
    // Both must hold: a write without verify is journaled as unverified even when it succeeded.
    data.insert(QStringLiteral("verified"), verification_.done && verification_.passed);
    data.insert(QStringLiteral("differences"), QJsonArray::fromStringList(verification_.differences));
    if (scope == Scope::Configuration)
        data.insert(QStringLiteral("boardValuesKept"), true);
    m_.note(QStringLiteral("write-all"), data);
    return ok;
}

bool ParameterOperations::writeAllSteps(bool verify, Scope scope)
{
    // Reset so that a run ending before verification does not journal the last run's result.
    verification_ = {};

    // Every field is converted before anything is sent; the values written
    // are these, whatever the operator types while the writes run.
    QStringList refusals;
    const std::vector<Planned> planned = planWriteAll(scope, refusals);
    if (!refusals.isEmpty()) {
        session::refuse(m_, refusals);
        return false;
    }
    // Which board this is, before anything is written to it.
    if (!m_.identity().confirm())
        return false;
    // The record says what is about to be written before the first byte is.
    if (!m_.startChange(QStringLiteral("write-all"),
                        {{QStringLiteral("fields"), plannedJournal(planned)},
                         {QStringLiteral("verify"), verify},
                         {QStringLiteral("boardValuesKept"), scope == Scope::Configuration}}))
        return false;

    // Calibration mode ends here, without a word to the board.
    m_.live().endSilently();
    // Whether config mode was entered is checked only after the link test, so a board that does
    // not answer is reported as such first.
    const bool entered = session::enterConfig(m_, kParametersAfterPowerOffMs, session::kAfterEnterConfigMs);
    if (!session::boardAnswers(m_, nothingWritten()))
        return false;
    if (!entered) {
        session::stop(m_, withConsequence(core::boardtext::writeFailed(), nothingWritten()));
        return false;
    }

    // The offset and zeroing value are always written as 0.
    for (const core::params::Field &field : core::params::fields()) {
        // The form is brought in line with what the plan sends for these fields.
        if (field.has(core::params::WriteZero))
            m_.form().setText(keyOf(field), kZero);
    }
    m_.progress().setValue(0);
    m_.form().setText(key(Element::LoopCurrent), session::kNoAmpReading);
    clearLiveValues();

    // Writes follow the plan's order; the progress bar moves only on steps given a progress value
    // of zero or more.
    for (const Planned &p : planned) {
        // The fields written so far stay on the board, unsaved.
        if (write(p) != kOk) {
            session::stop(m_, withConsequence(core::boardtext::writeFailed(), notSaved()));
            return false;
        }
        if (p.progressAfter >= 0)
            m_.progress().setValue(p.progressAfter);
    }

    m_.wait().sleepMs(kBeforeSaveMs);
    // A failed save is reported as unconfirmed, since the board may have saved anyway.
    if (!m_.board().SaveParameters()) {
        session::stop(m_, withConsequence(core::boardtext::writeFailed(), saveUnconfirmed()));
        return false;
    }
    m_.form().setEnabled(key(Element::NormalisationFrame), false);
    m_.progress().setValue(0);
    return verify ? verifyWritten(planned) : true;
}

bool ParameterOperations::verifyWritten(const std::vector<Planned> &written)
{
    core::Board &board = m_.board();

    // What the writes left in the image is exactly what went to the board.
    struct Sent {
        const core::params::Field *field;
        QByteArray bytes;
    };
    std::vector<Sent> sent;
    std::set<int> blocks;
    // The sent bytes are copied out of the image now, because the read-back below overwrites it.
    for (const Planned &p : written) {
        const int width = p.field->width();
        QByteArray bytes;
        for (int i = 0; i < width; ++i) {
            bytes.append(char(board.image().byte(p.field->address + i)));
            // Each address is rounded down to the start of its block; with 16-byte blocks,
            // addresses 0x23 and 0x24 both give block 0x20, and the set reads it once.
            blocks.insert((p.field->address + i) & ~(core::params::kReadBlockBytes - 1));
        }
        sent.push_back({p.field, bytes});
    }

    // A power cycle makes the board start from what it saved.
    m_.status(verifyingText());
    const bool readBack = session::enterConfig(m_, kParametersAfterPowerOffMs, session::kAfterEnterConfigMs, false)
                          && session::readBlocks(m_, std::vector<int>(blocks.begin(), blocks.end()), false);
    // Configuration mode is left whether or not the read-back succeeded.
    board.LeaveConfig();
    if (!readBack) {
        session::stop(m_, withConsequence(verifyReadFailed(), savedNotReadBack()));
        return false;
    }

    QStringList differences;
    for (const Sent &s : sent) {
        // A scratch image holds the sent bytes so that they can be rendered as text by the same
        // rule as the bytes read back.
        core::BoardImage wrote;
        bool same = true;
        for (int i = 0; i < s.bytes.size(); ++i) {
            wrote.setByte(s.field->address + i, quint8(s.bytes.at(i)));
            same = same && board.image().byte(s.field->address + i) == quint8(s.bytes.at(i));
        }
        if (same)
            continue;
        differences << model::Tr::tr("%1: 写入 %2，读回 %3")
                           .arg(core::params::displayName(*s.field), core::params::textFromImage(*s.field, wrote),
                                core::params::textFromImage(*s.field, board.image()));
    }
    // The result is kept for writeAll()'s journal entry.
    verification_ = {true, differences.isEmpty(), differences};
    if (!differences.isEmpty()) {
        m_.status(core::trtext::Translated::join({verifyMismatchText(), savedButDiffers()}, QStringLiteral(" ")));
        m_.warning(withConsequence(verifyMismatchText(), savedButDiffers()) + QLatin1Char('\n')
                   + differences.join(QLatin1Char('\n')));
        return false;
    }
    m_.status(verifiedText());
    return true;
}

bool ParameterOperations::applyParameters()
{
    const bool ok = applySteps();
    QJsonObject codes;
    // The codes are taken from the form after the run, whether it succeeded or not.
    for (const char *key : core::params::applyOrder())
        codes.insert(QString::fromLatin1(key), m_.form().text(QString::fromLatin1(key)));
    m_.note(QStringLiteral("apply-parameters"), {{QStringLiteral("ok"), ok}, {QStringLiteral("codes"), codes}});
    return ok;
}

bool ParameterOperations::applySteps()
{
    QStringList refusals;
    // Same order as write all: every field converts, the board is confirmed and the change is
    // journaled before anything is sent.
    const std::vector<Planned> planned = plan(core::params::applyOrder(), refusals);
    if (!refusals.isEmpty()) {
        session::refuse(m_, refusals);
        return false;
    }
    if (!m_.identity().confirm())
        return false;
    if (!m_.startChange(QStringLiteral("apply-parameters"), {{QStringLiteral("fields"), plannedJournal(planned)}}))
        return false;

    CalibrationMode &mode = m_.calibration();
    // Live readings are paused for the whole run; only the calibration-mode success path resumes
    // them.
    mode.pauseReadings();
    FormState &form = m_.form();
    // Not pressed again while it runs, whatever ends it.
    form.setEnabled(key(Action::ApplyParameters), false);
    struct Reenable {
        FormState &form;
        // Runs on every return below, so the action is enabled again however the run ends.
        ~Reenable() { form.setEnabled(key(Action::ApplyParameters), true); }
    } reenable{form};

    // No pause between EnterConfig and the link test here.
    const bool entered = session::enterConfig(m_, kParametersAfterPowerOffMs, 0);
    if (!session::boardAnswers(m_, nothingWritten()))
        return false;
    if (!entered) {
        session::stop(m_, withConsequence(core::boardtext::writeFailed(), nothingWritten()));
        return false;
    }

    // After a failure the live readings stay paused even in calibration
    // mode; switching the mode again restarts them.
    for (const Planned &p : planned) {
        if (write(p) != kOk) {
            session::stop(m_, withConsequence(core::boardtext::writeFailed(), notSaved()));
            return false;
        }
    }

    // In calibration mode the codes are computed with, not saved.
    if (mode.isOn()) {
        if (!m_.board().ComputeEnable()) {
            session::stop(m_, withConsequence(core::boardtext::writeFailed(), notSaved()));
            return false;
        }
        mode.resumeReadings();
    } else if (!m_.board().SaveParameters()) {
        session::stop(m_, withConsequence(core::boardtext::writeFailed(), saveUnconfirmed()));
        return false;
    }
    return true;
}

QJsonObject ParameterOperations::plannedJournal(const std::vector<Planned> &planned) const
{
    QJsonObject fields;
    // Keyed by state key with the text as shown, so a list appears as its item.
    for (const Planned &p : planned)
        fields.insert(keyOf(*p.field), shownText(*p.field));
    return fields;
}

QJsonObject ParameterOperations::fieldsJournal() const
{
    QJsonObject fields;
    // Only the fields read all fills, each as formText() gives it, so an unselected list appears
    // as the board's code.
    for (const core::params::Field &field : core::params::fields()) {
        if (field.has(core::params::ReadAll))
            fields.insert(keyOf(field), formText(field));
    }
    QByteArray image;
    // Every byte from address 0 up to kParameterBlockEnd, as upper-case hex.
    for (int a = 0; a < core::params::kParameterBlockEnd; ++a)
        image.append(char(m_.image().byte(a)));
    return {{QStringLiteral("boardId"), m_.form().text(parameterKey("board_id"))},
            {QStringLiteral("productType"), m_.form().currentText(parameterListKey("product_type"))},
            {QStringLiteral("fields"), fields},
            {QStringLiteral("image"), QString::fromLatin1(image.toHex().toUpper())}};
}

namespace {

// Stores a value as the board's writers store it.
void storeValue(core::BoardImage &image, const core::params::Field &field, const core::params::Value &v)
{
    // Uses the same encodings as write(), so the image shows what the board would receive.
    switch (field.encoding) {
    case core::params::Encoding::Byte:
        image.setByte(field.address, quint8(v.integer));
        break;
    case core::params::Encoding::Int16:
    case core::params::Encoding::Int16Milli:
        image.storeInt16(field.address, qint16(v.integer));
        break;
    case core::params::Encoding::Int32:
        image.storeInt32(field.address, qint32(v.integer));
        break;
    case core::params::Encoding::Float32:
        // The float is normalised before it is stored.
        image.storeFloat32(field.address, core::numtext::normaliseFloat(v.single));
        break;
    }
}

// A list's item rather than its code: what the operator chose.
QString valueText(const core::params::Field &field, const core::BoardImage &image)
{
    if (!field.hasList())
        return core::params::textFromImage(field, image);
    const int code = core::params::indexFromImage(field, image);
    const QStringList items = core::params::itemTexts(field);
    // A code without an item shows as its number.
    return code >= 0 && code < items.size() ? items.at(code) : QString::number(code);
}

} // namespace

ParameterOperations::PendingChanges ParameterOperations::pendingChanges(Scope scope) const
{
    PendingChanges pending;
    // Refused fields are missing from the plan, so they show no change; the refusals travel in
    // pending.refusals.
    const std::vector<Planned> planned = planWriteAll(scope, pending.refusals);
    const BoardIdentity &identity = m_.identity();
    pending.boardId = identity.isKnown() ? identity.boardId() : QString();
    if (identity.changed())
        pending.previousBoardId = identity.previousBoardId();
    pending.known = boardKnown_;
    for (const Planned &p : planned) {
        const core::params::Field &field = *p.field;
        // Both sides as the window shows a board value: "4" and "4.000" are
        // one value, and a float the board holds beyond the seven digits
        // shown is no change the operator could see or mean.
        core::BoardImage after = boardValues_;
        storeValue(after, field, p.value);
        const QString board = boardKnown_ ? valueText(field, boardValues_) : QString();
        const QString written = valueText(field, after);
        // With no board read yet every planned field counts as a change, with an empty board side.
        if (!boardKnown_ || board != written)
            pending.changes.append(
                {keyOf(field), core::params::displayName(field), board, written, field.has(core::params::PerUnit)});
    }
    return pending;
}

void ParameterOperations::reverseRange()
{
    FormState &form = m_.form();
    // Swaps the texts of the zero and full-scale outputs; the old zero is kept in a local first,
    // since the first setText() overwrites it.
    const QString low = form.text(parameterKey("output_zero"));
    form.setText(parameterKey("output_zero"), form.text(parameterKey("output_full")));
    form.setText(parameterKey("output_full"), low);
}

} // namespace model
