/*
 * Runs a board's verification from a non-modal dialog and offers it from the main window's status
 * bar. Before a run, the operator types the test points, ticks registered references and confirms
 * the bench's temperature and humidity. start() checks each of these in turn, builds a plan and
 * hands it to the model's verification through the operation runner. The code reads the result as
 * soon as runner.run returns, so that call is used as blocking. For each point, askReference waits
 * in a nested event loop until acceptReference, acceptNominal or cancelRun quits it. Meanwhile
 * pointMeasured adds table rows, and showVerdict writes the result once the run is over. The
 * members running_, promptLoop_, answer_, resolution_ and override_ carry the state these steps
 * share.
 */
#include "ui/verification/verification_dialog.h"

#include "model/board_model.h"
#include "model/link/connection.h"
#include "model/link/operation_runner.h"
#include "records/record_store.h"
#include "records/record_types.h"
#include "records/references.h"
#include "sim/kr21_simulator.h"
#include "sim/pressure_sensor.h"
#include "sim/simulated_link.h"
#include "text/number_text.h"
#include "tool_link/tool_exchange.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/records/history_button.h"
#include "ui/records/references_dialog.h"
#include "ui/records/window_records.h"
#include "ui/window/cursor_off.h"
#include "ui/window/frm_test.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace ui {

namespace {

using Verification = model::Verification;

// Backgrounds of the result cell, chosen in addRow: passed, failed, and passed only conditionally.
const QColor kPassColour(0xC8, 0xF0, 0xC8);
const QColor kFailColour(0xF8, 0xC8, 0xC8);
const QColor kConditionalColour(0xF8, 0xF0, 0xB8);

// Values in the table and the prompt go through the fixed pattern "0.000", so every value in a
// column shows the same count of decimals.
QString numberText(double value)
{
    return core::numtext::formatPattern(value, QStringLiteral("0.000"));
}

// A value the result does not hold shows as "—", the same text the history uses for a missing
// value.
QString numberText(const std::optional<double> &value)
{
    return value ? numberText(*value) : QStringLiteral("—");
}

// Uses 'g' with 15 significant digits, so whole percents carry no decimals and no trailing zeros
// appear: 25 reads "25" and 12.5 reads "12.5".
QString percentText(double percent)
{
    return QString::number(percent, 'g', 15);
}

// "50", and upward and back down "50↑", "50↓".
QString pointText(double percent, const std::optional<model::verify::Direction> &direction)
{
    // No direction means the procedure goes one way only, so the bare percent is shown.
    if (!direction)
        return percentText(percent);
    return percentText(percent)
           + (*direction == model::verify::Direction::Up ? QStringLiteral("↑") : QStringLiteral("↓"));
}

// The point's decision in words (simple acceptance only ever passes or fails).
QString decisionText(model::verify::Decision d)
{
    using model::verify::Decision;
    // Decision::Fail breaks out of the switch on purpose and shares the final return with any
    // value the switch does not list, so all of these read as failed.
    switch (d) {
    case Decision::Pass:
        return ui::Tr::tr("合格");
    case Decision::ConditionalPass:
        return ui::Tr::tr("条件合格");
    case Decision::ConditionalFail:
        return ui::Tr::tr("条件不合格");
    case Decision::Fail:
        break;
    }
    return ui::Tr::tr("不合格");
}

// Three significant digits whatever the magnitude: 0.01234 reads "0.0123" and 1.5 reads "1.5".
QString uncertaintyText(double expanded)
{
    return QString::number(expanded, 'g', 3);
}

// One decimal, so 3.96 reads "4.0"; a ratio the result does not hold reads "—".
QString turText(const std::optional<double> &tur)
{
    return tur ? QString::number(*tur, 'f', 1) : QStringLiteral("—");
}

// What the settings' tolerances and rule say, for the dialog's line.
QString judgementText(const model::VerificationSettings &settings)
{
    using Kind = model::verify::Tolerance::Kind;
    // Percent kinds show two decimals, so an upper of 0.1 of span reads "±0.10 %". Absolute limits
    // show up to six significant digits. Asymmetric limits show their lower and upper bounds
    // separately, as "-lower/+upper".
    auto tolerance = [](const model::verify::Tolerance &t) -> QString {
        switch (t.kind) {
        case Kind::PercentOfSpan:
            return ui::Tr::tr("±%1 %").arg(t.upper, 0, 'f', 2);
        case Kind::PercentOfReading:
            return ui::Tr::tr("±%1 %（读数）").arg(t.upper, 0, 'f', 2);
        case Kind::Absolute:
            return ui::Tr::tr("±%1").arg(QString::number(t.upper, 'g', 6));
        case Kind::Asymmetric:
            break;
        }
        return ui::Tr::tr("-%1/+%2").arg(QString::number(t.lower, 'g', 6), QString::number(t.upper, 'g', 6));
    };
    // The value's tolerance comes first, then the current's; the current's can be in mA or in
    // percent of 16 mA.
    QString text = ui::Tr::tr("示值 %1，电流 %2（mA 或 16 mA 的百分数）")
                       .arg(tolerance(settings.valueToleranceSpec()), tolerance(settings.currentToleranceSpec()));
    // The simple rule adds nothing to the line; the other rules name themselves and how they
    // decide.
    switch (settings.decisionRule) {
    case model::verify::DecisionRule::GuardBand:
        text += ui::Tr::tr("；判定规则：保护带（计入扩展不确定度）");
        break;
    case model::verify::DecisionRule::NonBinary:
        text += ui::Tr::tr("；判定规则：非二元（条件合格、条件不合格）");
        break;
    case model::verify::DecisionRule::Simple:
        break;
    }
    // Only the up-and-down procedure is named; a one-way procedure adds nothing.
    if (settings.procedure == model::verify::Procedure::UpDown)
        text += ui::Tr::tr("；上行后下行");
    return text;
}

// The text is set through language::setText so that the label follows a switch of language without
// being redone here.
QLabel *sourceLabel(const QString &source, QWidget *parent)
{
    auto *label = new QLabel(parent);
    language::setText(label, source);
    return label;
}

// Where a result cell keeps its Chinese source.
constexpr int kSourceRole = Qt::UserRole + 1;

// The order here must match both the header list in showHeaders and the texts array in addRow.
// kColumns counts the twelve columns and sizes both the table and that array.
enum Column {
    kPercentColumn,
    kNominalColumn,
    kReferenceColumn,
    kValueColumn,
    kValueErrorColumn,
    kExpectedCurrentColumn,
    kCurrentColumn,
    kCurrentErrorColumn,
    kResultColumn,
    kValueUncertaintyColumn,
    kCurrentUncertaintyColumn,
    kTurColumn,
    kColumns
};

} // namespace

