#include "core/interruption.h"

#include "core/errors.h"

namespace ruvel {

namespace {

struct ThreadCheck {
    InterruptionCheck check = nullptr;
    void* user_data = nullptr;
};

thread_local ThreadCheck thread_check;

// Set while the thread's check runs. A check may call the library (to save a
// checkpoint, say), and that call's loops would ask the check again, which
// would call the library again, without end: the calls made from inside the
// check are not asked.
thread_local bool inside_check = false;

// Marks the thread as running its check, until the check returns or throws.
class InsideCheck {
public:
    InsideCheck() { inside_check = true; }
    ~InsideCheck() { inside_check = false; }
    InsideCheck(const InsideCheck&) = delete;
    InsideCheck& operator=(const InsideCheck&) = delete;
};

}  // namespace

void set_interruption_check(InterruptionCheck check, void* user_data) { thread_check = {check, user_data}; }

bool has_interruption_check() { return thread_check.check != nullptr && !inside_check; }

bool interruption_requested() {
    const ThreadCheck current = thread_check;
    if (current.check == nullptr || inside_check) return false;
    InsideCheck asking;
    return current.check(current.user_data) != 0;
}

void stop_if_interrupted() {
    if (interruption_requested()) throw CallInterrupted("The call was interrupted");
}

}  // namespace ruvel
