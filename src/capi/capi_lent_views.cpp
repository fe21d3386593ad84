#include "capi/capi_lent_views.h"

#include <utility>
#include <vector>

#include "capi/capi_frame.h"
#include "core/errors.h"

namespace ruvel::capi {

namespace {

// The views on loan with their environments, the newest last. Callbacks run
// on the thread that called into the library.
thread_local std::vector<std::pair<const void*, const Environment*>> on_loan;

}  // namespace

ViewLoan::ViewLoan(const Environment& env, std::initializer_list<const void*> views) : mark_(on_loan.size()) {
    try {
        for (const void* view : views) on_loan.emplace_back(view, &env);
    } catch (...) {
        on_loan.resize(mark_);
        throw;
    }
}

ViewLoan::~ViewLoan() { on_loan.resize(mark_); }

const Environment& check_on_loan(const void* view) {
    if (view == nullptr) throw_deref_error();
    // Few views are on loan at a time (four per nested callback).
    for (auto it = on_loan.rbegin(); it != on_loan.rend(); ++it) {
        if (it->first == view) return *it->second;
    }
    throw InvalidParameterError("A view lent to a callback was used after the callback returned");
}

}  // namespace ruvel::capi