// Builds the widgets from top to bottom, then wires the buttons, the model's signals and the
// runner's signals. Last, it fills the fields from the settings and computes the state that
// updateButtons reads.
VerificationDialog::VerificationDialog(model::BoardModel &m, QWidget *parent, const QString &settingsFile)
    : QDialog(parent),
      m_(m),
      settingsFile_(settingsFile)
{
    setObjectName(QStringLiteral("VerificationDialog"));
    language::setWindowTitle(this, ui::Tr::tr("校验"));
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("Verification_title"));
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    // The title is drawn bold, at 1.3 times the dialog's font size.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title_->setFont(titleFont);
    layout->addWidget(title_);

    auto *form = new QFormLayout;
    points_ = new QLineEdit(this);
    points_->setObjectName(QStringLiteral("Verification_points"));
    language::setToolTip(points_, ui::Tr::tr("校准范围的百分数，以逗号分隔，例如 0,25,50,75,100"));
    form->addRow(sourceLabel(ui::Tr::tr("校验点(%):"), this), points_);
    tolerance_ = new QLabel(this);
    tolerance_->setObjectName(QStringLiteral("Verification_tolerance"));
    form->addRow(sourceLabel(ui::Tr::tr("允差:"), this), tolerance_);

    // The references the points are measured with.
    auto *referenceRow = new QHBoxLayout;
    references_ = new QListWidget(this);
    references_->setObjectName(QStringLiteral("Verification_references"));
    language::setToolTip(references_, ui::Tr::tr("勾选本次校验使用的参考标准（来自参考标准登记）"));
    // The list is limited to about four text lines of height, plus 8 pixels for its frame.
    references_->setMaximumHeight(references_->fontMetrics().height() * 4 + 8);
    auto *referenceButtons = new QVBoxLayout;
    register_ = new QPushButton(this);
    register_->setObjectName(QStringLiteral("Verification_register"));
    language::setText(register_, ui::Tr::tr("参考标准…"));
    overrideButton_ = new QPushButton(this);
    overrideButton_->setObjectName(QStringLiteral("Verification_override"));
    language::setText(overrideButton_, ui::Tr::tr("越期使用…"));
    language::setToolTip(overrideButton_, ui::Tr::tr("管理员允许本次校验使用已过校准有效期的参考标准（需说明原因）"));
    referenceButtons->addWidget(register_);
    referenceButtons->addWidget(overrideButton_);
    referenceButtons->addStretch(1);
    referenceRow->addWidget(references_, 1);
    referenceRow->addLayout(referenceButtons);
    form->addRow(sourceLabel(ui::Tr::tr("参考标准:"), this), referenceRow);
    ammeter_ = new QLabel(this);
    ammeter_->setObjectName(QStringLiteral("Verification_ammeter"));
    // These two rows have no title. judgeReferences fills them: one with how the current is
    // measured, the other with why the references cannot be used.
    form->addRow(QString(), ammeter_);
    referenceProblem_ = new QLabel(this);
    referenceProblem_->setObjectName(QStringLiteral("Verification_referenceProblem"));
    referenceProblem_->setWordWrap(true);
    form->addRow(QString(), referenceProblem_);

    // The bench's conditions, once a shift.
    auto *environmentRow = new QHBoxLayout;
    temperature_ = new QLineEdit(this);
    temperature_->setObjectName(QStringLiteral("Verification_temperature"));
    humidity_ = new QLineEdit(this);
    humidity_->setObjectName(QStringLiteral("Verification_humidity"));
    // Each field is just wide enough for a text like "-00.00", plus 16 pixels of margin.
    for (QLineEdit *e : {temperature_, humidity_})
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-00.00")) + 16);
    confirmEnvironment_ = new QPushButton(this);
    confirmEnvironment_->setObjectName(QStringLiteral("Verification_confirmEnvironment"));
    language::setText(confirmEnvironment_, ui::Tr::tr("确认"));
    language::setToolTip(confirmEnvironment_, ui::Tr::tr("确认当前的温度和湿度（每班一次）"));
    environment_ = new QLabel(this);
    environment_->setObjectName(QStringLiteral("Verification_environment"));
    environment_->setWordWrap(true);
    environmentRow->addWidget(sourceLabel(ui::Tr::tr("温度(°C):"), this));
    environmentRow->addWidget(temperature_);
    environmentRow->addWidget(sourceLabel(ui::Tr::tr("湿度(%RH):"), this));
    environmentRow->addWidget(humidity_);
    environmentRow->addWidget(confirmEnvironment_);
    environmentRow->addWidget(environment_, 1);
    form->addRow(sourceLabel(ui::Tr::tr("环境:"), this), environmentRow);
    layout->addLayout(form);

    auto *promptRow = new QHBoxLayout;
    prompt_ = new QLabel(this);
    prompt_->setObjectName(QStringLiteral("Verification_prompt"));
    prompt_->setWordWrap(true);
    reference_ = new QLineEdit(this);
    reference_->setObjectName(QStringLiteral("Verification_reference"));
    language::setToolTip(reference_, ui::Tr::tr("参考表的读数"));
    accept_ = new QPushButton(this);
    language::setText(accept_, ui::Tr::tr("确定"));
    accept_->setObjectName(QStringLiteral("Verification_accept"));
    nominal_ = new QPushButton(this);
    language::setText(nominal_, ui::Tr::tr("采用标称值"));
    language::setToolTip(nominal_, ui::Tr::tr("以标称值为参考值，记录为“标称值，未测量”"));
    nominal_->setObjectName(QStringLiteral("Verification_nominal"));
    promptRow->addWidget(prompt_, 1);
    promptRow->addWidget(sourceLabel(ui::Tr::tr("参考值:"), this));
    promptRow->addWidget(reference_);
    promptRow->addWidget(accept_);
    promptRow->addWidget(nominal_);
    layout->addLayout(promptRow);

    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("Verification_table"));
    // The headers come from showHeaders, so that changeEvent can redo them after a language
    // switch.
    showHeaders();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(table_, 1);

    verdict_ = new QLabel(this);
    verdict_->setObjectName(QStringLiteral("Verification_verdict"));
    verdict_->setWordWrap(true);
    layout->addWidget(verdict_);
    uncertainty_ = new QLabel(this);
    uncertainty_->setObjectName(QStringLiteral("Verification_uncertainty"));
    uncertainty_->setWordWrap(true);
    layout->addWidget(uncertainty_);

    auto *buttons = new QHBoxLayout;
    start_ = new QPushButton(this);
    language::setText(start_, ui::Tr::tr("开始校验"));
    start_->setObjectName(QStringLiteral("Verification_start"));
    cancel_ = new QPushButton(this);
    language::setText(cancel_, ui::Tr::tr("取消"));
    cancel_->setObjectName(QStringLiteral("Verification_cancel"));
    close_ = new QPushButton(this);
    language::setText(close_, ui::Tr::tr("关闭", "closes a window"));
    close_->setObjectName(QStringLiteral("Verification_close"));
    buttons->addStretch(1);
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    // Return in the reference field confirms it, never starts a run.
    for (QPushButton *b : {start_, cancel_, close_, accept_, nominal_, register_, overrideButton_, confirmEnvironment_})
        b->setAutoDefault(false);
    // The register button opens the references dialog, which can change the register;
    // refreshReferences then rebuilds the list.
    connect(register_, &QPushButton::clicked, this, &VerificationDialog::openRegister);
    connect(overrideButton_, &QPushButton::clicked, this, &VerificationDialog::overrideOverdue);
    connect(confirmEnvironment_, &QPushButton::clicked, this, &VerificationDialog::confirmEnvironment);
    // Ticking or unticking a reference judges the references again at once. refreshReferences
    // blocks this signal while it rebuilds the list, so the rebuild is judged only once.
    connect(references_, &QListWidget::itemChanged, this, [this] { judgeReferences(); });
    for (QLineEdit *e : {temperature_, humidity_}) {
        connect(e, &QLineEdit::textEdited, this, [this] {
            // Once the operator edits a field, the typed values count as this shift's conditions.
            // start() then confirms them before the run, instead of using the values stored for
            // the bench.
            environmentTyped_ = true;
            showEnvironment();
            updateButtons();
        });
    }
    connect(start_, &QPushButton::clicked, this, &VerificationDialog::start);
    connect(cancel_, &QPushButton::clicked, this, &VerificationDialog::cancelRun);
    connect(close_, &QPushButton::clicked, this, &VerificationDialog::reject);
    connect(accept_, &QPushButton::clicked, this, &VerificationDialog::acceptReference);
    connect(nominal_, &QPushButton::clicked, this, &VerificationDialog::acceptNominal);
    // Return in the reference field accepts the reading. acceptReference ignores it when no prompt
    // is waiting.
    connect(reference_, &QLineEdit::returnPressed, this, &VerificationDialog::acceptReference);

    Verification &v = m_.verification();
    // The model passes only the point's index; addRow reads the point itself from the
    // verification's last result.
    connect(&v, &Verification::pointMeasured, this, &VerificationDialog::addRow);
    connect(&v, &Verification::momentChanged, this, &VerificationDialog::showMoment);
    model::OperationRunner &runner = m_.runner();
    // Start depends on whether the runner is busy, so the button is judged again both when an
    // operation begins and when the runner turns idle.
    connect(&runner, &model::OperationRunner::operationStarted, this, &VerificationDialog::updateButtons);
    connect(&runner, &model::OperationRunner::becameIdle, this, &VerificationDialog::updateButtons);
    // A click that met a meter reading's tick starts once the tick is over.
    connect(&runner, &model::OperationRunner::becameIdle, this, [this] {
        // startPending_ is set only by start(), when a meter reading's tick held the runner. It is
        // cleared before start() runs again, so the same click cannot start twice.
        if (startPending_) {
            startPending_ = false;
            start();
        }
    });

    // The points field shows the stored points, joined in the same list form that parsePointList
    // reads back in start().
    const model::VerificationSettings settings = loadSettings();
    points_->setText(model::verify::numberListText(settings.points));
    // Today's tolerances keep their line; other kinds and rules say theirs.
    const bool plain = settings.valueToleranceKind == model::verify::Tolerance::Kind::PercentOfSpan
                       && settings.currentToleranceKind == model::verify::Tolerance::Kind::PercentOfSpan
                       && settings.decisionRule == model::verify::DecisionRule::Simple
                       && settings.procedure == model::verify::Procedure::Up;
    // Only today's kinds, both percent of span, with the simple rule and an upward procedure, get
    // the short line with two decimals; any other combination is described by judgementText.
    if (plain)
        language::setText(tolerance_, ui::Tr::tr("示值 ±%1 %（校准范围），电流 ±%2 %（16 mA）")
                                          .arg(settings.valueTolerance, 0, 'f', 2)
                                          .arg(settings.currentTolerance, 0, 'f', 2));
    else
        language::setText(tolerance_, judgementText(settings));
    {
        // The fields show the last confirmed values. The block ends the QSettings object right
        // after they are read.
        const std::unique_ptr<QSettings> s = this->settings();
        temperature_->setText(s->value(QLatin1String(records::setting::EnvironmentTemperature)).toString());
        humidity_->setText(s->value(QLatin1String(records::setting::EnvironmentHumidity)).toString());
    }
    // The order matters here: showEnvironment sets environmentValid_ and refreshReferences sets
    // resolution_, and updateButtons reads both to decide whether Start is enabled.
    showEnvironment();
    refreshReferences();
    showMoment();
    updateButtons();
    // The dialog's starting size in pixels; the table takes the space that is left.
    resize(820, 560);
}

