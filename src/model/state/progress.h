#pragma once

#include <QObject>

namespace model {

class Operator;

// The operation's progress bar, kept as a progress bar keeps it: a value
// outside 0..maximum is ignored, and a new maximum below the value resets
// the bar. Every change is shown through the operator.
class Progress {
public:
    explicit Progress(Operator &op) : op_(op) {}

    int value() const { return value_; }
    int maximum() const { return maximum_; }
    void setValue(int value);
    void setMaximum(int maximum);
    // Back to 0, shown only when the bar is not there already: the end of
    // every operation, whether it finished or stopped half-way.
    void reset();

private:
    void show();

    Operator &op_;
    int value_ = 0;
    int maximum_ = 100;
};

} // namespace model
