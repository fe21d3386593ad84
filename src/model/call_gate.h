// The door the library calls of the C interface pass to work in an
// environment. It counts the calls inside; the environment's destruction
// closes it, which succeeds only while no call is inside, and a closed gate
// refuses every later call for good. The count and the closed mark are one
// atomic word, so that "the environment lives" and "count me in" are one
// step against a destruction on another thread: a call either is counted
// before the close, which then fails, or sees the mark and stays out.
#pragma once

#include <atomic>

namespace ruvel::model {

class CallGate {
public:
    // Counts a call in; false, counting nothing, once the gate is closed.
    bool enter() noexcept {
        unsigned state = state_.load(std::memory_order_acquire);
        do {
            if ((state & kClosed) != 0) return false;
        } while (!state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel, std::memory_order_acquire));
        return true;
    }

    // Counts a call out that enter() counted in.
    void leave() noexcept { state_.fetch_sub(1, std::memory_order_release); }

    // Closes the gate when no call is inside; false, changing nothing, while
    // one is. Once it returned true every enter() fails.
    bool close() noexcept {
        unsigned idle = 0;
        return state_.compare_exchange_strong(idle, kClosed, std::memory_order_acq_rel, std::memory_order_acquire);
    }

    bool closed() const noexcept { return (state_.load(std::memory_order_acquire) & kClosed) != 0; }

private:
    static constexpr unsigned kClosed = 1u << 31;
    std::atomic<unsigned> state_{0};
};

}  // namespace ruvel::model
