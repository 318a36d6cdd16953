#pragma once

#include "model/production/reference_source.h"

#include <QFrame>
#include <QList>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

// The window's operator as the line's reference source: asked to set the
// reference once for every station that waits for it, the operator types
// what the reference instrument shows ("已设定"), takes the nominal value
// (recorded as not measured), or cancels. It only holds the question; the
// panel below shows it, and nothing here waits: the window's event loop
// runs on while the question is open.
class OperatorReferenceSource : public model::production::ReferenceSource {
    Q_OBJECT
public:
    using ReferenceSource::ReferenceSource;

    void set(const model::production::ReferenceSetting &setting, Done done) override;
    void cancel() override;
    QString kind() const override { return QStringLiteral("operator"); }
    QString describe() const override;

    bool asking() const { return bool(done_); }
    const model::production::ReferenceSetting &setting() const { return setting_; }

    // The answers; each ends the question (nothing when none is open).
    void answer(double shown);
    void answerNominal();
    void refuse(const QString &why);

signals:
    void asked(const model::production::ReferenceSetting &setting);
    void answered();

private:
    void finish(const model::production::ReferenceOutcome &outcome);

    model::production::ReferenceSetting setting_;
    Done done_;
};

// The shared reference as the operator sees it: "请将参考设定为 50 kPa（站 A1,
// A2）", and, while the operator's source asks, a field for what the
// instrument shows with "已设定", "采用标称值" and "取消". A source that sets
// the reference itself (the simulator, a programmable one) shows here what
// it is setting, without the field. Hidden while no station waits.
class ReferencePanel : public QFrame {
    Q_OBJECT
public:
    explicit ReferencePanel(OperatorReferenceSource &source, QWidget *parent = nullptr);

    // The line asks for a reference for these stations (their names); the
    // source that sets it is the operator's when byOperator.
    void ask(const model::production::ReferenceSetting &setting, const QStringList &stations, bool byOperator);
    // Some of them no longer wait (stopped): the prompt names the others;
    // what the operator typed stays.
    void setStations(const QStringList &stations);
    // No station waits any more.
    void clear();

    QLabel *prompt() const { return prompt_; }
    QLineEdit *field() const { return field_; }
    QPushButton *acceptButton() const { return accept_; }
    QPushButton *nominalButton() const { return nominal_; }
    QPushButton *cancelButton() const { return cancel_; }
    QLabel *problem() const { return problem_; }

    // The clicks: "已设定" refuses an empty field or one that is no number,
    // with a word, and keeps asking.
    void accept();

    static QString valueText(const model::production::ReferenceSetting &setting);

private:
    void showPrompt(const QStringList &stations);

    OperatorReferenceSource &source_;
    model::production::ReferenceSetting setting_;
    bool byOperator_ = false;
    QLabel *prompt_ = nullptr;
    QLineEdit *field_ = nullptr;
    QLabel *unit_ = nullptr;
    QPushButton *accept_ = nullptr;
    QPushButton *nominal_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QLabel *problem_ = nullptr;
};

} // namespace ui
