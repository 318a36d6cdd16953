#pragma once

#include <QObject>

#include <functional>

namespace model {

// One handler at a time, of two kinds:
// - an operation the operator started (read all, a DAC calibration, a meter
//   write …), and
// - a periodic reading (one tick of a meter reader or of the live values).
// Handlers never nest: a second one asked for while one runs is refused.
// The window watches the signals: while an operation runs it disables the
// controls that start operations and shows the wait cursor; while a tick
// runs it holds the operator's input and delivers it right after.
class OperationRunner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool busy() const { return operations_ + ticks_ > 0; }
    bool inOperation() const { return operations_ > 0; }
    bool inTick() const { return ticks_ > 0; }
    // Operations started by hand may nest inside one (begin()/end()).
    int operationDepth() const { return operations_; }

    // Runs fn as one operation; false (and nothing run) while busy.
    bool run(const std::function<void()> &fn);
    // Runs fn as one periodic reading; refused like run() while busy.
    bool runTick(const std::function<void()> &fn);

    // An operation by hand, for code that is already inside a handler.
    void begin() { enter(false); }
    void end() { leave(false); }

signals:
    // Emitted as every handler starts and ends, nested ones too (the depth
    // counts it already, or still); becameIdle follows the last end.
    void operationStarted();
    void operationEnded();
    void tickStarted();
    void tickEnded();
    // The last handler ended.
    void becameIdle();

private:
    void enter(bool tick);
    void leave(bool tick);

    int operations_ = 0;
    int ticks_ = 0;
};

// RAII form of begin()/end().
class OperationScope {
public:
    explicit OperationScope(OperationRunner &runner) : runner_(runner) { runner_.begin(); }
    ~OperationScope() { runner_.end(); }
    OperationScope(const OperationScope &) = delete;
    OperationScope &operator=(const OperationScope &) = delete;

private:
    OperationRunner &runner_;
};

} // namespace model
