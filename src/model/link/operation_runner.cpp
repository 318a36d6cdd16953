/*
 * Runs one handler at a time: run and runTick refuse while busy, otherwise raise the operation or
 * tick depth for fn's call, lowered by a destructor even if fn throws; becameIdle follows the end
 * that brings both depths to zero.
 */
#include "model/link/operation_runner.h"

namespace model {

bool OperationRunner::run(const std::function<void()> &fn)
{
    if (busy())
        return false;
    OperationScope scope(*this);
    fn();
    return true;
}

bool OperationRunner::runTick(const std::function<void()> &fn)
{
    if (busy())
        return false;
    enter(true);
    struct Leave {
        OperationRunner &runner;
        ~Leave() { runner.leave(true); }
    } leave{*this};
    fn();
    return true;
}

void OperationRunner::enter(bool tick)
{
    if (tick) {
        ++ticks_;
        emit tickStarted();
    } else {
        ++operations_;
        emit operationStarted();
    }
}

void OperationRunner::leave(bool tick)
{
    int &depth = tick ? ticks_ : operations_;
    // An end() without a matching begin() is ignored, so depths never go negative.
    if (depth <= 0)
        return;
    --depth;
    if (tick)
        emit tickEnded();
    else
        emit operationEnded();
    if (!busy())
        emit becameIdle();
}

} // namespace model
