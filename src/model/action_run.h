// Where the statements of an action fall in its run, the instants from its
// start to its end, and which durations that leaves the action.
//
// Every statement of an action happens within its run. A time start + c or
// end - c (c >= 0) needs a duration of c at least: for a shorter one the
// statement falls after the end or before the start. A time start - c or
// end + c (c > 0) falls outside every run. Two writes of one fluent
// reference at one instant are a double effect, which no run may hold:
// writes at the same time always meet, writes at start + a and end - b meet
// when the duration is a + b. The planners leave an action no duration that
// breaks these rules, and the validator refuses a step that does.
//
// A contains window holds an instant when its upper end lies after its
// lower end, or on it when it keeps its lower end: `(start, start]`, and
// `[start + 1, end - 1]` at a duration below 2, hold none and are never met,
// so no run may hold them.
//
// Times are read as anchored_time reads them (model/time_folding.h): start
// + c, start - c, end + c, end - c, a number c (as start + c), and chains
// of them; a time in another form is no constraint here. Simulated
// effects count as statements at their time but not as writes. Given the
// problem whose objects its quantifiers range over, a statement under
// `forall` counts as each statement it stands for, and is named as written;
// without it, only its own time counts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"
#include "model/bound.h"

namespace ruvel {
class Environment;
}

namespace ruvel::model {

class ActionImpl;
class ExpressionFactory;
class ExpressionSimplifier;
class ProblemInstanceImpl;

// The durations at which a contains window of an action holds an instant:
// every one or none, when its ends share an anchor; from `bound` on, for a
// window from start + a to end - b (a + b, excluded when the window leaves
// its lower end out); up to `bound`, for one from end - b to start + a.
struct WindowNeed {
    enum Kind { Every, None, AtLeast, AtMost } kind;
    Bound<rational> bound;

    // Whether the window holds an instant at `duration`; a closed bound
    // within `slack` counts as met.
    bool holds_at(const rational& duration, const rational& slack = rational(0)) const;
};

// What `window`, the interval of a contains condition of an action, needs of
// the duration; none when a bound is no time anchored_time reads.
std::optional<WindowNeed> window_need(ExpressionFactory& ef, ExpressionSimplifier& simplify, Node* window);

class ActionRun {
public:
    // Reads the times of the action's statements. `arguments`, the values of
    // the action's parameters (of a step or a ground tuple) or empty for
    // none, go into the targets of its writes, so that f(x) and f(y) meet
    // when x and y are one value. `problem`, when given, lists the values
    // of the action's quantifiers.
    ActionRun(Environment& env, const ActionImpl& action, const std::vector<Node*>& arguments = {},
              const ProblemInstanceImpl* problem = nullptr);
    ~ActionRun();
    ActionRun(const ActionRun&) = delete;
    ActionRun& operator=(const ActionRun&) = delete;

    // The least duration that keeps every statement within the run and
    // every contains window holding an instant (0 when every statement lies
    // at the start or the end).
    const rational& least_duration() const { return least_; }
    // Whether the least duration itself is no duration of the action: a
    // window that leaves its lower end out holds no instant there.
    bool least_excluded() const { return least_strict_; }
    // The greatest duration at which every contains window holds an instant
    // (a window from end - b to start + a), strict when it is excluded; none
    // when the windows set no such bound.
    const std::optional<Bound<rational>>& longest_duration() const { return most_; }
    // Whether some statement falls outside every run, a contains window
    // holds no instant whatever the duration, or two writes meet whatever
    // the duration.
    bool never_runs() const;

