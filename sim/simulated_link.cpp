#include "sim/simulated_link.h"

#include "sim/kr21_simulator.h"

namespace sim {

SimulatedLink::SimulatedLink(Kr21Simulator &simulator, QObject *parent) : core::SerialLink(parent), sim_(simulator)
{
    pacer_.setTiming(LinePacer::Timing::Off);
    pacer_.setPullChunks(true);
    connect(&pacer_, &LinePacer::requestArrived, this, &SimulatedLink::onRequestArrived);
    connect(&pacer_, &LinePacer::chunkReady, this, &SimulatedLink::onChunk);
    connect(&pacer_, &LinePacer::outputDrained, this, &core::SerialLink::outputDrained);
    connect(&sim_.faults(), &FaultSwitches::changed, this, &SimulatedLink::onFaultChanged);
}

bool SimulatedLink::open()
{
    if (open_)
        return true;
    if (sim_.faults().isOn(Fault::PortGone)) {
        openError_ = OpenError::NotFound;
        return false;
    }
    openError_ = OpenError::None;
    open_ = true;
    return true;
}

void SimulatedLink::close()
{
    open_ = false;
    rx_.clear();
    pacer_.clear();
}

void SimulatedLink::setLineTiming(bool on)
{
    pacer_.clear();
    pacer_.setTiming(on ? LinePacer::Timing::Wire : LinePacer::Timing::Off);
}

bool SimulatedLink::write(const QByteArray &bytes)
{
    if (!open_)
        return false;
    // Without line timing, chunks held back for the consumer's take would
    // have arrived, and been drained, long before this request; a slow
    // reply still on its way arrives all the same.
    if (!lineTiming())
        pacer_.dropHeldBack();
    pacer_.send(bytes);
    // Without line timing the tool has the request already, and a request
    // that unplugged the adapter was never sent.
    return open_;
}

void SimulatedLink::onRequestArrived(const QByteArray &bytes)
{
    const QList<ReplyPlan> plans = sim_.receive(bytes);
    if (!open_)
        return; // unplugged by the request
    for (const ReplyPlan &plan : plans)
        pacer_.submit(plan);
}

QByteArray SimulatedLink::takeAll()
{
    QByteArray out;
    out.swap(rx_);
    pacer_.chunkTaken();
    return out;
}

void SimulatedLink::injectReceived(const QByteArray &bytes)
{
    if (!open_ || bytes.isEmpty())
        return;
    rx_ += bytes;
    emit dataArrived();
}

void SimulatedLink::onChunk(const QByteArray &chunk)
{
    if (!open_)
        return;
    rx_ += chunk;
    emit dataArrived();
}

void SimulatedLink::onFaultChanged(Fault fault, bool on)
{
    if (fault != Fault::PortGone || !on || !open_)
        return;
    close();
    emit portLost();
}

} // namespace sim
