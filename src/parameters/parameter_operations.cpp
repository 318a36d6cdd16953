/*
 * Binds each field of the parameter map to its control on the transmitter page once, then runs the
 * page's whole-board buttons against those bindings. Read all enters config mode, reads the
 * parameter block four bytes at a time into the board image, shows that image in the raw memory
 * grid and fills the controls in the map's read order. Write all and apply first turn every field
 * into a planned value and refuse the whole operation if any field fails; then they send the plan
 * in order. Write all saves and passes its plan to verifyWritten, which power-cycles the board,
 * rereads the touched blocks and compares them byte for byte with what was sent.
 */
#include "parameters/parameter_operations.h"


#include "ui_raw_memory_page.h"
#include "ui_transmitter_page.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "calibration/live_measurement.h"
#include "raw_memory/memory_grid.h"
#include "shell/app_context.h"
#include "shell/board_session.h"
#include "shell/button_colour.h"
#include "tool_link/wait_service.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QLabel>

#include <set>

Q_LOGGING_CATEGORY(lcParams, "vm8kp.params", QtInfoMsg)

namespace {

// 38 blocks of 4 bytes make 152 bytes; the last block starts at 37 × 4 = 148 (0x94).
constexpr int kBlockCount = 38; // 0x00..0x97, four bytes a block
constexpr int kBlockBytes = 4;
// Read all sets the progress value to each block's start address, so the bar peaks at 148, just
// under this maximum.
constexpr int kReadAllProgressMaximum = 150;
// The mailbox is four bytes, 0xF0 to 0xF3, and is cleared in the image after the block reads.
constexpr int kMailboxAddress = 0xF0;

// Pauses in milliseconds: the first two go to enterConfig, and the last comes before
// SaveParameters.
constexpr int kAfterPowerOffMs = 80;
constexpr int kAfterEnterConfigMs = 35;
constexpr int kBeforeSaveMs = 50;

using boardtext::kErr;
using boardtext::kOk;
const QString kReadingText = QStringLiteral("读取全部数据，请等待。");
const QString kReadDoneText = QStringLiteral("数据读取更新完毕。");
const QString kNoAmpReading = QStringLiteral("-------");
const QString kZero = QStringLiteral("0");
const QString kNoPercent = QStringLiteral("0%");
const QString kVerifyingText = QStringLiteral("正在读回并校验写入的数据。");
const QString kVerifiedText = QStringLiteral("写入并校验完毕。");
const QString kVerifyMismatchText = QStringLiteral("校验失败：板卡保存的数据与写入的不一致。");
const QString kVerifyReadFailed = QStringLiteral("校验失败：无法读回板卡数据。");

// Re-enables a button however the operation ends.
class DisabledWhileRunning {
public:
    // Disables the button on construction, and the destructor re-enables it on every return path
    // of applyParameters, including the early returns after a failure.
    explicit DisabledWhileRunning(QPushButton *button) : button_(button) { button_->setEnabled(false); }
    ~DisabledWhileRunning() { button_->setEnabled(true); }
    DisabledWhileRunning(const DisabledWhileRunning &) = delete;
    DisabledWhileRunning &operator=(const DisabledWhileRunning &) = delete;

private:
    QPushButton *button_;
};

} // namespace

// The bindings are built before any button is connected, so a click always finds bindings_
// complete.
ParameterOperations::ParameterOperations(AppContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("parameterOperations"));
    bindControls();

    Ui::TransmitterPage &ui = *ctx_.transmitterUi;
    ctx_.onClick(ui.Command_read_all, [this] { readAll(); });
    ctx_.onClick(ui.Command_write_all, [this] { writeAll(); });
    ctx_.onClick(ui.Command_yjcs_en, [this] { applyParameters(); });
    ctx_.onClick(ui.Command_iulhb, [this] { reverseRange(); });
}

// The map names its controls; they are looked up once, here, so that the
// operations never search the window while they run.
void ParameterOperations::bindControls()
{
    // The page itself (the form's root) is the parent of its bottom buttons.
    QWidget *page = ctx_.transmitterUi->Command_read_all->parentWidget();
    // A ListIndex field is a drop-down named by its key. Any other field is a line edit named by
    // its key, plus the drop-down that field.list names, if any.
    for (const params::Field &field : params::fields()) {
        const QString key = QString::fromLatin1(field.key);
        Binding b;
        b.field = &field;
        if (field.form == params::TextForm::ListIndex) {
            b.list = page->findChild<QComboBox *>(key);
        } else {
            b.text = page->findChild<QLineEdit *>(key);
            if (field.list)
                b.list = page->findChild<QComboBox *>(QString::fromLatin1(field.list));
        }
        // An incomplete binding is only recorded and logged. binding() then returns null for that
        // key, so fill skips it and plan refuses it by name.
        const bool complete = field.form == params::TextForm::ListIndex ? b.list != nullptr
                                                                         : b.text && (!field.list || b.list);
        if (!complete) {
            unbound_ << key;
            qCWarning(lcParams).noquote() << "no control for the board field" << key;
            continue;
        }
        bindings_.insert(key, b);
    }
}

