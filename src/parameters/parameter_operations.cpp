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

Q_LOGGING_CATEGORY(lcParams, "vm8kp.params", QtInfoMsg)

namespace {

constexpr int kBlockCount = 38; // 0x00..0x97, four bytes a block
constexpr int kBlockBytes = 4;
constexpr int kReadAllProgressMaximum = 150;
constexpr int kMailboxAddress = 0xF0;

constexpr int kAfterPowerOffMs = 80;
constexpr int kAfterEnterConfigMs = 35;
constexpr int kBeforeSaveMs = 50;

using boardtext::kErr;
using boardtext::kOk;
const QString kReadingText = QStringLiteral("读取全部数据，请等待。");
const QString kReadDoneText = QStringLiteral("数据读取更新完毕。");
const QString kNoAmpReading = QStringLiteral("-------");
const QString kZero = QStringLiteral("0");

// Re-enables a button however the operation ends.
class DisabledWhileRunning {
public:
    explicit DisabledWhileRunning(QPushButton *button) : button_(button) { button_->setEnabled(false); }
    ~DisabledWhileRunning() { button_->setEnabled(true); }
    DisabledWhileRunning(const DisabledWhileRunning &) = delete;
    DisabledWhileRunning &operator=(const DisabledWhileRunning &) = delete;

private:
    QPushButton *button_;
};

} // namespace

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
    fillMemoryGrid(ctx_.rawUi->MSFlexGrid2, board.image());
    ctx_.progress->setValue(0);

    for (const params::ReadStep &step : params::readAllOrder())
        fill(step);

    ctx_.showStatus(kReadDoneText);
    board.LeaveConfig();
    ui.Command_write_all->setEnabled(true);
    ctx_.timerAmp->start();
}

void ParameterOperations::fill(const params::ReadStep &step)
{
    const Binding *b = binding(step.key);
    if (!b)
        return;
    const BoardImage &image = ctx_.board->image();
    // A code without an item leaves the list without selection.
    if (step.target == params::FillTarget::PairedList || b->field->form == params::TextForm::ListIndex)
        b->list->setCurrentIndex(params::indexFromImage(*b->field, image));
    else
        b->text->setText(params::textFromImage(*b->field, image));
}

bool ParameterOperations::writeField(const char *key)
{
    const Binding *b = binding(key);
    if (!b) {
        ctx_.showMessage(QStringLiteral("%1: 找不到该参数的输入框，未写入。").arg(QString::fromLatin1(key)));
        return false;
    }
    const params::Field &field = *b->field;
    Board &board = *ctx_.board;

    params::Conversion c;
    QString shown;
    if (field.form == params::TextForm::ListIndex) {
        const int index = b->list->currentIndex();
        const int boardCode = params::indexFromImage(field, board.image());
        // The board's own code that the list has no item for goes back as it was.
        c = index < 0 && boardCode >= field.listItems ? params::valueFromIndex(field, boardCode)
                                                       : params::valueFromIndex(field, index);
        shown = b->list->currentText();
    } else {
        shown = b->text->text();
        c = params::valueFromText(field, shown);
    }
    if (!c.ok()) {
        ctx_.showMessage(params::refusalMessage(field, shown, c.problem));
        return false;
    }

    const params::Value &v = *c.value;
    QString reply;
    switch (field.encoding) {
    case params::Encoding::Byte:
        reply = board.wr_char(quint8(v.integer), field.address);
        break;
    case params::Encoding::Int16:
    case params::Encoding::Int16Milli:
        reply = board.wr_int(qint16(v.integer), field.address);
        break;
    case params::Encoding::Int32:
        reply = board.wr_long(qint32(v.integer), field.address);
        break;
    case params::Encoding::Float32:
        reply = board.wr_float(v.single, field.address);
        break;
    }
    if (reply != kOk) {
        ctx_.showMessage(boardtext::kWriteFailed);
        return false;
    }
    return true;
}

void ParameterOperations::writeAll()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;

    // Calibration mode ends here, without a word to the board.
    ctx_.live->endSilently();
    session::enterConfig(ctx_, kAfterPowerOffMs, kAfterEnterConfigMs);
    if (!session::boardAnswers(ctx_))
        return;

    // The offset and zeroing value are always written as 0.
    ui.Text_pianyi->setText(kZero);
    ui.Text_clear->setText(kZero);
    ctx_.progress->setValue(0);
    ui.Text_AMP->setText(kNoAmpReading);
    ui.Text_AMP->repaint();

    for (const params::WriteStep &step : params::writeAllOrder()) {
        // The fields written so far stay on the board, unsaved.
        if (!writeField(step.key))
            return;
        if (step.progressAfter >= 0)
            ctx_.progress->setValue(step.progressAfter);
    }

    ctx_.wait->sleepMs(kBeforeSaveMs);
    ctx_.board->SaveParameters();
    ui.Frame9->setEnabled(false);
    ctx_.progress->setValue(0);
}

void ParameterOperations::applyParameters()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;

    ctx_.timerAdc->stop();
    const DisabledWhileRunning disabled(ui.Command_yjcs_en);

    // No pause between EnterConfig and the link test here.
    session::enterConfig(ctx_, kAfterPowerOffMs, 0);
    if (!session::boardAnswers(ctx_))
        return;

    // After a failure the live timer stays stopped even in calibration
    // mode; switching the mode again restarts it.
    for (const char *key : params::applyOrder()) {
        if (!writeField(key))
            return;
    }

    if (isButtonGreen(ui.Command_jz_en)) {
        ctx_.board->ComputeEnable();
        ctx_.timerAdc->start();
    } else {
        ctx_.board->SaveParameters();
    }
}

void ParameterOperations::reverseRange()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;
    const QString low = ui.Text_iul->text();
    ui.Text_iul->setText(ui.Text_iuh->text());
    ui.Text_iuh->setText(low);
}
