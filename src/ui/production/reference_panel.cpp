/*
 * OperatorReferenceSource holds at most one open reference question as its Done callback: set
 * stores it and emits asked, and every way out (answer, answerNominal, refuse, cancel, or a newer
 * set) goes through finish, which takes the callback out before calling it, so a question ends
 * only once. ReferencePanel is that question's face: ask shows the prompt and, only when the
 * operator sets the reference, the field and buttons, whose clicks and Enter call back into the
 * source. setStations rewrites the prompt as waiting stations drop out, and clear hides
 * everything. Nothing here blocks; answers arrive through the window's event loop.
 */
#include "ui/production/reference_panel.h"

#include "text/number_text.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

using model::production::ReferenceOutcome;
using model::production::ReferenceSetting;

void OperatorReferenceSource::set(const ReferenceSetting &setting, Done done)
{
    // The line asks one reference at a time; one asked anew replaces the
    // old question, which ends unanswered.
    if (done_)
        finish({false, 0, model::Verification::Source::Nominal, ui::Tr::tr("参考设定已取消。")});
    // The new question is stored only after the old one is finished, so the cancellation reaches
    // the old callback and the new one stays open.
    setting_ = setting;
    done_ = std::move(done);
    emit asked(setting_);
}

void OperatorReferenceSource::cancel()
{
    // Going through refuse means a cancel with no open question does nothing.
    refuse(ui::Tr::tr("参考设定已取消。"));
}

QString OperatorReferenceSource::describe() const
{
    return ui::Tr::tr("操作员");
}

void OperatorReferenceSource::answer(double shown)
{
    // A typed value is recorded as Measured; the nominal answer below reuses the setting's own
    // value marked Nominal, so records tell the two apart.
    finish({true, shown, model::Verification::Source::Measured, {}});
}

void OperatorReferenceSource::answerNominal()
{
    finish({true, setting_.value, model::Verification::Source::Nominal, {}});
}

void OperatorReferenceSource::refuse(const QString &why)
{
    finish({false, 0, model::Verification::Source::Nominal, why});
}

void OperatorReferenceSource::finish(const ReferenceOutcome &outcome)
{
    // The callback is taken out before it runs, so asking() is already false when answered is
    // emitted and when done runs; a callback that asks again opens a fresh question instead of
    // being answered twice.
    Done done = std::exchange(done_, nullptr);
    if (!done)
        return;
    emit answered();
    done(outcome);
}

ReferencePanel::ReferencePanel(OperatorReferenceSource &source, QWidget *parent) : QFrame(parent), source_(source)
{
    setObjectName(QStringLiteral("referencePanel"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setStyleSheet(QStringLiteral("#referencePanel { background: #FFF4CC; border: 2px solid #E69500; "
                                 "border-radius: 6px; }"));

    prompt_ = new QLabel(this);
    prompt_->setObjectName(QStringLiteral("referencePrompt"));
    QFont big = prompt_->font();
    big.setPointSize(16);
    big.setBold(true);
    prompt_->setFont(big);
    prompt_->setWordWrap(true);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("referenceValue"));
    QFont fieldFont = field_->font();
    fieldFont.setPointSize(14);
    field_->setFont(fieldFont);
    field_->setMaximumWidth(200);
    language::setPlaceholderText(field_, ui::Tr::tr("参考仪表示值"));
    unit_ = new QLabel(this);
    accept_ = new QPushButton(this);
    accept_->setObjectName(QStringLiteral("referenceAccept"));
    language::setText(accept_, ui::Tr::tr("已设定"));
    accept_->setDefault(true);
    nominal_ = new QPushButton(this);
    nominal_->setObjectName(QStringLiteral("referenceNominal"));
    language::setText(nominal_, ui::Tr::tr("采用标称值"));
    language::setToolTip(nominal_, ui::Tr::tr("按标称值记录，记为未测量"));
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("referenceCancel"));
    language::setText(cancel_, ui::Tr::tr("取消"));
    language::setToolTip(cancel_, ui::Tr::tr("不设定此参考：等待它的各站本块板卡未完成"));
    for (QPushButton *b : {accept_, nominal_, cancel_})
        b->setMinimumHeight(32);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("referenceProblem"));
    problem_->setStyleSheet(QStringLiteral("color: #C62828;"));

    auto *row = new QHBoxLayout;
    row->addWidget(field_);
    row->addWidget(unit_);
    row->addWidget(accept_);
    row->addWidget(nominal_);
    row->addWidget(cancel_);
    row->addWidget(problem_, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(prompt_);
    layout->addLayout(row);

    // Enter in the field and the "已设定" button share accept, so both refuse the same bad input.
    connect(field_, &QLineEdit::returnPressed, this, &ReferencePanel::accept);
    connect(accept_, &QPushButton::clicked, this, &ReferencePanel::accept);
    connect(nominal_, &QPushButton::clicked, this, [this] {
        problem_->clear();
        source_.answerNominal();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        problem_->clear();
        source_.cancel();
    });
    // Starts hidden with an empty prompt; setStations relies on that empty prompt meaning no
    // question is shown.
    clear();
}