// The pointer points into bindings_, which only bindControls fills, so it stays valid while the
// object lives.
const ParameterOperations::Binding *ParameterOperations::binding(const char *key) const
{
    const auto it = bindings_.constFind(QString::fromLatin1(key));
    return it == bindings_.cend() ? nullptr : &it.value();
}

void ParameterOperations::readAll()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;
    Board &board = *ctx_.board;

    // Calibration mode ends here, without a word to the board.
    ctx_.live->endSilently();
    ui.Text_AMP->setText(kNoAmpReading);
    ui.Text_AMP->repaint();
    ctx_.showStatus(kReadingText);

    session::enterConfig(ctx_, kAfterPowerOffMs, kAfterEnterConfigMs, false);
    ctx_.progress->setMaximum(kReadAllProgressMaximum);

    // On the first failed block the read stops: the status shows the failure, the board is not
    // told to leave config mode, and write all and the amplitude timer stay as they were.
    for (int block = 0; block < kBlockCount; ++block) {
        const int address = block * kBlockBytes;
        // A reply that does not carry four bytes counts as no reply.
        if (board.blockRead(address) == kErr) {
            ctx_.showStatus(boardtext::kReadFailed);
            return;
        }
        ctx_.progress->setValue(address);
    }

    // The mailbox still holds EnterConfig, which is no board data.
    for (int i = 0; i < 4; ++i)
        board.image().setByte(kMailboxAddress + i, 0);
    // The grid is filled only after the mailbox is cleared, so it shows zeros there.
    fillMemoryGrid(ctx_.rawUi->MSFlexGrid2, board.image());
    ctx_.progress->setValue(0);

    for (const params::ReadStep &step : params::readAllOrder())
        fill(step);

    ctx_.showStatus(kReadDoneText);
    // Write all is enabled only at this point, after a complete read.
    board.LeaveConfig();
    ui.Command_write_all->setEnabled(true);
    ctx_.timerAmp->start();
}

// Fills one control from the image. A step that targets the paired list, or a ListIndex field,
// selects by code. Every other step writes the field's formatted text into its box.
void ParameterOperations::fill(const params::ReadStep &step)
{
    const Binding *b = binding(step.key);
    if (!b)
        return;
    const BoardImage &image = ctx_.board->image();
    if (step.target == params::FillTarget::PairedList || b->field->form == params::TextForm::ListIndex) {
        // A code without an item leaves the list without selection. A box
        // that follows its list would take that as -1, so it is given the
        // board's code back: write all then sends the code as it was.
        const int code = params::indexFromImage(*b->field, image);
        b->list->setCurrentIndex(code);
        // Example: with a list of eight items and a board code of 9, the list shows no selection
        // and its box is set to "9".
        if (b->text && b->list->currentIndex() < 0)
            b->text->setText(QString::number(code));
    } else {
        b->text->setText(params::textFromImage(*b->field, image));
    }
}

// Gives the value a field would write. No binding yields NotANumber. WriteZero fields convert "0"
// whatever they show. Text fields convert their box text.
params::Conversion ParameterOperations::convert(const params::Field &field) const
{
    const Binding *b = binding(field.key);
    if (!b)
        return {std::nullopt, params::Problem::NotANumber};
    if (field.has(params::WriteZero))
        return params::valueFromText(field, kZero);
    if (field.form != params::TextForm::ListIndex)
        return params::valueFromText(field, b->text->text());
    const int index = b->list->currentIndex();
    const int boardCode = params::indexFromImage(field, ctx_.board->image());
    // The board's own code that the list has no item for goes back as it was.
    return index < 0 && boardCode >= field.listItems ? params::valueFromIndex(field, boardCode)
                                                     : params::valueFromIndex(field, index);
}

