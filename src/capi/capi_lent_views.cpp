#include "capi/capi_lent_views.h"

#include <vector>

#include "capi/capi_frame.h"
#include "core/errors.h"

namespace ruvel::capi {

namespace {

// The views on loan, the newest last. Callbacks run on the thread that
// called into the library.
thread_local std::vector<const void*> on_loan;

}  // namespace

ViewLoan::ViewLoan(std::initializer_list<const void*> views) : mark_(on_loan.size()) {
    try {
        on_loan.insert(on_loan.end(), views.begin(), views.end());
    } catch (...) {
        on_loan.resize(mark_);
        throw;
    }
}

ViewLoan::~ViewLoan() { on_loan.resize(mark_); }

void check_on_loan(const void* view) {
    if (view == nullptr) throw_deref_error();
    // Few views are on loan at a time (four per nested callback).
    for (auto it = on_loan.rbegin(); it != on_loan.rend(); ++it) {
        if (*it == view) return;
    }
    throw InvalidParameterError("A view lent to a callback was used after the callback returned");
}

}  // namespace ruvel::capi
