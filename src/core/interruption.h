// How a host stops a long call of the library: it gives the thread that makes
// the call a check, which the long loops ask from time to time on that thread
// (each state a planner expands or the simulator's recording run pops, each
// horizon of the SMT planner and, during a solver check, every few
// milliseconds) and after each call of a host callback. When the check asks
// to stop, the loop raises CallInterrupted, which ends the call as any
// failure does: what the call built is released on the way out.
//
// The Python module gives its calls a check that runs the interpreter's
// signal handlers, so that Ctrl-C ends a planning call with
// KeyboardInterrupt; the library itself knows nothing of signals.
#pragma once

namespace ruvel {

// Nonzero asks the running call to stop.
using InterruptionCheck = int (*)(void* user_data);

// Sets the check of the calling thread; null removes it.
void set_interruption_check(InterruptionCheck check, void* user_data);

// Whether the calling thread has a check.
bool has_interruption_check();

// Asks the calling thread's check, if any; true when it asks to stop.
bool interruption_requested();

// Raises CallInterrupted when the calling thread's check asks to stop.
void stop_if_interrupted();

}  // namespace ruvel