VerificationDialog::~VerificationDialog() = default;

// Builds the twelve header texts in Column order. Each translated title goes through
// language::display, so calling this again after a switch shows the new language.
void VerificationDialog::showHeaders()
{
    // "U 示值": the expanded uncertainty (k = 2) of what the column names;
    // the TUR column shows the value's and the current's, in that order.
    auto expanded = [](const core::trtext::Translated &what) {
        return what.with([](const QString &text) { return QStringLiteral("U ") + text; });
    };
    QStringList headers;
    for (const QString &h :
         {ui::Tr::tr("校验点(%)"), ui::Tr::tr("标称值"), ui::Tr::tr("参考值"), ui::Tr::tr("示值"),
          ui::Tr::tr("示值误差(%)"), ui::Tr::tr("期望电流(mA)"), ui::Tr::tr("电流(mA)"), ui::Tr::tr("电流误差(%)"),
          ui::Tr::tr("结果"), expanded(ui::Tr::tr("示值")), expanded(ui::Tr::tr("电流(mA)"))})
        headers << language::display(h);
    // "TUR" is not translated and comes last, which matches kTurColumn.
    headers << QStringLiteral("TUR");
    table_->setHorizontalHeaderLabels(headers);
}

// Runs on every change event, but only a language change is handled here. The table_ check keeps
// this from running before the constructor has built the table.
void VerificationDialog::changeEvent(QEvent *event)
{
    // The labels and buttons are kept by language::setText; the table's
    // headers and verdict cells are redone here.
    if (event->type() == QEvent::LanguageChange && table_) {
        showHeaders();
        for (int row = 0; row < table_->rowCount(); ++row) {
            // A row whose result cell has no item is skipped.
            QTableWidgetItem *item = table_->item(row, kResultColumn);
            if (!item)
                continue;
            // addRow keeps the untranslated decision in kSourceRole, so the cell can be shown
            // again in any language.
            item->setText(language::display(item->data(kSourceRole).toString()));
            // The role after kSourceRole holds the point's failure text. When it is empty, the
            // tooltip is cleared rather than translated.
            const QString failure = item->data(kSourceRole + 1).toString();
            item->setToolTip(failure.isEmpty() ? QString() : language::display(failure));
        }
        // The references' lines are made with their marks in the language of the moment.
        if (!running_)
            refreshReferences();
    }
    QDialog::changeEvent(event);
}

// An empty settingsFile_ means the application's default settings; otherwise the named file is
// read as an INI file.
model::VerificationSettings VerificationDialog::loadSettings() const
{
    if (settingsFile_.isEmpty())
        return model::VerificationSettings::fromSettings(QSettings());
    return model::VerificationSettings::fromSettings(QSettings(settingsFile_, QSettings::IniFormat));
}

// Each call opens a new settings object on the same store. It is returned on the heap so callers
// can keep it for a whole step and sync it.
std::unique_ptr<QSettings> VerificationDialog::settings() const
{
    return settingsFile_.isEmpty() ? std::make_unique<QSettings>()
                                   : std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
}

