// How a host stops a long call of the library: it gives the thread that makes
// the call a check, which the long loops ask from time to time on that thread
// (each state a planner expands or the simulator's recording run pops, and
// within an expansion every few hundred actions and after each heuristic
// value; each horizon of the SMT planner and, during a solver check, every
// few milliseconds; every few hundred items of the phases before a search:
// grounding, compiling, building tables and heuristics; every few thousand
// tuples while a novelty table moves into a bigger one) and after each call
// of a host callback. When the check asks to stop, the loop raises
// CallInterrupted, which ends the call as any failure does: what the call
// built is released on the way out.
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

// Whether the calling thread has a check that a call would ask: false while
// the check itself runs.
bool has_interruption_check();

// Asks the calling thread's check, if any; true when it asks to stop. A call
// the check makes into the library is not asked again (false).
bool interruption_requested();

// Raises CallInterrupted when the calling thread's check asks to stop.
void stop_if_interrupted();

// Asks the check at every `period`-th call: for the loops of a long phase
// (grounding, compiling, building a planner's tables) over items too small
// to ask at each.
class InterruptionPoll {
public:
    explicit InterruptionPoll(unsigned period = 256) : period_(period) {}
    void operator()() {
        if (++count_ < period_) return;
        count_ = 0;
        stop_if_interrupted();
    }

private:
    unsigned period_;
    unsigned count_ = 0;
};

}  // namespace ruvel
