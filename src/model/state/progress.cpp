#include "model/state/progress.h"

#include "model/state/operator.h"

namespace model {

void Progress::setValue(int value)
{
    if (value < 0 || value > maximum_)
        return;
    // Shown even when unchanged: the bar is the operator's, and must show
    // the model's value after every step.
    value_ = value;
    show();
}

void Progress::setMaximum(int maximum)
{
    if (maximum == maximum_)
        return;
    maximum_ = maximum < 0 ? 0 : maximum;
    if (value_ > maximum_)
        value_ = 0;
    show();
}

void Progress::reset()
{
    if (value_ != 0)
        setValue(0);
}

void Progress::show()
{
    op_.showProgress(value_, maximum_);
}

} // namespace model