void VerificationDialog::storePoints(const QList<double> &points)
{
    model::VerificationSettings settings = loadSettings();
    // Unchanged points write nothing and put nothing on the audit trail.
    if (settings.points == points)
        return;
    settings.points = points;
    std::unique_ptr<QSettings> s = settingsFile_.isEmpty()
                                       ? std::make_unique<QSettings>()
                                       : std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
    // The settings' own texts before and after (storing the points stores
    // the tolerances too, which may not have been there yet).
    const auto texts = [&s] {
        QStringList out;
        for (const char *key : {records::setting::VerificationPoints, records::setting::ValueTolerance,
                                records::setting::CurrentTolerance}) {
            const QVariant v = s->value(QLatin1String(key));
            out << (v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString());
        }
        return out;
    };
    // Read before and after store(), because storing the points also writes both tolerances, which
    // may not have existed yet.
    const QStringList before = texts();
    settings.store(*s);
    const QStringList after = texts();
    // configurationChanged is an optional callback; installVerificationOffer sets it to write to
    // the audit trail. When it is unset, the change is stored but reported nowhere.
    if (configurationChanged) {
        // One entry per key, in the same order the texts lambda reads them: the key's name, its
        // text before and its text after.
        configurationChanged({{QString::fromLatin1(records::setting::VerificationPoints), before[0], after[0], false},
                              {QString::fromLatin1(records::setting::ValueTolerance), before[1], after[1], false},
                              {QString::fromLatin1(records::setting::CurrentTolerance), before[2], after[2], false}});
    }
}

void VerificationDialog::showMoment()
{
    // During a run the title stays the one start() set for that run, even if the model's moment
    // changes meanwhile.
    if (running_)
        return;
    const Verification &v = m_.verification();
    // The moment the model says is due now, such as found or left; it decides the title.
    const Verification::As as = v.moment();
    language::setText(title_, Verification::title(as));
    language::setWindowTitle(this, Verification::title(as));
    // Another verification is due (as left after a write all): the run
    // before is not shown as if it were this one's.
    if (shownAs_ && *shownAs_ != as)
        clearResults();
}

// Empties the table, the verdict and the uncertainty notes, and forgets which moment they belonged
// to.
void VerificationDialog::clearResults()
{
    table_->setRowCount(0);
    language::setText(verdict_, QString());
    language::setText(uncertainty_, QString());
    verdict_->setStyleSheet(QString());
    // With shownAs_ empty, showMoment finds nothing stale to clear until start() sets it again.
    shownAs_.reset();
}

// Sets the state of every control from running_, the runner, resolution_, environmentValid_,
// overrideOffered_ and promptLoop_. Every path that changes one of these calls it again.
void VerificationDialog::updateButtons()
{
    // inOperation is used here rather than busy, so the brief tick of a meter reading does not
    // flicker the Start button.
    const bool busy = m_.runner().inOperation();
    // A reference that may not be used keeps the run from starting, the
    // reason beside the references; so does a condition that is no number.
    start_->setEnabled(!running_ && !busy && resolution_.ready() && environmentValid_);
    points_->setEnabled(!running_);
    references_->setEnabled(!running_);
    // The register can be opened only when the window's records have a store, which matches the
    // check in openRegister.
    register_->setEnabled(!running_ && records_ && records_->store());
    // The override button is shown at all only while judgeReferences offers an override.
    overrideButton_->setVisible(overrideOffered_);
    overrideButton_->setEnabled(!running_ && overrideOffered_);
    for (QWidget *w : {static_cast<QWidget *>(temperature_), static_cast<QWidget *>(humidity_),
                       static_cast<QWidget *>(confirmEnvironment_)})
        w->setEnabled(!running_);
    cancel_->setEnabled(running_);
    // promptLoop_ is set only while askReference waits, so the reference field and its two buttons
    // work only while a point waits for its reading.
    const bool prompting = promptLoop_ != nullptr;
    reference_->setEnabled(prompting);
    accept_->setEnabled(prompting);
    nominal_->setEnabled(prompting);
}

// Checks the points, the runner, the references, the conditions and the ammeter in that order;
// each failure leaves a message and returns before anything is measured. Only then does it store
// the points, build the plan, record the override and the environment, and run.
void VerificationDialog::start()
{
    // A second entry while a run is going on does nothing; the runner's idle handler can call
    // start() as well as the button.
    if (running_)
        return;
    QString problem;
    // For example, "0,25,50,75,100" gives five points. A text that does not parse puts its problem
    // on the verdict line.
    const std::optional<QList<double>> points = model::verify::parsePointList(points_->text(), &problem);
    if (!points) {
        language::setText(verdict_, ui::Tr::tr("校验点无效：%1。").arg(problem));
        return;
    }
    model::OperationRunner &runner = m_.runner();
    // When busy only because of a tick, the click is remembered and the idle handler starts the
    // run. When an operation is running, the click is dropped.
    if (runner.busy()) {
        // A meter reading's tick ends in a moment; an operation the operator
        // started keeps this button disabled.
        startPending_ = runner.inTick() && !runner.inOperation();
        return;
    }
    // The references as the register holds them now (the day may have
    // changed, or the register), and the conditions, before anything is
    // measured.
    judgeReferences();
    // judgeReferences has just redone resolution_ from the register as it is today; a refusal has
    // already put its reason beside the references.
    if (!resolution_.ready())
        return;
    std::optional<double> temperature;
    std::optional<double> humidity;
    // An environment field that does not parse stops the run; typedEnvironment has already shown
    // why.
    if (!typedEnvironment(&temperature, &humidity))
        return;
    const std::unique_ptr<QSettings> bench = settings();
    QString ammeterProblem;
    // The ammeter's accuracy must be readable from the bench settings even when a current
    // reference is chosen, because the plan is built with it either way.
    const std::optional<model::verify::Accuracy> ammeterAccuracy = records::ammeterAccuracy(*bench, &ammeterProblem);
    if (!ammeterAccuracy) {
        language::setText(verdict_, ammeterProblem);
        return;
    }
    // The points are stored and audited before the run, so they stay even if the run does not
    // complete.
    storePoints(*points);

    // Loaded again after storePoints, then given the parsed points, so the plan uses exactly what
    // was typed.
    model::VerificationSettings settings = loadSettings();
    settings.points = *points;
    Verification::Plan plan = Verification::planFrom(settings);
    // The tool's own ammeter measures the loop current, unless a
    // registered current reference was chosen; an administrator's override
    // is on the audit trail before the run, and holds for this run only.
    if (records_ && records_->store()) {
        QString overrideProblem;
        // With a store, planReferences also records an administrator's override before the run. If
        // that recording fails, the run does not start.
        const auto references = records::planReferences(resolution_.references, m_.connection().toolVersion(),
                                                        *ammeterAccuracy, *records_->store(), &overrideProblem);
        if (!references) {
            language::setText(verdict_,
                              ui::Tr::tr("越过校准有效期的记录未能保存，校验未开始：%1").arg(overrideProblem));
            return;
        }
        plan.references = *references;
    } else {
        // Nothing is recorded: no register, and no override to record.
        plan.references = records::withToolAmmeter(
            resolution_.references, records::toolAmmeter(m_.connection().toolVersion(), *ammeterAccuracy));
    }
    // The override was used in this plan, so it is dropped here. It holds for one run only, and
    // judgeReferences after the run no longer sees it.
    if (override_) {
        override_.reset();
        overrideFor_.clear();
    }
    // The ticked serials are saved as one comma-separated text. refreshReferences reads them back
    // to tick the same references the next time the dialog opens.
    bench->setValue(QLatin1String(records::setting::VerificationReferences), chosenReferences().join(QLatin1Char(',')));
    bench->sync();
    // Typed for this run: the bench's conditions for the shift too.
    if (environmentTyped_) {
        // confirmEnvironment stores the typed values as this shift's and clears environmentTyped_.
        // The run then records the same typed values through runEnvironment.
        confirmEnvironment();
        plan.environment = records::runEnvironment(temperature, humidity, *this->settings(), QDate::currentDate());
    } else {
        // Nothing was typed, so the run takes whatever the bench confirmed for today, which may be
        // nothing.
        plan.environment = records::benchEnvironment(*this->settings(), QDate::currentDate());
    }
    Verification &v = m_.verification();
    language::setText(title_, Verification::title(v.moment()));
    language::setWindowTitle(this, Verification::title(v.moment()));
    // The previous results are cleared before shownAs_ is set to this run's moment, so showMoment
    // keeps these rows until the moment changes.
    clearResults();
    shownAs_ = v.moment();
    // When the simulator applies the references, there is nothing to ask, and the prompt line says
    // so instead.
    language::setText(prompt_, v.appliesReferences() ? ui::Tr::tr("参考值由模拟器施加。") : QString());
    // running_ is set before updateButtons, so every input is disabled before the first point is
    // asked for.
    running_ = true;
    updateButtons();

    Verification::ReferencePrompt prompt;
    // The prompt stays empty when the simulator applies the references; otherwise each point comes
    // to askReference.
    if (!v.appliesReferences())
        prompt = [this](const Verification::Prompt &p) { return askReference(p); };
    // The lambda captures plan and prompt by reference. Both are locals of start(), so they must
    // not outlive this call; the code reads the result straight after run returns.
    runner.run([&v, &plan, &prompt] { v.run(plan, prompt); });

    // The run is over, whether it completed, failed or was cancelled; the verdict, the references
    // and the buttons are shown again.
    running_ = false;
    language::setText(prompt_, QString());
    showVerdict();
    // The override was for that run.
    judgeReferences();
    updateButtons();
}

