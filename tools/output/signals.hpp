// The process's signals. Every signal whose default action ends the process
// (hangup, interrupt, quit, termination, the two user signals, the three
// timers and the CPU limit) removes the run's temporary files and ends it
// with 128 + the signal's number, as a shell reports it. SIGPIPE is ignored,
// so that writing to a closed pipe is an error of that output; SIGXFSZ is
// ignored, so that a write past the file size limit fails with EFBIG and is
// reported as "file too large" instead of ending the run with a core. A
// signal that the caller ignored (nohup) stays ignored.
//
// The terminating signals are blocked in every thread and taken by one
// thread of their own (sigwait), so the cleanup is ordinary code rather than
// a signal handler and is ordered against the threads that make and rename
// temporary files by their registry's lock. SIGKILL cannot be caught: it may
// leave a temporary file behind.
#pragma once

namespace wpgtool {

// Call first in main, before any other thread starts (threads inherit the
// blocked signals).
void handleTerminatingSignals();

} // namespace wpgtool
