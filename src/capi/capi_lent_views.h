// The views the library lends to a host callback (the state, the fluent index
// and the expression vectors) are valid only while the callback runs. The
// host receives them by value and may keep a copy, which the library cannot
// empty; so the views on loan are recorded for the duration of the callback,
// and every function that reads a view refuses one that is not on loan
// instead of reading what the library has freed since. A kept view whose
// address happens to be that of a view now on loan reads the latter.
// Each view is lent with the environment whose nodes it holds, in which the
// expression handles read from it are made.
#pragma once

#include <initializer_list>

namespace ruvel {
class Environment;
}

namespace ruvel::capi {

// Lends the views for the lifetime of the object (callbacks nest, so loans
// end in the reverse order of their start). `env` is the environment whose
// nodes the views hold.
class ViewLoan {
public:
    ViewLoan(const Environment& env, std::initializer_list<const void*> views);
    ~ViewLoan();
    ViewLoan(const ViewLoan&) = delete;
    ViewLoan& operator=(const ViewLoan&) = delete;

private:
    unsigned long mark_;
};

// A null view raises the deref error; a view that is not on loan raises
// InvalidParameterError "A view lent to a callback was used after the
// callback returned". Returns the environment it was lent with.
const Environment& check_on_loan(const void* view);

}  // namespace ruvel::capi