// ---- References and conditions ----------------------------------------------------

void VerificationDialog::setRecords(WindowRecords *records)
{
    // A new records object can add or remove the register, so the list is rebuilt from it.
    records_ = records;
    refreshReferences();
}

QString VerificationDialog::referencesDatabase() const
{
    // With the window's store, the register lives in the store's local database.
    if (records_ && records_->store())
        return records_->store()->localPath();
    // The bench's database as its settings describe it.
    const QString path = records::StoreConfig::fromSettings(*settings()).localPath;
    // An empty path in the bench settings falls back to the default local path.
    return path.isEmpty() ? records::StoreConfig::defaultLocalPath() : path;
}

// Returns the serials in list order, read from each ticked item's UserRole data. judgeReferences
// compares this order with overrideFor_.
QStringList VerificationDialog::chosenReferences() const
{
    QStringList serials;
    for (int i = 0; i < references_->count(); ++i) {
        const QListWidgetItem *item = references_->item(i);
        if (item->checkState() == Qt::Checked)
            serials << item->data(Qt::UserRole).toString();
    }
    return serials;
}

void VerificationDialog::refreshReferences()
{
    // What is ticked now, or else what was chosen last time.
    QStringList chosen;
    // A filled list keeps what the operator has ticked. An empty one, on first opening, takes the
    // serials saved at the last start.
    if (references_->count() > 0) {
        chosen = chosenReferences();
    } else {
        const QVariant v = settings()->value(QLatin1String(records::setting::VerificationReferences));
        // The saved value may be a string list or one comma-separated text. Empty parts are
        // dropped and each serial is trimmed, so "A1, B2," gives "A1" and "B2".
        chosen = v.typeId() == QMetaType::QStringList ? v.toStringList()
                                                      : v.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString &serial : chosen)
            serial = serial.trimmed();
    }
    // The blocker keeps itemChanged quiet while items are added, so judgeReferences runs once, at
    // the end.
    const QSignalBlocker blocker(references_);
    references_->clear();
    // Without the window's records the register is read only for a
    // reference chosen before.
    const QString database = records_ || !chosen.isEmpty() ? referencesDatabase() : QString();
    // A register that cannot be read gives an empty list and a problem text.
    QString problem;
    QList<records::RegisteredReference> entries;
    if (!database.isEmpty()) {
        records::References reg(database);
        entries = reg.list(true, &problem).value_or(QList<records::RegisteredReference>());
    }
    const QDate today = QDate::currentDate();
    // Each line shows the serial, model, accuracy and unit, then the due date if it has one. A
    // retired reference is marked retired rather than overdue, even when it is also past its date.
    for (const records::RegisteredReference &e : entries) {
        const model::verify::ReferenceStandard &r = e.standard;
        const bool ticked = chosen.contains(r.serial);
        // A retired reference is offered no more; one still ticked from
        // before shows, so that its refusal is seen.
        if (e.retired && !ticked)
            continue;
        QString text = QStringLiteral("%1  %2  ±(%3) %4").arg(r.serial, r.model, r.accuracy.text(), r.unit);
        if (r.due.isValid())
            text += QStringLiteral("  ") + ui::Tr::tr("有效期至 %1").arg(r.due.toString(Qt::ISODate));
        if (e.retired)
            text += QStringLiteral("  ") + ui::Tr::tr("已停用");
        else if (r.overdue(today))
            text += QStringLiteral("  ") + ui::Tr::tr("已过期");
        // The serial is kept apart from the shown text, so the marks and the language of the line
        // do not affect which reference is chosen.
        auto *item = new QListWidgetItem(records::printable(text), references_);
        item->setData(Qt::UserRole, r.serial);
        // Items can be ticked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        // A retired or overdue reference is drawn in red, whether ticked or not.
        if (e.retired || r.overdue(today))
            item->setForeground(QColor(0xC0, 0, 0));
    }
    // A serial chosen before that the register does not hold (any more)
    // stays in sight, refused.
    for (const QString &serial : chosen) {
        // Linear search of the rebuilt list for each previously chosen serial; the lists hold a
        // few entries.
        bool listed = false;
        for (int i = 0; i < references_->count() && !listed; ++i)
            listed = references_->item(i)->data(Qt::UserRole).toString() == serial;
        // With no database nothing was read, so nothing is marked as unregistered.
        if (listed || database.isEmpty())
            continue;
        auto *item = new QListWidgetItem(records::printable(serial) + QStringLiteral("  ") + ui::Tr::tr("未登记"),
                                         references_);
        item->setData(Qt::UserRole, serial);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setForeground(QColor(0xC0, 0, 0));
    }
    if (!problem.isEmpty())
        language::setText(referenceProblem_, ui::Tr::tr("参考标准登记无法读取：%1").arg(problem));
    // An open register dialog is kept in step with the connected tool's version.
    if (registerDialog_)
        registerDialog_->setToolVersion(m_.connection().toolVersion());
    judgeReferences();
}

