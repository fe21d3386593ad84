// An interruption check for tests: counts its calls and asks to stop from
// call `stop_at` on (0: never).
#pragma once

namespace ruvel::testing {

struct CountingCheck {
    int calls = 0;
    int stop_at = 0;
    static int answer(void* data) {
        auto* check = static_cast<CountingCheck*>(data);
        ++check->calls;
        return check->stop_at != 0 && check->calls >= check->stop_at ? 1 : 0;
    }
};

}  // namespace ruvel::testing
