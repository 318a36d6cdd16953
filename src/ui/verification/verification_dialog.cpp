#include "ui/verification/verification_dialog.h"

#include "model/board_model.h"
#include "model/link/connection.h"
#include "model/link/operation_runner.h"
#include "records/references.h"
#include "sim/kr21_simulator.h"
#include "sim/pressure_sensor.h"
#include "sim/simulated_link.h"
#include "text/number_text.h"
#include "tool_link/tool_exchange.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/records/window_records.h"
#include "ui/window/cursor_off.h"
#include "ui/window/frm_test.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace ui {

namespace {

using Verification = model::Verification;

const QColor kPassColour(0xC8, 0xF0, 0xC8);
const QColor kFailColour(0xF8, 0xC8, 0xC8);
const QColor kConditionalColour(0xF8, 0xF0, 0xB8);

QString numberText(double value)
{
    return core::numtext::formatPattern(value, QStringLiteral("0.000"));
}

QString numberText(const std::optional<double> &value)
{
    return value ? numberText(*value) : QStringLiteral("—");
}

QString percentText(double percent)
{
    return QString::number(percent, 'g', 15);
}

// "50", and upward and back down "50↑", "50↓".
QString pointText(double percent, const std::optional<model::verify::Direction> &direction)
{
    if (!direction)
        return percentText(percent);
    return percentText(percent)
           + (*direction == model::verify::Direction::Up ? QStringLiteral("↑") : QStringLiteral("↓"));
}

// The point's decision in words (simple acceptance only ever passes or fails).
QString decisionText(model::verify::Decision d)
{
    using model::verify::Decision;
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

QString uncertaintyText(double expanded)
{
    return QString::number(expanded, 'g', 3);
}

QString turText(const std::optional<double> &tur)
{
    return tur ? QString::number(*tur, 'f', 1) : QStringLiteral("—");
}

// What the settings' tolerances and rule say, for the dialog's line.
QString judgementText(const model::VerificationSettings &settings)
{
    using Kind = model::verify::Tolerance::Kind;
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
    QString text = ui::Tr::tr("示值 %1，电流 %2（mA 或 16 mA 的百分数）")
                       .arg(tolerance(settings.valueToleranceSpec()), tolerance(settings.currentToleranceSpec()));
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
    if (settings.procedure == model::verify::Procedure::UpDown)
        text += ui::Tr::tr("；上行后下行");
    return text;
}

QLabel *sourceLabel(const QString &source, QWidget *parent)
{
    auto *label = new QLabel(parent);
    language::setText(label, source);
    return label;
}

// Where a result cell keeps its Chinese source.
constexpr int kSourceRole = Qt::UserRole + 1;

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
    for (QPushButton *b : {start_, cancel_, close_, accept_, nominal_})
        b->setAutoDefault(false);
    connect(start_, &QPushButton::clicked, this, &VerificationDialog::start);
    connect(cancel_, &QPushButton::clicked, this, &VerificationDialog::cancelRun);
    connect(close_, &QPushButton::clicked, this, &VerificationDialog::reject);
    connect(accept_, &QPushButton::clicked, this, &VerificationDialog::acceptReference);
    connect(nominal_, &QPushButton::clicked, this, &VerificationDialog::acceptNominal);
    connect(reference_, &QLineEdit::returnPressed, this, &VerificationDialog::acceptReference);

    Verification &v = m_.verification();
    connect(&v, &Verification::pointMeasured, this, &VerificationDialog::addRow);
    connect(&v, &Verification::momentChanged, this, &VerificationDialog::showMoment);
    model::OperationRunner &runner = m_.runner();
    connect(&runner, &model::OperationRunner::operationStarted, this, &VerificationDialog::updateButtons);
    connect(&runner, &model::OperationRunner::becameIdle, this, &VerificationDialog::updateButtons);
    // A click that met a meter reading's tick starts once the tick is over.
    connect(&runner, &model::OperationRunner::becameIdle, this, [this] {
        if (startPending_) {
            startPending_ = false;
            start();
        }
    });

    const model::VerificationSettings settings = loadSettings();
    points_->setText(model::verify::numberListText(settings.points));
    // Today's tolerances keep their line; other kinds and rules say theirs.
    const bool plain = settings.valueToleranceKind == model::verify::Tolerance::Kind::PercentOfSpan
                       && settings.currentToleranceKind == model::verify::Tolerance::Kind::PercentOfSpan
                       && settings.decisionRule == model::verify::DecisionRule::Simple
                       && settings.procedure == model::verify::Procedure::Up;
    if (plain)
        language::setText(tolerance_, ui::Tr::tr("示值 ±%1 %（校准范围），电流 ±%2 %（16 mA）")
                                          .arg(settings.valueTolerance, 0, 'f', 2)
                                          .arg(settings.currentTolerance, 0, 'f', 2));
    else
        language::setText(tolerance_, judgementText(settings));
    showMoment();
    updateButtons();
    resize(760, 420);
}

VerificationDialog::~VerificationDialog() = default;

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
    headers << QStringLiteral("TUR");
    table_->setHorizontalHeaderLabels(headers);
}