void VerificationDialog::judgeReferences()
{
    const QStringList serials = chosenReferences();
    // An override holds only for the exact list it was given, in the same order. Any change of the
    // ticks drops it.
    if (override_ && overrideFor_ != serials) {
        override_.reset();
        overrideFor_.clear();
    }
    // Both are reset, so an empty choice leaves a default resolution and no offer.
    overrideOffered_ = false;
    resolution_ = records::ReferenceResolution();
    if (!serials.isEmpty()) {
        records::References reg(referencesDatabase());
        const QDate today = QDate::currentDate();
        // When the references are refused without an override, the register is asked again with a
        // placeholder override. The override button is offered only when that answer would be
        // ready, meaning the dates were the only reason for the refusal.
        resolution_ = reg.resolveForVerification(serials, today, override_);
        // Refused only for being past the due date: an administrator may
        // let them be used.
        if (resolution_.outcome == records::ReferenceResolution::Outcome::Refused && !override_)
            overrideOffered_ = reg.resolveForVerification(
                                      serials, today,
                                      records::OverdueOverride{QStringLiteral("?"), QStringLiteral("?")})
                                   .ready();
    }

    // The current: the tool's ammeter, or a chosen current reference.
    const std::unique_ptr<QSettings> bench = settings();
    // The ammeter's accuracy is read again, because the bench settings may have changed.
    QString problem;
    const auto accuracy = records::ammeterAccuracy(*bench, &problem);
    // Any chosen reference of the current kind replaces the tool's ammeter, and the line above the
    // references says which one measures the current.
    const bool currentChosen = std::any_of(
        resolution_.references.cbegin(), resolution_.references.cend(),
        [](const model::verify::ReferenceStandard &r) { return r.kind == model::verify::ReferenceKind::Current; });
    if (currentChosen)
        language::setText(ammeter_, ui::Tr::tr("电流由所选的参考标准测量。"));
    else if (accuracy)
        language::setText(ammeter_, ui::Tr::tr("电流由调试器电流表测量，准确度 ±(%1) mA。").arg(accuracy->text()));
    else
        language::setText(ammeter_, problem);

    // One line and its colour: the refusal in red, an override in the override colour, or a plain
    // note when nothing is chosen.
    QString said;
    QString colour;
    if (!resolution_.ready()) {
        said = resolution_.problem;
        if (overrideOffered_)
            said += QLatin1Char('\n') + ui::Tr::tr("校验未开始；管理员可以说明原因后越期使用。");
        colour = QStringLiteral("#C00000");
    } else if (override_) {
        said = ui::Tr::tr("管理员 %1 允许本次校验越期使用（%2）。").arg(override_->by, override_->reason);
        colour = QStringLiteral("#A06000");
    } else if (serials.isEmpty() && records_ && records_->store()) {
        said = ui::Tr::tr("未选参考标准：输入参考的不确定度未知。");
    }
    language::setText(referenceProblem_, said);
    referenceProblem_->setStyleSheet(colour.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(colour));
    updateButtons();
}

// Returns the register dialog, or nullptr without a store. The history window uses the same entry
// point.
ReferencesDialog *VerificationDialog::openRegister()
{
    if (!records_ || !records_->store())
        return nullptr;
    // Created once and kept as a child, so its state survives being closed and opened again.
    if (!registerDialog_) {
        registerDialog_ = new ReferencesDialog(referencesDatabase(), this, settingsFile_);
        WindowRecords *records = records_;
        // Changes to the register need an administrator's confirmation, and they go to the audit
        // trail in the window's store.
        registerDialog_->whoChanges = [records] { return records->confirmAdministrator(); };
        registerDialog_->audit = [records] { return records->store(); };
        // A change in the register rebuilds the list here, so a newly registered or retired
        // reference shows at once.
        connect(registerDialog_, &ReferencesDialog::registerChanged, this, &VerificationDialog::refreshReferences);
    }
    registerDialog_->setToolVersion(m_.connection().toolVersion());
    registerDialog_->refresh();
    registerDialog_->show();
    registerDialog_->raise();
    registerDialog_->activateWindow();
    return registerDialog_;
}

// Only acts while an override is offered, outside a run and with the window's records.
void VerificationDialog::overrideOverdue()
{
    if (!overrideOffered_ || running_ || !records_)
        return;
    // A bench with no users cannot have an administrator, so the reason is added under the refusal
    // and nothing more happens.
    if (!records_->hasUsers()) {
        language::setText(referenceProblem_,
                          resolution_.problem + QLatin1Char('\n')
                              + ui::Tr::tr("只有管理员可以越过校准有效期使用参考标准；此工作台还没有用户。"));
        return;
    }
    const QStringList serials = chosenReferences();
    std::optional<QString> reason;
    // When askOverrideReason is set, it is used instead of the input dialog.
    if (askOverrideReason) {
        reason = askOverrideReason();
    } else {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, language::display(ui::Tr::tr("越期使用参考标准")),
            language::display(ui::Tr::tr("为何在校准有效期之后仍使用这些参考标准：")), QLineEdit::Normal, QString(),
            &ok);
        if (ok)
            reason = text;
    }
    // A cancelled dialog or a blank reason ends here, before the administrator is asked.
    if (!reason || reason->trimmed().isEmpty())
        return;
    // The administrator is confirmed after the reason is given; a refusal at this step leaves no
    // override.
    const std::optional<QString> by = records_->confirmAdministrator();
    if (!by)
        return;
    override_ = records::OverdueOverride{*by, reason->trimmed()};
    // Binds the override to the serials ticked now; judgeReferences then finds the references
    // ready.
    overrideFor_ = serials;
    judgeReferences();
}

// Parses both fields. An empty field gives nullopt and is no error. The first field that fails
// sets environmentValid_ to false, shows its problem in red and stops, leaving the other output
// unparsed.
bool VerificationDialog::typedEnvironment(std::optional<double> *temperature, std::optional<double> *humidity)
{
    QString problem;
    for (auto [edit, which, out] : {std::tuple(temperature_, records::Condition::Temperature, temperature),
                                    std::tuple(humidity_, records::Condition::Humidity, humidity)}) {
        const QString text = edit->text().trimmed();
        // Reset first, so a skipped or empty field reads as missing rather than as an earlier
        // value.
        out->reset();
        if (text.isEmpty())
            continue;
        *out = records::parseCondition(which, text, &problem);
        if (!*out) {
            environmentValid_ = false;
            language::setText(environment_, problem);
            environment_->setStyleSheet(QStringLiteral("color: #C00000;"));
            return false;
        }
    }
    environmentValid_ = true;
    return true;
}