    // Why a run of `duration` breaks the rules, naming the statements:
    // "[(end - 3)] (p := true) falls before its start", "[(start + 5)] q
    // falls after its end", "the window of [(start + 1), (end - 1)] contains
    // p holds no instant", "[end] (n := 1) and [end] (n := 2) happen at the
    // same time", "at duration 2, [(start + 1)] (n := 1) and [(end - 1)] (n
    // := 2) happen at the same time" (for writes that meet at that duration
    // only, named in the order of the action's statements). Empty when it
    // does not. A time within `slack` of the run counts as within it.
    std::string obstacle(const rational& duration, const rational& slack = rational(0)) const;
    // The first statement that a run of `duration` leaves outside, with
    // where, as obstacle() names it; empty when there is none.
    std::string outside_run(const rational& duration, const rational& slack = rational(0)) const;
    // Why a run whose duration the environment picks, anywhere from
    // `shortest` to `longest` (no upper bound when empty), breaks the rules
    // at some duration though not at all of them: a statement the shortest
    // run leaves outside ("at duration 1, [(end - 3)] (p := true) falls
    // before its start", "at duration 1, [(start + 2)] (p := true) falls
    // after its end"; `outside` is then set), or two writes that meet at a
    // duration of the interval ("at duration 2, ... happen at the same
    // time"). Empty when none does. A contains window that holds an instant
    // at some of those durations only is left to the uncertainty compiler,
    // which refuses it ("its runs share no instant of ...").
    std::string uncertain_obstacle(const rational& shortest, const std::optional<rational>& longest,
                                   bool& outside) const;
    // Why every duration that `lower` and `upper` allow breaks the rules (an
    // upper value of -1 is no upper bound, as update_duration_bound reads
    // it). Empty when one does not, and when the bounds allow no duration.
    std::string obstacle_throughout(const Bound<rational>& lower, const Bound<rational>& upper) const;

private:
    // A time of a statement (null for a simulated effect): start + offset or
    // end - offset.
    struct Time {
        Node* statement;
        bool from_start;
        rational offset;
    };
    // A write at start + offset or end - offset, the first of its reference
    // there.
    struct Write {
        rational offset;
        Node* statement;
        bool operator<(const Write& other) const { return offset < other.offset; }
    };
    // The writes of one reference, each list sorted by offset.
    struct Writes {
        std::vector<Write> at_start, at_end;
    };
    // Two writes of one reference at one instant: always, or at `duration`
    // only.
    struct Meeting {
        Node* first;
        Node* second;
        bool always;
        rational duration;
    };
    std::string outside(const Time& time, const rational& duration, const rational& slack) const;
    // The first contains window that holds no instant at `duration`, named;
    // empty when there is none.
    std::string empty_window(const rational& duration, const rational& slack) const;
    // A meeting of writes at start + a and end - b with low <= a + b <= high
    // (no upper bound when `high` is empty).
    std::optional<Meeting> meeting(const rational& low, const std::optional<rational>& high) const;
    static std::string meet(const Meeting& m);

    std::vector<Time> times_;
    // Writes of one reference at the same time, which always meet.
    std::vector<Meeting> always_meet_;
    // The written references in the order first written, and their writes.
    std::vector<Writes> writes_;
    // The contains windows whose ends can be read.
    struct Window {
        Node* statement;
        WindowNeed need;
    };
    std::vector<Window> windows_;
    rational least_{0};
    bool least_strict_ = false;
    std::optional<Bound<rational>> most_;
};

// Why the action never runs, read from its duration constraints on numbers
// and its statements: "no duration meets its duration constraints" when
// the constraints allow none (`duration := 1; duration := 2;`, `duration :=
// -2;`), which is asked first; else every duration the constraints allow,
// or for an uncertain duration (`duration :in [l, u]`, a lower bound read
// from the state counting as 0) every duration it may take, breaks the rules
// above; or two writes meet at the shortest uncertain duration, which a step
// may take whatever the plan says. Empty when it may run, or when its
// constraints or times cannot be read. `arguments` and `problem` as for
// ActionRun. An uncertain duration also never runs when two
// writes meet at one of its durations; one whose shortest value puts a
// statement outside the run, though a longer one does not, raises
// InternalError "Action a cannot run for every duration it may take: at
// duration 1, [(end - 3)] (p := true) falls before its start" (or "...
// [(start + 2)] (p := true) falls after its end").
std::string never_runs_reason(Environment& env, const ActionImpl& action, const std::vector<Node*>& arguments = {},
                              const ProblemInstanceImpl* problem = nullptr);

}  // namespace ruvel::model