void VerificationDialog::changeEvent(QEvent *event)
{
    // The labels and buttons are kept by language::setText; the table's
    // headers and verdict cells are redone here.
    if (event->type() == QEvent::LanguageChange && table_) {
        showHeaders();
        for (int row = 0; row < table_->rowCount(); ++row) {
            QTableWidgetItem *item = table_->item(row, kResultColumn);
            if (!item)
                continue;
            item->setText(language::display(item->data(kSourceRole).toString()));
            const QString failure = item->data(kSourceRole + 1).toString();
            item->setToolTip(failure.isEmpty() ? QString() : language::display(failure));
        }
    }
    QDialog::changeEvent(event);
}

model::VerificationSettings VerificationDialog::loadSettings() const
{
    if (settingsFile_.isEmpty())
        return model::VerificationSettings::fromSettings(QSettings());
    return model::VerificationSettings::fromSettings(QSettings(settingsFile_, QSettings::IniFormat));
}

void VerificationDialog::storePoints(const QList<double> &points)
{
    model::VerificationSettings settings = loadSettings();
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
    const QStringList before = texts();
    settings.store(*s);
    const QStringList after = texts();
    if (configurationChanged) {
        configurationChanged({{QString::fromLatin1(records::setting::VerificationPoints), before[0], after[0], false},
                              {QString::fromLatin1(records::setting::ValueTolerance), before[1], after[1], false},
                              {QString::fromLatin1(records::setting::CurrentTolerance), before[2], after[2], false}});
    }
}

void VerificationDialog::showMoment()
{
    if (running_)
        return;
    const Verification &v = m_.verification();
    const Verification::As as = v.moment();
    language::setText(title_, Verification::title(as));
    language::setWindowTitle(this, Verification::title(as));
    // Another verification is due (as left after a write all): the run
    // before is not shown as if it were this one's.
    if (shownAs_ && *shownAs_ != as)
        clearResults();
}

void VerificationDialog::clearResults()
{
    table_->setRowCount(0);
    language::setText(verdict_, QString());
    language::setText(uncertainty_, QString());
    verdict_->setStyleSheet(QString());
    shownAs_.reset();
}

void VerificationDialog::updateButtons()
{
    const bool busy = m_.runner().inOperation();
    start_->setEnabled(!running_ && !busy);
    points_->setEnabled(!running_);
    cancel_->setEnabled(running_);
    const bool prompting = promptLoop_ != nullptr;
    reference_->setEnabled(prompting);
    accept_->setEnabled(prompting);
    nominal_->setEnabled(prompting);
}