// Stores the typed conditions as the bench's for today, along with the time of confirming. It
// returns false and stores nothing when either field does not parse.
bool VerificationDialog::confirmEnvironment()
{
    std::optional<double> temperature;
    std::optional<double> humidity;
    if (!typedEnvironment(&temperature, &humidity)) {
        updateButtons();
        return false;
    }
    const std::unique_ptr<QSettings> bench = settings();
    // A value is stored with 15 significant digits, so 21.5 is written as "21.5". An empty field
    // removes its key, so an earlier value is not kept.
    auto store = [&bench](const char *key, const std::optional<double> &value) {
        if (value)
            bench->setValue(QLatin1String(key), QString::number(*value, 'g', 15));
        else
            bench->remove(QLatin1String(key));
    };
    store(records::setting::EnvironmentTemperature, temperature);
    store(records::setting::EnvironmentHumidity, humidity);
    // The time is written in ISO form with the local offset. showEnvironment reads it back and
    // shows it in local time.
    bench->setValue(QLatin1String(records::setting::EnvironmentConfirmedAt),
                    QDateTime::currentDateTime()
                        .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                        .toString(Qt::ISODate));
    bench->sync();
    // The values are now stored, so the line says "confirmed" rather than "will be recorded at
    // start".
    environmentTyped_ = false;
    showEnvironment();
    updateButtons();
    return true;
}

void VerificationDialog::showEnvironment()
{
    std::optional<double> temperature;
    std::optional<double> humidity;
    // A field that does not parse has already put its problem on the line.
    if (!typedEnvironment(&temperature, &humidity))
        return;
    environment_->setStyleSheet(QString());
    // Typed values are not stored until start() or the confirm button.
    if (environmentTyped_) {
        language::setText(environment_, ui::Tr::tr("开始校验时记录为本班的环境条件。"));
        return;
    }
    const std::unique_ptr<QSettings> bench = settings();
    // An empty result means nothing was confirmed for today's date.
    const model::verify::Environment today = records::benchEnvironment(*bench, QDate::currentDate());
    if (!today.empty()) {
        // The time of confirming is shown as HH:mm in local time. When the stored text is not a
        // valid time, that part is left blank.
        const QDateTime at = QDateTime::fromString(
            bench->value(QLatin1String(records::setting::EnvironmentConfirmedAt)).toString(), Qt::ISODate);
        language::setText(environment_,
                          ui::Tr::tr("今日 %1 已确认。")
                              .arg(at.isValid() ? at.toLocalTime().toString(QStringLiteral("HH:mm")) : QString()));
        return;
    }
    // Not confirmed today: the operator types them, or confirms those of before.
    language::setText(environment_, ui::Tr::tr("今日尚未确认，请输入或确认（不填则证书注明未记录）。"));
    environment_->setStyleSheet(QStringLiteral("color: #A06000;"));
}

// Called from inside the verification's run for each point that needs a reading. It runs a nested
// event loop, so the dialog stays usable until an answer or a cancel quits it.
std::optional<Verification::Reference> VerificationDialog::askReference(const Verification::Prompt &p)
{
    // The unit, when there is one, gets its leading space here, so an empty unit leaves no stray
    // space.
    const QString unit = p.unit.isEmpty() ? QString() : QLatin1Char(' ') + p.unit;
    // Kept for acceptNominal, which answers with this value.
    nominalValue_ = p.nominal;
    // Upward and back down, the arrow says which way the point is approached.
    const QString way = !p.direction                                  ? QString()
                        : p.direction == model::verify::Direction::Up ? QStringLiteral("↑ ")
                                                                      : QStringLiteral("↓ ");
    // The point counts from one: index 0 of 5 reads "第1/5点". The last argument names temperature
    // or pressure, from the prompt's flag.
    language::setText(prompt_, ui::Tr::tr("第%1/%2点（%3%）：请施加%4 %5%6，输入参考表的读数。")
                                   .arg(p.index + 1)
                                   .arg(p.count)
                                   .arg(percentText(p.percent), p.temperature ? ui::Tr::tr("温度") : ui::Tr::tr("压力"),
                                        numberText(p.nominal), unit)
                                   .with([way](const QString &text) { return way + text; }));
    reference_->clear();
    reference_->setPlaceholderText(numberText(p.nominal));
    // Cleared first, so a cancel that quits the loop returns nullopt.
    answer_.reset();

    QEventLoop loop;
    // While promptLoop_ points at this local loop, the accept, nominal and cancel paths can quit
    // it. It is cleared before the function returns.
    promptLoop_ = &loop;
    updateButtons();
    // Focus is taken only when the dialog is shown; a run started with the dialog hidden does not
    // pop it up here.
    if (isVisible()) {
        raise();
        activateWindow();
        reference_->setFocus();
    }
    {
        // CursorOff is held only while the loop waits.
        const CursorOff cursorOff;
        loop.exec();
    }
    promptLoop_ = nullptr;
    updateButtons();
    // A reading, the nominal value, or nullopt after a cancel.
    return answer_;
}

void VerificationDialog::acceptReference()
{
    // Return in the field or a click outside a prompt does nothing.
    if (!promptLoop_)
        return;
    const QString text = reference_->text().trimmed();
    if (text.isEmpty()) {
        // Enter in an empty field is no reading.
        language::setText(verdict_, ui::Tr::tr("请输入参考表的读数，或点击“采用标称值”（记录为未测量）。"));
        reference_->setFocus();
        return;
    }
    // The text must parse and be finite; otherwise the field is selected for retyping and the loop
    // goes on waiting.
    const std::optional<double> value = core::numtext::parseNumber(text);
    if (!value || !std::isfinite(*value)) {
        language::setText(verdict_, ui::Tr::tr("参考值“%1”不是有效的数值，请重新输入。").arg(text));
        reference_->selectAll();
        return;
    }
    // A typed reading is recorded as measured; this is what separates it from the nominal answer.
    answer_ = Verification::Reference(*value, Verification::Source::Measured);
    language::setText(verdict_, QString());
    promptLoop_->quit();
}

void VerificationDialog::acceptNominal()
{
    if (!promptLoop_)
        return;
    // The nominal value is answered but marked as nominal, so the result and the certificate say
    // it was not measured.
    answer_ = Verification::Reference(nominalValue_, Verification::Source::Nominal);
    language::setText(verdict_, QString());
    promptLoop_->quit();
}

// Tells the model to cancel. If a point is waiting, its loop is quit with no answer, so
// askReference returns nullopt.
void VerificationDialog::cancelRun()
{
    if (!running_)
        return;
    m_.verification().cancel();
    if (promptLoop_) {
        answer_.reset();
        promptLoop_->quit();
    }
}

// Closing by Escape or the close button passes through here too, so a run never goes on with its
// dialog closed.
void VerificationDialog::reject()
{
    // Closing the dialog ends the verification it runs.
    cancelRun();
    QDialog::reject();
}

