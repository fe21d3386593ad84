// The rule of PDDL 2.1 on happenings of different steps: no two of them lie
// closer than "plan-epsilon" where one writes a fluent the other reads or
// writes, whatever operator the read stands under (`[start] p or q` reads
// q). The problem's timed effects after 0 count as happenings of one owner,
// the problem, which steps keep apart from; its conditions and goals, and
// its statements at or before 0, are no happenings. A step's own happenings
// meet as its duration puts them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"

namespace ruvel {

struct Event;

class Environment;

// The failure of the first interfering pair among `events` (validation
// events, at their validation times), or "" when none lie closer than
// `epsilon`. A step's happenings are its effects, its point conditions and
// the ends its interval and contains conditions hold (an open end reads
// nothing at its instant), and, at its start, its duration constraints; a
// simulated effect reads every fluent. An event touches what its statement
// names as written (`as_written`), before anything is folded, as
// model::statement_touches reads it for every planner too. A reference is the fluent it names
// once constants are read; one whose arguments read fluents may be any of
// its fluent. `user` gives a compiled reference as the problem's fluent it
// stands for (an uncertain step's copy), `printed` a reference as failures
// write it, `named` what an event stands for. Only events the compiler of
// uncertain durations did not make for its own bookkeeping take part
// (`own`).
std::string interfering_happenings(Environment& env, const std::vector<Event>& events,
                                   const rational& epsilon, const std::function<Node*(Node*)>& user,
                                   const std::function<std::string(Node*)>& printed,
                                   const std::function<std::string(const Event&)>& named,
                                   const std::function<bool(const Event&)>& own);

}  // namespace ruvel