QString ReferencePanel::valueText(const ReferenceSetting &setting)
{
    // trimmed drops the trailing space when the unit is empty, leaving just the number.
    return QStringLiteral("%1 %2").arg(core::numtext::floatText(setting.value), setting.unit).trimmed();
}

void ReferencePanel::ask(const ReferenceSetting &setting, const QStringList &stations, bool byOperator)
{
    setting_ = setting;
    byOperator_ = byOperator;
    showPrompt(stations);
    if (!setting.purpose.isEmpty())
        prompt_->setToolTip(setting.purpose);
    unit_->setText(setting.unit);
    // An automatic source gets only the prompt; the field and buttons appear just for the
    // operator.
    for (QWidget *w : {static_cast<QWidget *>(field_), static_cast<QWidget *>(unit_), static_cast<QWidget *>(accept_),
                       static_cast<QWidget *>(nominal_), static_cast<QWidget *>(cancel_)})
        w->setVisible(byOperator);
    problem_->clear();
    field_->clear();
    setVisible(true);
    if (byOperator)
        field_->setFocus();
}

void ReferencePanel::showPrompt(const QStringList &stations)
{
    const QString names = stations.join(QStringLiteral(", "));
    if (byOperator_)
        language::setText(prompt_, ui::Tr::tr("请将参考设定为 %1（站 %2）").arg(valueText(setting_), names));
    else
        language::setText(prompt_, ui::Tr::tr("正在设定参考 %1（站 %2）").arg(valueText(setting_), names));
}

void ReferencePanel::setStations(const QStringList &stations)
{
    // The prompt text is checked too because isVisible is false while the window itself is hidden;
    // after clear() the prompt is empty, so a late station change does not bring back a finished
    // question.
    if (isVisible() || !prompt_->text().isEmpty())
        showPrompt(stations);
}

void ReferencePanel::clear()
{
    field_->clear();
    problem_->clear();
    prompt_->clear();
    setVisible(false);
}

void ReferencePanel::accept()
{
    // Clicks after the question has ended (answered or cancelled by the line) are ignored.
    if (!source_.asking())
        return;
    const QString text = field_->text().trimmed();
    if (text.isEmpty()) {
        language::setText(problem_, ui::Tr::tr("请输入参考仪表的示值，或点击“采用标称值”（记录为未测量）。"));
        field_->setFocus();
        return;
    }
    const std::optional<double> value = core::numtext::parseNumber(text);
    // A parse failure and a parsed infinity or NaN are both refused; the question stays open and
    // the text is selected for retyping.
    if (!value || !std::isfinite(*value)) {
        language::setText(problem_, ui::Tr::tr("参考值“%1”不是有效的数值，请重新输入。").arg(text));
        field_->selectAll();
        return;
    }
    problem_->clear();
    source_.answer(*value);
}

} // namespace ui