void VerificationDialog::addRow(int index)
{
    const QList<Verification::PointResult> &points = m_.verification().lastResult().points;
    // An index outside the last result's points adds no row.
    if (index < 0 || index >= points.size())
        return;
    const Verification::PointResult &p = points.at(index);
    const int row = table_->rowCount();
    table_->insertRow(row);
    // A nominal reference is tagged "(标称)" in the language of the moment. The tag does not follow
    // a later language switch.
    const QString reference = p.source == Verification::Source::Nominal
                                  ? numberText(p.reference) + QLatin1Char(' ') + language::display(ui::Tr::tr("(标称)"))
                                  : numberText(p.reference);
    // One text per column, in Column order; the array's size is kColumns.
    const QString texts[kColumns] = {
        pointText(p.percent, p.direction),
        numberText(p.nominal),
        reference,
        numberText(p.measuredValue),
        numberText(p.valueError),
        numberText(p.expectedCurrent),
        numberText(p.measuredCurrent),
        numberText(p.currentError),
        decisionText(p.decision),
        uncertaintyText(p.uncertainty.value.expanded())
            + (p.uncertainty.value.inputKnown ? QString() : QStringLiteral(" †")),
        uncertaintyText(p.uncertainty.current.expanded()),
        turText(p.uncertainty.value.tur) + QStringLiteral(" / ") + turText(p.uncertainty.current.tur),
    };
    for (int c = 0; c < kColumns; ++c)
        table_->setItem(row, c, new QTableWidgetItem(texts[c]));
    QTableWidgetItem *result = table_->item(row, kResultColumn);
    // The untranslated decision and the failure text are kept on the cell for changeEvent.
    result->setData(kSourceRole, texts[kResultColumn]);
    result->setData(kSourceRole + 1, p.failure);
    result->setText(language::display(texts[kResultColumn]));
    // A point that passed only conditionally gets the conditional colour; any other point gets the
    // pass or the fail colour from p.passed.
    result->setBackground(p.decision == model::verify::Decision::ConditionalPass && p.passed ? kConditionalColour
                          : p.passed                                                         ? kPassColour
                                                                                             : kFailColour);
    if (!p.failure.isEmpty())
        result->setToolTip(language::display(p.failure));
    // Keeps the newest row in sight while the run goes on.
    table_->scrollToItem(result);
}

// Writes the verdict line and the uncertainty notes from the last result. Their parts are joined
// as translatable texts, so each is made again after a language switch.
void VerificationDialog::showVerdict()
{
    const Verification::Result &r = m_.verification().lastResult();
    // The verdict and the lines below it, each made again after a switch.
    QStringList lines;
    QString colour;
    // Only a completed run gives a verdict on the board, and only that verdict gets a colour.
    if (r.completed) {
        lines << ui::Tr::tr("%1结论：%2")
                     .arg(Verification::title(r.as), r.passed ? ui::Tr::tr("合格") : ui::Tr::tr("不合格"));
        colour = r.passed ? QStringLiteral("#007000") : QStringLiteral("#C00000");
    } else if (r.cancelled) {
        lines << ui::Tr::tr("校验已取消，未完成。");
    } else {
        // Not a verdict on the board: it could not be measured to the end.
        lines << ui::Tr::tr("校验未完成：%1").arg(r.failure);
    }
    // These lines begin with their own newline and are joined with an empty separator, so the
    // verdict line comes first without a gap.
    if (r.nominalReferences())
        lines << ui::Tr::tr("\n参考值为标称值，未测量。");
    // Each point that could not be measured gets its own line, naming its percent and why.
    for (const Verification::PointResult &p : r.points) {
        if (!p.failure.isEmpty())
            lines << ui::Tr::tr("\n%1%：%2").arg(percentText(p.percent), p.failure);
    }
    language::setText(verdict_, core::trtext::Translated::join(lines, QString()));
    verdict_->setStyleSheet(colour.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(colour));

    // What the uncertainties say beside the verdict.
    QStringList notes;
    bool inputUnknown = false;
    // A single point whose input uncertainty is unknown is enough to add the note about "†".
    for (const Verification::PointResult &p : r.points)
        inputUnknown = inputUnknown || !p.uncertainty.value.inputKnown;
    if (inputUnknown)
        notes << ui::Tr::tr("† 未计入参考标准的不确定度（未指定参考标准，或参考值未测量）。");
    // The TUR note is added only when the result flags a point below 4:1.
    if (r.turWarning())
        notes << ui::Tr::tr("注意：有校验点的 TUR 低于 4:1。");
    // One note per hysteresis entry, each with its value and current in percent and three
    // decimals.
    for (const Verification::Hysteresis &h : r.hysteresis())
        notes << ui::Tr::tr("回差 %1%：示值 %2 %，电流 %3 %。")
                     .arg(percentText(h.percent), numberText(h.value), numberText(h.current));
    language::setText(uncertainty_, core::trtext::Translated::join(notes, QStringLiteral("\n")));
}

// ---- The offer in the window -------------------------------------------------------

void installVerificationOffer(frmTest &window)
{
    // The dialog is parented to the window, so it lives as long as the window, and opening it
    // again reuses the same object.
    model::BoardModel &m = window.model();
    auto *dialog = new VerificationDialog(m, &window);
    // setRecords also fills the reference list from the register.
    dialog->setRecords(&window.records());
    // The register is reached from the history window too.
    if (auto *history = window.findChild<HistoryLauncher *>(); history && window.records().store())
        history->openReferences = [dialog] { dialog->openRegister(); };
    // A change of the test points goes into the audit trail.
    dialog->configurationChanged = [&window](const QList<records::SettingChange> &changes) {
        // Each change of the points or tolerances goes into the window's audit trail through
        // recordConfiguration.
        window.records().recordConfiguration(changes);
    };
    auto *button = new QPushButton(window.statusBar());
    button->setObjectName(QStringLiteral("Command_verify"));
    button->setFlat(true);
    // The button sits at index 1 among the status bar's permanent widgets.
    window.statusBar()->insertPermanentWidget(1, button);

    // Each click rebuilds the reference list before showing the dialog, because the register and
    // the date may have changed since it was last open.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog] {
        // The register and the day may have changed since it was last open.
        dialog->refreshReferences();
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });
    // Sets the button from the model's moment. While a verification is due, it shows that moment's
    // title, bold, red and not flat; otherwise it shows a plain, flat "校验".
    auto offer = [button, &m] {
        const model::Verification &v = m.verification();
        const bool due = v.due();
        language::setText(button, due ? Verification::title(v.moment()) : ui::Tr::tr("校验"));
        language::setToolTip(button, due ? ui::Tr::tr("建议现在进行%1。").arg(Verification::title(v.moment()))
                                         : ui::Tr::tr("校验板卡的示值与输出电流"));
        // Prominent while one is due, never in the way: it only offers.
        button->setFlat(!due);
        QFont font = button->font();
        font.setBold(due);
        button->setFont(font);
        button->setStyleSheet(due ? QStringLiteral("color: #C00000;") : QString());
    };
    // Runs again on every change of moment, and once now for the starting state.
    QObject::connect(&m.verification(), &Verification::momentChanged, button, offer);
    offer();
}

// Lets the simulator apply each point's reference itself. The first hook sets the simulator to the
// reference, as temperature or pressure. The second says whether the exchange's link is a
// simulated link over this same simulator.
void installSimulatorReference(model::BoardModel &m, sim::Kr21Simulator &simulator)
{
    m.verification().setReferenceHook(
        [&simulator](double reference, bool temperature) { sim::applyReference(simulator, reference, temperature); },
        [&m, &simulator] {
            // A link of another kind, or a simulated link over another simulator, answers false.
            auto *link = qobject_cast<sim::SimulatedLink *>(m.exchange().link());
            return link && &link->simulator() == &simulator;
        });
}

} // namespace ui
