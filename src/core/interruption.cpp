#include "core/interruption.h"

#include "core/errors.h"

namespace ruvel {

namespace {

struct ThreadCheck {
    InterruptionCheck check = nullptr;
    void* user_data = nullptr;
};

thread_local ThreadCheck thread_check;

}  // namespace

void set_interruption_check(InterruptionCheck check, void* user_data) { thread_check = {check, user_data}; }

bool has_interruption_check() { return thread_check.check != nullptr; }

bool interruption_requested() {
    const ThreadCheck current = thread_check;
    return current.check != nullptr && current.check(current.user_data) != 0;
}

void stop_if_interrupted() {
    if (interruption_requested()) throw CallInterrupted("The call was interrupted");
}

}  // namespace ruvel