// Keeps converting after a refusal, so one message can name every failing field. The result
// follows the order of keys but skips refused fields, so callers may pair it index by index with
// their steps only when refusals is empty.
std::vector<ParameterOperations::Planned> ParameterOperations::plan(std::span<const char *const> keys,
                                                                    QStringList &refusals) const
{
    std::vector<Planned> planned;
    for (const char *key : keys) {
        const Binding *b = binding(key);
        if (!b) {
            refusals << QStringLiteral("%1: 找不到该参数的输入框，未写入。").arg(QString::fromLatin1(key));
            continue;
        }
        const params::Conversion c = convert(*b->field);
        if (!c.ok()) {
            // The refusal quotes what the operator sees: the list's text for a ListIndex field,
            // the box's text otherwise.
            const QString shown = b->field->form == params::TextForm::ListIndex ? b->list->currentText()
                                                                                 : b->text->text();
            refusals << params::refusalMessage(*b->field, shown, c.problem);
            continue;
        }
        planned.push_back({b->field, *c.value});
    }
    return planned;
}

// The keys keep the step order, which lets writeAll match planned[i] with steps[i].
std::vector<ParameterOperations::Planned> ParameterOperations::plan(std::span<const params::WriteStep> steps,
                                                                    QStringList &refusals) const
{
    std::vector<const char *> keys;
    keys.reserve(steps.size());
    for (const params::WriteStep &step : steps)
        keys.push_back(step.key);
    return plan(keys, refusals);
}

// Chooses the board write by the field's encoding and narrows the planned integer to that width.
// Int16Milli shares the 16-bit write with Int16. The reply is compared with kOk by the callers.
QString ParameterOperations::write(const Planned &planned)
{
    const params::Field &field = *planned.field;
    const params::Value &v = planned.value;
    Board &board = *ctx_.board;
    switch (field.encoding) {
    case params::Encoding::Byte:
        return board.wr_char(quint8(v.integer), field.address);
    case params::Encoding::Int16:
    case params::Encoding::Int16Milli:
        return board.wr_int(qint16(v.integer), field.address);
    case params::Encoding::Int32:
        return board.wr_long(qint32(v.integer), field.address);
    case params::Encoding::Float32:
        return board.wr_float(v.single, field.address);
    }
    return kErr;
}

// Blanks the live output values before new parameters are written.
void ParameterOperations::clearLiveValues()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;
    {
        // Nothing is derived from an empty raw value: its change handler
        // would read the board in the middle of the writes.
        const QSignalBlocker quiet(ui.Text_adc);
        // The blocker ends with this block, so only the raw value is cleared in silence.
        ui.Text_adc->clear();
    }
    for (QLineEdit *field : {ui.Text_dsp, ui.Text_gyh, ui.Text_mv})
        field->clear();
    ui.ProgressBar_MV->setValue(0);
    ui.Lable_bfb->setText(kNoPercent);
}

// Plans every field first. It then enters config mode, writes the plan in writeAllOrder, saves,
// and verifies.
void ParameterOperations::writeAll()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;

    // Every field is converted before anything is sent; the values written
    // are these, whatever the operator types while the writes run.
    QStringList refusals;
    const std::vector<Planned> planned = plan(params::writeAllOrder(), refusals);
    if (!refusals.isEmpty()) {
        session::refuse(ctx_, refusals);
        return;
    }

    // Calibration mode ends here, without a word to the board.
    ctx_.live->endSilently();
    const bool entered = session::enterConfig(ctx_, kAfterPowerOffMs, kAfterEnterConfigMs);
    // A silent board is reported by boardAnswers before a failed enterConfig is reported as a
    // write failure.
    if (!session::boardAnswers(ctx_))
        return;
    if (!entered) {
        session::stop(ctx_, boardtext::kWriteFailed);
        return;
    }

    // The offset and zeroing value are always written as 0.
    for (const params::Field &field : params::fields()) {
        if (field.has(params::WriteZero))
            if (const Binding *b = binding(field.key))
                b->text->setText(kZero);
    }
    ctx_.progress->setValue(0);
    ui.Text_AMP->setText(kNoAmpReading);
    ui.Text_AMP->repaint();
    clearLiveValues();

    const std::span<const params::WriteStep> steps = params::writeAllOrder();
    // The index i is valid for planned, because an empty refusal list means plan produced one
    // entry per step, in the same order.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The fields written so far stay on the board, unsaved.
        if (write(planned[i]) != kOk) {
            session::stop(ctx_, boardtext::kWriteFailed);
            return;
        }
        // A negative progressAfter leaves the bar unchanged for that step.
        if (steps[i].progressAfter >= 0)
            ctx_.progress->setValue(steps[i].progressAfter);
    }

    ctx_.wait->sleepMs(kBeforeSaveMs);
    if (!ctx_.board->SaveParameters()) {
        session::stop(ctx_, boardtext::kWriteFailed);
        return;
    }
    ui.Frame9->setEnabled(false);
    ctx_.progress->setValue(0);
    verifyWritten(planned);
}