void VerificationDialog::start()
{
    if (running_)
        return;
    QString problem;
    const std::optional<QList<double>> points = model::verify::parsePointList(points_->text(), &problem);
    if (!points) {
        language::setText(verdict_, ui::Tr::tr("校验点无效：%1。").arg(problem));
        return;
    }
    model::OperationRunner &runner = m_.runner();
    if (runner.busy()) {
        // A meter reading's tick ends in a moment; an operation the operator
        // started keeps this button disabled.
        startPending_ = runner.inTick() && !runner.inOperation();
        return;
    }
    storePoints(*points);

    model::VerificationSettings settings = loadSettings();
    settings.points = *points;
    Verification::Plan plan = Verification::planFrom(settings);
    {
        // The references chosen last, the tool's ammeter and the bench's
        // conditions; a reference that may not be used stops it here.
        const std::unique_ptr<QSettings> bench = settingsFile_.isEmpty()
                                                     ? std::make_unique<QSettings>()
                                                     : std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
        const records::BenchVerificationSetup setup = records::benchVerificationSetup(
            *bench, m_.connection().toolVersion(), QDate::currentDate());
        if (!setup.problem.isEmpty()) {
            language::setText(verdict_, setup.problem);
            return;
        }
        plan.references = setup.references;
        plan.environment = setup.environment;
    }
    Verification &v = m_.verification();
    language::setText(title_, Verification::title(v.moment()));
    language::setWindowTitle(this, Verification::title(v.moment()));
    clearResults();
    shownAs_ = v.moment();
    language::setText(prompt_, v.appliesReferences() ? ui::Tr::tr("参考值由模拟器施加。") : QString());
    running_ = true;
    updateButtons();

    Verification::ReferencePrompt prompt;
    if (!v.appliesReferences())
        prompt = [this](const Verification::Prompt &p) { return askReference(p); };
    runner.run([&v, &plan, &prompt] { v.run(plan, prompt); });

    running_ = false;
    language::setText(prompt_, QString());
    showVerdict();
    updateButtons();
}

std::optional<Verification::Reference> VerificationDialog::askReference(const Verification::Prompt &p)
{
    const QString unit = p.unit.isEmpty() ? QString() : QLatin1Char(' ') + p.unit;
    nominalValue_ = p.nominal;
    // Upward and back down, the arrow says which way the point is approached.
    const QString way = !p.direction                                  ? QString()
                        : p.direction == model::verify::Direction::Up ? QStringLiteral("↑ ")
                                                                      : QStringLiteral("↓ ");
    language::setText(prompt_, ui::Tr::tr("第%1/%2点（%3%）：请施加%4 %5%6，输入参考表的读数。")
                                   .arg(p.index + 1)
                                   .arg(p.count)
                                   .arg(percentText(p.percent), p.temperature ? ui::Tr::tr("温度") : ui::Tr::tr("压力"),
                                        numberText(p.nominal), unit)
                                   .with([way](const QString &text) { return way + text; }));
    reference_->clear();
    reference_->setPlaceholderText(numberText(p.nominal));
    answer_.reset();

    QEventLoop loop;
    promptLoop_ = &loop;
    updateButtons();
    if (isVisible()) {
        raise();
        activateWindow();
        reference_->setFocus();
    }
    {
        const CursorOff cursorOff;
        loop.exec();
    }
    promptLoop_ = nullptr;
    updateButtons();
    return answer_;
}

void VerificationDialog::acceptReference()
{
    if (!promptLoop_)
        return;
    const QString text = reference_->text().trimmed();
    if (text.isEmpty()) {
        // Enter in an empty field is no reading.
        language::setText(verdict_, ui::Tr::tr("请输入参考表的读数，或点击“采用标称值”（记录为未测量）。"));
        reference_->setFocus();
        return;
    }
    const std::optional<double> value = core::numtext::parseNumber(text);
    if (!value || !std::isfinite(*value)) {
        language::setText(verdict_, ui::Tr::tr("参考值“%1”不是有效的数值，请重新输入。").arg(text));
        reference_->selectAll();
        return;
    }
    answer_ = Verification::Reference(*value, Verification::Source::Measured);
    language::setText(verdict_, QString());
    promptLoop_->quit();
}

