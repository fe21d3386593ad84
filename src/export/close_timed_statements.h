// The problem's own timed statements that plans, read to 5 decimals, cannot
// tell apart: refused alike by the planners and by the plan validator.
#pragma once

#include <functional>

#include "core/node.h"

namespace ruvel {

namespace model {
class ProblemInstanceImpl;
}  // namespace model

// Raises InvalidParameterError naming two timed statements of `problem`
// after 0 at different times that plans, read to 5 decimals, put at one
// instant, where the earlier writes what the later reads or writes ("The
// problem's timed statements [1/2] (h := true) and [500001/1000000] (not h)
// touch h at times that plans, read to 5 decimals, cannot tell apart: both
// fall at 1/2"): read exactly, such a problem is another problem than the
// one its plans are checked against. So are two after 0 at one time that
// write one state variable ("The problem's timed statements [1] (h := true)
// and [1] (h := false) both write h at time 1: no plan can pass that
// instant"), a double effect every plan meets, an increase or a decrease
// (`[1] n :+= 1`) among them; a write whose target's arguments read fluents
// (`z(sel)`) names its state variable only in a plan's state, where the plan
// is checked. A statement touches what model::statement_touches reads; a
// reference is read through the values of the constants it names (h(c) with
// c := l1 is h(l1)) and of the fluents nothing writes after the start
// (h(pos) with pos never written and given l2 is h(l2)); one whose
// arguments read other fluents or parameters (h(sel)) may be any reference
// of its fluent, and the message says that it may name the one touched. `as_written` gives a statement or a fluent reference of `problem`
// as the caller writes it, for the message. Statements before 0 are left
// alone: no step happens there, and they are read at their exact times.
void refuse_timed_statements_read_at_one_instant(const model::ProblemInstanceImpl& problem,
                                                 const std::function<Node*(Node*)>& as_written);

}  // namespace ruvel