// Bytes are copied from the image before the read-back, because blockRead refills the same image.
// Each byte's address rounded down to a multiple of 4 names its block. Example: a 4-byte field at
// 0x16 touches blocks 0x14 and 0x18. The set removes duplicates and orders the blocks.
void ParameterOperations::verifyWritten(const std::vector<Planned> &written)
{
    Board &board = *ctx_.board;

    // What the writes left in the image is exactly what went to the board.
    struct Sent {
        const params::Field *field;
        QByteArray bytes;
    };
    std::vector<Sent> sent;
    std::set<int> blocks;
    for (const Planned &p : written) {
        const int width = p.field->width();
        QByteArray bytes;
        for (int i = 0; i < width; ++i) {
            bytes.append(char(board.image().byte(p.field->address + i)));
            blocks.insert((p.field->address + i) & ~(kBlockBytes - 1));
        }
        sent.push_back({p.field, bytes});
    }

    // A power cycle makes the board start from what it saved.
    ctx_.showStatus(kVerifyingText);
    // One failed entry or block read stops the loop. LeaveConfig runs either way before the
    // outcome is judged.
    const bool entered = session::enterConfig(ctx_, kAfterPowerOffMs, kAfterEnterConfigMs, false);
    bool readBack = entered;
    for (int address : blocks) {
        if (!readBack || board.blockRead(address) == kErr) {
            readBack = false;
            break;
        }
    }
    board.LeaveConfig();
    if (!readBack) {
        session::stop(ctx_, kVerifyReadFailed);
        return;
    }

    QStringList differences;
    for (const Sent &s : sent) {
        // A scratch image holds only the bytes that were sent, so textFromImage formats the
        // written value just as it formats the read-back.
        BoardImage wrote;
        bool same = true;
        for (int i = 0; i < s.bytes.size(); ++i) {
            wrote.setByte(s.field->address + i, quint8(s.bytes.at(i)));
            same = same && board.image().byte(s.field->address + i) == quint8(s.bytes.at(i));
        }
        if (same)
            continue;
        differences << QStringLiteral("%1: 写入 %2，读回 %3")
                           .arg(params::displayName(*s.field), params::textFromImage(*s.field, wrote),
                                params::textFromImage(*s.field, board.image()));
    }
    // A mismatch is shown as a status and a message listing each differing field, without
    // session::stop.
    if (!differences.isEmpty()) {
        ctx_.showStatus(kVerifyMismatchText);
        ctx_.showMessage(kVerifyMismatchText + QLatin1Char('\n') + differences.join(QLatin1Char('\n')));
        return;
    }
    ctx_.showStatus(kVerifiedText);
}

// Sends the applyOrder fields with the ADC timer stopped and the apply button disabled. It then
// either starts the computation or saves the parameters.
void ParameterOperations::applyParameters()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;

    QStringList refusals;
    const std::vector<Planned> planned = plan(params::applyOrder(), refusals);
    if (!refusals.isEmpty()) {
        session::refuse(ctx_, refusals);
        return;
    }

    ctx_.timerAdc->stop();
    const DisabledWhileRunning disabled(ui.Command_yjcs_en);

    // No pause between EnterConfig and the link test here.
    const bool entered = session::enterConfig(ctx_, kAfterPowerOffMs, 0);
    if (!session::boardAnswers(ctx_))
        return;
    if (!entered) {
        session::stop(ctx_, boardtext::kWriteFailed);
        return;
    }

    // After a failure the live timer stays stopped even in calibration
    // mode; switching the mode again restarts it.
    for (const Planned &p : planned) {
        if (write(p) != kOk) {
            session::stop(ctx_, boardtext::kWriteFailed);
            return;
        }
    }

    // When this button is green, ComputeEnable runs and the ADC timer restarts. Otherwise the
    // board is told to save.
    if (isButtonGreen(ui.Command_jz_en)) {
        if (!ctx_.board->ComputeEnable()) {
            session::stop(ctx_, boardtext::kWriteFailed);
            return;
        }
        ctx_.timerAdc->start();
    } else if (!ctx_.board->SaveParameters()) {
        session::stop(ctx_, boardtext::kWriteFailed);
    }
}

// The low text is copied before the high one overwrites it.
void ParameterOperations::reverseRange()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;
    const QString low = ui.Text_iul->text();
    ui.Text_iul->setText(ui.Text_iuh->text());
    ui.Text_iuh->setText(low);
}