void VerificationDialog::acceptNominal()
{
    if (!promptLoop_)
        return;
    answer_ = Verification::Reference(nominalValue_, Verification::Source::Nominal);
    language::setText(verdict_, QString());
    promptLoop_->quit();
}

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

void VerificationDialog::reject()
{
    // Closing the dialog ends the verification it runs.
    cancelRun();
    QDialog::reject();
}

void VerificationDialog::addRow(int index)
{
    const QList<Verification::PointResult> &points = m_.verification().lastResult().points;
    if (index < 0 || index >= points.size())
        return;
    const Verification::PointResult &p = points.at(index);
    const int row = table_->rowCount();
    table_->insertRow(row);
    const QString reference = p.source == Verification::Source::Nominal
                                  ? numberText(p.reference) + QLatin1Char(' ') + language::display(ui::Tr::tr("(标称)"))
                                  : numberText(p.reference);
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
    result->setData(kSourceRole, texts[kResultColumn]);
    result->setData(kSourceRole + 1, p.failure);
    result->setText(language::display(texts[kResultColumn]));
    result->setBackground(p.decision == model::verify::Decision::ConditionalPass && p.passed ? kConditionalColour
                          : p.passed                                                         ? kPassColour
                                                                                             : kFailColour);
    if (!p.failure.isEmpty())
        result->setToolTip(language::display(p.failure));
    table_->scrollToItem(result);
}

void VerificationDialog::showVerdict()
{
    const Verification::Result &r = m_.verification().lastResult();
    // The verdict and the lines below it, each made again after a switch.
    QStringList lines;
    QString colour;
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
    if (r.nominalReferences())
        lines << ui::Tr::tr("\n参考值为标称值，未测量。");
    for (const Verification::PointResult &p : r.points) {
        if (!p.failure.isEmpty())
            lines << ui::Tr::tr("\n%1%：%2").arg(percentText(p.percent), p.failure);
    }
    language::setText(verdict_, core::trtext::Translated::join(lines, QString()));
    verdict_->setStyleSheet(colour.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(colour));

    // What the uncertainties say beside the verdict.
    QStringList notes;
    bool inputUnknown = false;
    for (const Verification::PointResult &p : r.points)
        inputUnknown = inputUnknown || !p.uncertainty.value.inputKnown;
    if (inputUnknown)
        notes << ui::Tr::tr("† 未计入参考标准的不确定度（未指定参考标准，或参考值未测量）。");
    if (r.turWarning())
        notes << ui::Tr::tr("注意：有校验点的 TUR 低于 4:1。");
    for (const Verification::Hysteresis &h : r.hysteresis())
        notes << ui::Tr::tr("回差 %1%：示值 %2 %，电流 %3 %。")
                     .arg(percentText(h.percent), numberText(h.value), numberText(h.current));
    language::setText(uncertainty_, core::trtext::Translated::join(notes, QStringLiteral("\n")));
}

// ---- The offer in the window -------------------------------------------------------

void installVerificationOffer(frmTest &window)
{
    model::BoardModel &m = window.model();
    auto *dialog = new VerificationDialog(m, &window);
    // A change of the test points goes into the audit trail.
    dialog->configurationChanged = [&window](const QList<records::SettingChange> &changes) {
        window.records().recordConfiguration(changes);
    };
    auto *button = new QPushButton(window.statusBar());
    button->setObjectName(QStringLiteral("Command_verify"));
    button->setFlat(true);
    window.statusBar()->insertPermanentWidget(1, button);

    QObject::connect(button, &QPushButton::clicked, dialog, [dialog] {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });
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
    QObject::connect(&m.verification(), &Verification::momentChanged, button, offer);
    offer();
}

void installSimulatorReference(model::BoardModel &m, sim::Kr21Simulator &simulator)
{
    m.verification().setReferenceHook(
        [&simulator](double reference, bool temperature) { sim::applyReference(simulator, reference, temperature); },
        [&m, &simulator] {
            auto *link = qobject_cast<sim::SimulatedLink *>(m.exchange().link());
            return link && &link->simulator() == &simulator;
        });
}

} // namespace ui
