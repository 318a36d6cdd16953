#pragma once

#include <functional>

// SIGINT, SIGTERM and SIGHUP end a command-line run cleanly: the handler
// only notes the signal and writes one byte to a pipe; the event loop (which
// runs while any operation waits for the tool) reads it and calls the
// handler set here, which writes the record's "interrupted" and "ended"
// events and ends the program (exit 3). A signal that comes while the
// program waits outside the event loop (a terminal prompt) cuts that wait
// short; the run then ends with the same events (pendingStopSignal()).
namespace cli {

// Installs the signal handlers and the pipe's notifier; once, after the
// application object exists.
void installStopSignals();
// What to do when a signal came: set by the command once its record exists.
void setStopHandler(std::function<void(const char *signalName)> handler);
// "SIGINT", "SIGTERM" or "SIGHUP" once one came; nullptr before.
const char *pendingStopSignal();

} // namespace cli
