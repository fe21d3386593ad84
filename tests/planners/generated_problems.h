// A seeded generator of small ANML problems that combine what the model
// reads: user types, subtypes and types with members, actions with
// parameters, blocks of values, constants (read by conditions, durations and
// arguments), timed statements at, before, near 0 and near each other, named
// directly or through constants, integer quotients, bounded numbers,
// durations fixed, bounded and uncertain, conditions over intervals,
// contains conditions, quantified conditions, goals at times and at the end.
//
// Every problem is built around a planted plan: a chain of steps, each
// needing what the one before gives, the first what the problem's initial
// values or a timed statement give, at times the generator picks. Decorations
// are added so that the planted plan stays valid, and some problems get a
// statement that leaves them without any plan. The generator records which:
// each planted plan says whether it is meant to be valid, so that a reading
// fault every planner and `validate` share, which would turn every answer
// into "no plan", still fails. Other actions and timed statements around the
// chain give the planners other plans to find and other orders to try.
// Numbers have bounded types and plans are short, so that every planner
// answers quickly.
//
// The same seed gives the same problem on every platform: the generator
// draws from its own splitmix64 sequences, not from the standard library's
// distributions. The constructs of constructs_pending_fixes() draw from a
// sequence of their own, so that turning one on adds it to the problems of
// the seeds that use it and leaves the rest of each problem as it was.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ruvel::testing::generated {

// What a problem may be made of. The generator uses a construct only when it
// is enabled.
enum class Construct {
    UserTypes,                // a type L with instances, fluents and parameters over it
    Subtypes,                 // type M < L, its instance passed where L is asked
    MemberTypes,              // a type with its own fluent, constant and action
    IntegerFluents,           // a bounded integer counter the chain raises
    FloatFluents,             // a bounded float fluent the chain raises
    Constants,                // integer constants read by conditions and durations
    ConstantObjects,          // constant L c := l1, compared with parameters
    ConstantsWithParameters,  // constant integer w(L x), written out per object
    InitialBlocks,            // [start] { ...; ...; } blocks of values
    ForallValues,             // [start] forall(L y) { ... } values
    TimedFacts,               // timed statements after 0
    TimedFactsAtAndBefore0,   // timed statements at 0 and well before it
    TimedFactsNear0,          // timed statements within 10^-5 after 0
    CloseTimedFacts,          // two timed statements after 0 near each other on one fluent
    TimesThroughConstants,    // [k] with a constant k
    IntegerQuotients,         // 7 / 2 in values, times and durations; n / 2 on fluents
    DurationBounds,           // duration >= a; duration <= b;
    UncertainDurations,       // duration :in [a, b];
    IntervalConditions,       // [all], [start, end], (start, end], [start + a, end] conditions of actions
    ProblemConditions,        // [all] and [a, b] conditions of the problem
    GoalsAtTimes,             // conditions of the problem at a time
    ForallConditions,         // forall conditions and goals
    Disjunctions,             // or in conditions
    IntermediateEffects,      // [start + a] effects
    ContainsConditions,       // [all] contains and [start, end] contains
    OtherActions,             // actions beside the chain that help, hinder or do nothing
    Unsolvable,               // a statement that leaves the problem without plans
    IncreaseEffects,          // n :+= 1
    UntimedInitialValues,     // t0 := true; at the top level
    // Constructs whose faults are being mended elsewhere; see
    // constructs_pending_fixes().
    BlockValuesReadingBlockValues,    // [start] { p := true; q := not p; };
    ConstantsReadingConstants,        // constant integer j := k + 1;
    ConstantsGivenByForall,           // forall(L y) { w(y) := 1; };
    ConstantsThroughSubtypes,         // r2.cap := 3 for an instance of a subtype of the member's type
    TimedFactsJustBefore0,            // a timed statement in (-10^-5, 0)
    CloseTimedFactsBefore0,           // two timed statements before 0 near each other
    CloseTimedFactsThroughArguments,  // [T] h(c) := true; [T + g] h(l1) := false; with c := l1
    TimedConditionsNearTimedFacts,    // [T] z := true; [T + g] z; within 10^-5
    ContainsWindowsOfOneInstant,      // [start + 1, end - 1] contains p at duration 2 of [1, 2]
    StartValuesThroughFluentArguments,  // [start] tok(pos) := true; with fluent L pos := l1;
    TimedStatementsThroughAliases,      // [T] tok(c) := true; slot(k), rr.ready, tok(pos) alike
    StartValuesThroughConstants,        // [start] tok(c) := true; slot(k), rr.ready alike
    StartValuesBesideDeclaredValues,    // [start] tok(pos) := true; beside tok(L x) := false;
    ConstantEntriesThroughConstantObjects,  // w(c) := 2; constant set(L) s := {c, l2};
    MemberConstantsReadByName,              // v1.seats read where V has constants only
    SetGoals,                               // goal [end] l1 in held and l2 in held;
    MetricsBesideTimedStatements,           // a makespan or cost metric and timed statements
    SpoiledForallConditions,                // spoil(L x) makes bad(x) true, which forall conditions read
    ComparisonsHoldingWithEquality,         // [start] lvl >= 0.5; goal [end] lvl >= 1.0;
    GoalsAtTimesOnTheLastToken,             // [T] t2; a quarter after the chain's last token is given
    UncertainEndsBreakingConditions,        // an uncertain step's end makes calm false; listen() reads it
    DivisorsZeroForSomeArguments,           // share(integer[1, 3] q) needs 6 / (q - 2) >= 1
    // Constructs whose faults are being mended elsewhere; see
    // constructs_pending_fixes().
    DivisorsZeroOtherwise,                  // 6 / z with integer[0, 0] z, 6 / (q * 0), 6 / (q - q), 6 / zero; beside a set
    SetTestsThroughConstantObjects,         // goal [end] c in held; {c} subset held
    TimedConditionsJustAfterWrites,         // [T + 0.005] t2; after the write of t2 at T
    MetricsBeforeMakespan,                  // ::("metric", "minimize", spent); before the makespan metric
    // Constructs that try readings shared by every planner and `validate`.
    DivisorsZeroUnderFluentDividends,  // [end] dv := dv / nil; and dv / (q - q) >= 1, the dividend read from a fluent
    EffectsTimedFromTheEnd,            // [end - 0.75] mid1 := true; [start + 0.5] mid1; at duration 1
    StrictDurationBounds,              // duration > 0.5; duration <= 1.5; or duration < 2;
    UncertainBoundsFromParameters,     // watch(integer[1, 3] n) { duration :in [n, 4]; [start] n == 2; ... }
    ReadsThroughArgumentsAtOneInstant,  // accept() reads not mark(sel) where give() writes mark(l2), sel or mark(sel)
    RankedMetrics,                      // minimize or maximize a fluent actions change, alone or before the makespan
};

inline const std::vector<std::pair<Construct, const char*>>& construct_names() {
    static const std::vector<std::pair<Construct, const char*>> names = {
        {Construct::UserTypes, "user types"},
        {Construct::Subtypes, "subtypes"},
        {Construct::MemberTypes, "types with members"},
        {Construct::IntegerFluents, "integer fluents"},
        {Construct::FloatFluents, "float fluents"},
        {Construct::Constants, "constants"},
        {Construct::ConstantObjects, "constant objects"},
        {Construct::ConstantsWithParameters, "constants with parameters"},
        {Construct::InitialBlocks, "blocks of values"},
        {Construct::ForallValues, "values given by forall"},
        {Construct::TimedFacts, "timed statements"},
        {Construct::TimedFactsAtAndBefore0, "timed statements at and before 0"},
        {Construct::TimedFactsNear0, "timed statements just after 0"},
        {Construct::CloseTimedFacts, "close timed statements"},
        {Construct::TimesThroughConstants, "times through constants"},
        {Construct::IntegerQuotients, "integer quotients"},
        {Construct::DurationBounds, "duration bounds"},
        {Construct::UncertainDurations, "uncertain durations"},
        {Construct::IntervalConditions, "interval conditions"},
        {Construct::ProblemConditions, "conditions of the problem"},
        {Construct::GoalsAtTimes, "goals at times"},
        {Construct::ForallConditions, "forall conditions"},
        {Construct::Disjunctions, "disjunctions"},
        {Construct::IntermediateEffects, "intermediate effects"},
        {Construct::ContainsConditions, "contains conditions"},
        {Construct::OtherActions, "other actions"},
        {Construct::Unsolvable, "no plan"},
        {Construct::IncreaseEffects, "increase effects"},
        {Construct::UntimedInitialValues, "untimed initial values"},
        {Construct::BlockValuesReadingBlockValues, "block values reading block values"},
        {Construct::ConstantsReadingConstants, "constants reading constants"},
        {Construct::ConstantsGivenByForall, "constants given by forall"},
        {Construct::ConstantsThroughSubtypes, "constants through subtypes"},
        {Construct::TimedFactsJustBefore0, "timed statements just before 0"},
        {Construct::CloseTimedFactsBefore0, "close timed statements before 0"},
        {Construct::CloseTimedFactsThroughArguments, "close timed statements through arguments"},
        {Construct::TimedConditionsNearTimedFacts, "timed conditions near timed statements"},
        {Construct::ContainsWindowsOfOneInstant, "contains windows of one instant"},
        {Construct::StartValuesThroughFluentArguments, "start values through fluent arguments"},
        {Construct::TimedStatementsThroughAliases, "timed statements through constants and fluent arguments"},
        {Construct::StartValuesThroughConstants, "start values through constants"},
        {Construct::StartValuesBesideDeclaredValues, "start values beside declared values"},
        {Construct::ConstantEntriesThroughConstantObjects, "constant entries through constant objects"},
        {Construct::MemberConstantsReadByName, "member constants read by name"},
        {Construct::SetGoals, "goals over set elements"},
        {Construct::MetricsBesideTimedStatements, "metrics beside timed statements"},
        {Construct::SpoiledForallConditions, "forall conditions on fluents an action writes"},
        {Construct::ComparisonsHoldingWithEquality, "comparisons holding with equality"},
        {Construct::GoalsAtTimesOnTheLastToken, "goals at times on the last token"},
        {Construct::UncertainEndsBreakingConditions, "uncertain ends breaking conditions"},
        {Construct::DivisorsZeroForSomeArguments, "divisors zero for some arguments"},
        {Construct::DivisorsZeroOtherwise, "divisors zero for one value, a zero factor, a difference or a constant"},
        {Construct::SetTestsThroughConstantObjects, "set tests through constant objects"},
        {Construct::TimedConditionsJustAfterWrites, "timed conditions just after writes"},
        {Construct::MetricsBeforeMakespan, "metrics before the makespan metric"},
        {Construct::DivisorsZeroUnderFluentDividends, "divisors zero under a dividend read from a fluent"},
        {Construct::EffectsTimedFromTheEnd, "effects timed from the end"},
        {Construct::StrictDurationBounds, "strict duration bounds"},
        {Construct::UncertainBoundsFromParameters, "uncertain bounds read from parameters"},
        {Construct::ReadsThroughArgumentsAtOneInstant, "reads through fluent arguments at one instant"},
        {Construct::RankedMetrics, "minimize and maximize metrics on what actions change"},
    };
    return names;
}

inline const char* construct_name(Construct c) {
    for (const auto& [construct, name] : construct_names())
        if (construct == c) return name;
    return "?";
}

using Constructs = std::set<Construct>;

// Switches for constructs left out of the problems while faults found with
// them are mended on other branches. Turn a switch on (true) once its fix is
// merged: every planner and `validate` must then read the constructs as
// their written-out forms, and the written forms must keep their answers.
//
// A value of a block that reads another value of the block: the forward
// planner, the simple planner and iterated width answer "no plan". A
// constant that reads a constant: an internal error of an expired pointer
// from every planner and `validate`. A constant given by forall, or
// through an instance of a subtype: refused as uninitialized.
constexpr bool kBlockValuesAndConstantsMended = true;
// A timed statement in (-10^-5, 0): the planners read it before every step,
// `validate` at 0. Two timed statements before 0 that `validate` reads at
// one instant, or two that name one fluent through a constant argument: the
// planners plan instead of refusing. A timed condition within 10^-5 of a
// timed statement it reads: `validate` accepts a plan of a problem the
// planners refuse.
constexpr bool kTimedStatementsNear0Mended = true;
// A contains window that holds one instant at the longest duration: the
// forward planner answers "no plan".
constexpr bool kContainsWindowsOfOneInstantMended = true;
// A timed statement or a start value that names its fluent through a
// constant (slot(k)), a constant object (tok(c)), a constant member object
// (rr.ready) or a fluent argument (tok(pos)): the forward planner prints
// plans that start a step reading the fluent before the timed statement, or
// answers "no plan" for the start value; slot(k) is refused ("No lower bound
// exists"). A start value through a fluent argument beside the value
// declared with the fluent: the planners read the declared value, `validate`
// the other.
constexpr bool kStatementsThroughAliasesMended = true;
// A constant's entry given through a constant object (w(c) := 2), and a
// constant set holding a constant object ({c}): refused as uninitialized,
// or an internal error of an expired pointer.
constexpr bool kConstantEntriesThroughConstantObjectsMended = true;
// A member constant read through its instance's name (v1.seats) where the
// type has no fluent: refused as uninitialized.
constexpr bool kMemberConstantsReadByNameMended = true;
// A goal over two elements of a set fluent: iterated width answers "no
// plan" after width 1.
constexpr bool kIteratedWidthOnSetGoalsMended = true;
// A plan-quality metric beside timed statements nothing reads: the SMT
// planner's -O answers "no plan" where plain `smt` plans.
constexpr bool kSmtOptimumBesideTimedStatementsMended = true;
// A quotient whose divisor is 0 where a parameter's type holds one value,
// with a zero factor, a difference of a value with itself or a constant
// that is 0, or any such quotient beside a set fluent: every planner or
// `validate` refused the problem, though the step can be left out. (A
// written 0 is an error of the text.)
constexpr bool kDivisorsZeroMended = true;
// A set test of the problem naming its element through a constant object
// (c in held, {c} subset held): an internal error of the set compiler.
constexpr bool kSetTestsThroughConstantObjectsMended = true;
// A timed condition 0.005 after a step's write of what it reads: the
// forward planner keeps plan-epsilon between them and answers "no plan".
constexpr bool kTimedConditionsJustAfterWritesMended = true;
// A minimize metric before the makespan metric: -o turns off unsaid.
constexpr bool kMetricsBeforeMakespanMended = true;

inline const Constructs& constructs_pending_fixes() {
    static const Constructs pending = [] {
        Constructs c;
        if (!kBlockValuesAndConstantsMended)
            c.insert({Construct::BlockValuesReadingBlockValues, Construct::ConstantsReadingConstants,
                      Construct::ConstantsGivenByForall, Construct::ConstantsThroughSubtypes});
        if (!kTimedStatementsNear0Mended)
            c.insert({Construct::TimedFactsJustBefore0, Construct::CloseTimedFactsBefore0,
                      Construct::CloseTimedFactsThroughArguments, Construct::TimedConditionsNearTimedFacts});
        if (!kContainsWindowsOfOneInstantMended) c.insert(Construct::ContainsWindowsOfOneInstant);
        if (!kStatementsThroughAliasesMended)
            c.insert({Construct::TimedStatementsThroughAliases, Construct::StartValuesThroughConstants,
                      Construct::StartValuesBesideDeclaredValues});
        if (!kConstantEntriesThroughConstantObjectsMended) c.insert(Construct::ConstantEntriesThroughConstantObjects);
        if (!kMemberConstantsReadByNameMended) c.insert(Construct::MemberConstantsReadByName);
        if (!kIteratedWidthOnSetGoalsMended) c.insert(Construct::SetGoals);
        if (!kSmtOptimumBesideTimedStatementsMended) c.insert(Construct::MetricsBesideTimedStatements);
        if (!kDivisorsZeroMended) c.insert(Construct::DivisorsZeroOtherwise);
        if (!kSetTestsThroughConstantObjectsMended) c.insert(Construct::SetTestsThroughConstantObjects);
        if (!kTimedConditionsJustAfterWritesMended) c.insert(Construct::TimedConditionsJustAfterWrites);
        if (!kMetricsBeforeMakespanMended) c.insert(Construct::MetricsBeforeMakespan);
        return c;
    }();
    return pending;
}

inline Constructs all_constructs() {
    Constructs all;
    for (const auto& [construct, name] : construct_names()) all.insert(construct);
    return all;
}

inline Constructs constructs_without_pending_fixes() {
    Constructs on;
    for (Construct c : all_constructs())
        if (constructs_pending_fixes().count(c) == 0) on.insert(c);
    return on;
}

// Times and durations in millionths, so that the planted plans are exact.
using Micros = long long;
constexpr Micros kSecond = 1000000;

// A number of millionths as a decimal ANML and plan texts read exactly.
inline std::string decimal(Micros m) {
    std::string sign = m < 0 ? "-" : "";
    const Micros a = m < 0 ? -m : m;
    std::string text = sign + std::to_string(a / kSecond);
    if (Micros fraction = a % kSecond; fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits = std::string(6 - digits.size(), '0') + digits;
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text;
}

// What a planted plan is meant to be: valid; invalid, the problem having a
// statement no plan meets; or either, `validate` deciding.
enum class Meant { Valid, Invalid, Either };

struct PlantedPlan {
    // As `solve -R` prints it.
    std::string text;
    Meant meant = Meant::Either;
};

struct GeneratedProblem {
    // The generator: empty for the chain of this file, "module" or "PDDL"
    // for the others.
    std::string family;
    std::uint64_t seed = 0;
    // The file the problem was read from; empty for a generated one.
    std::string file;
    std::string anml;
    // A problem given as PDDL instead: its domain and problem texts.
    std::string pddl_domain, pddl_problem;
    // What a problem of another family than the chain is made of.
    std::set<std::string> features;
    // The constructs the problem uses.
    Constructs used;
    // Plans to check with `validate` and the replay; one they accept shows
    // that the problem has a plan.
    std::vector<PlantedPlan> planted_plans;
    // Timed statements on one fluent closer than plans, read to 5 decimals,
    // tell apart: every planner and `validate` may refuse the problem for
    // them though its planted plan is meant to be valid.
    bool may_be_refused_as_close = false;
    // The SMT planner's bound on steps: room for the planted plan.
    long horizon = 10;
    // A step that ranks a plan better under the metrics where it is added
    // after the plan's end, as `solve -R` prints it without its start
    // ("bump() [1]"); empty where there is none.
    std::string improving_step;
    // A plan of the problem names its steps in the PDDL written for it as
    // action_NAME(ARGUMENTS): no members, no cut actions, no actions the
    // writer grounds.
    bool pddl_names_steps_alike = true;
};

inline std::string used_names(const Constructs& used) {
    std::string text;
    for (Construct c : used) text += std::string(text.empty() ? "" : ", ") + construct_name(c);
    return text;
}

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T& pick(const std::vector<T>& xs) {
        return xs[static_cast<std::size_t>(below(static_cast<int>(xs.size())))];
    }

private:
    std::uint64_t state_;
};

class ProblemGenerator {
public:
    ProblemGenerator(std::uint64_t seed, Constructs enabled)
        : random_(seed), aside_(seed ^ 0x5DEECE66DULL), more_(seed ^ 0x2545F4914F6CDD1DULL),
          later_(seed ^ 0xD1B54A32D192ED03ULL), newest_(seed ^ 0x9FB21C651E98DF25ULL), enabled_(std::move(enabled)) {
        problem_.seed = seed;
    }

    GeneratedProblem make() {
        later_draws_.divisor = later_.chance(25);
        later_draws_.divisor_form = later_.below(4);
        later_draws_.divisor_zero = later_.chance(60);
        later_draws_.set_through_c = later_.chance(60);
        later_draws_.subset = later_.chance(40);
        later_draws_.near_write = later_.chance(50);
        later_draws_.metric_before = later_.chance(40);
        later_draws_.slow_twin = later_.chance(70);
        later_draws_.long_or_pair = later_.chance(70);
        newest_draws_.fluent_dividend = newest_.chance(60);
        newest_draws_.spill = newest_.chance(15);
        newest_draws_.spill_form = newest_.below(4);
        newest_draws_.from_end = newest_.chance(60);
        newest_draws_.strict = newest_.chance(50);
        newest_draws_.strict_upper = newest_.chance(40);
        newest_draws_.watch = newest_.chance(25);
        newest_draws_.one_instant = newest_.chance(30);
        newest_draws_.one_instant_form = newest_.below(3);
        newest_draws_.ranked = newest_.chance(30);
        newest_draws_.ranked_form = newest_.below(6);
        choose_profile();
        choose_objects();
        chain_length_ = random_.pick(std::vector<int>{1, 1, 2, 2, 2, 3});
        counter_ = use(Construct::IntegerFluents, 30);
        increase_ = counter_ && use(Construct::IncreaseEffects, 40);
        floats_ = use(Construct::FloatFluents, 20);
        constants_ = use(Construct::Constants, 40);
        if (constants_) declare("constant integer k := 2;");
        // j reads k, so it needs k declared.
        if (constants_ && use(Construct::ConstantsReadingConstants, 40)) {
            j_ = random_.chance(50) ? 3 : 2;
            declare(j_ == 3 ? "constant integer j := k + 1;" : "constant integer j;\nj := k;");
        }
        for (int i = 0; i <= chain_length_; ++i) declare("fluent boolean t" + std::to_string(i) + ";");
        if (counter_) declare("fluent integer[0, 4] n := 0;");
        if (floats_) declare("fluent float[0.0, 4.0] f := 0.0;");
        first_token();
        token_through_alias();
        constants_read_aside();
        metric_beside_timed_statements();
        ranked_metrics();
        // A float the chain raises, read where it holds with equality: the
        // member step, read inside its type, is left out.
        level_ = use_more(Construct::ComparisonsHoldingWithEquality, 40, !members_);
        if (level_) declare("fluent float[0.0, 4.0] lvl := 0.0;");
        Micros time = first_start_;
        for (int i = 1; i <= chain_length_; ++i) time = chain_step(i, time);
        // The set goal's elements, added after the chain.
        if (sets_)
            for (const auto& o : objects_) {
                chain_.push_back({time, "take(" + o + ")", kSecond});
                time += kSecond + kSecond / 100;
            }
        slow_twin_of_the_last_step();
        long_or_pair();
        time = share_after_the_chain(time);
        time = watch_after_the_chain(time);
        time = reads_at_one_instant_after_the_chain(time);
        ranked_steps();
        spill();
        goal();
        goal_on_the_last_token();
        other_timed_statements();
        other_actions();
        if (use(Construct::Unsolvable, 20)) unsolvable();
        planted_plans();
        return finish();
    }

private:
    struct Planted {
        Micros start;
        std::string call;
        Micros duration;
        // The step needs its token over its whole run.
        bool holds_token = false;
        // Its action reads forall(L y) { not bad(y); } at its start.
        bool reads_forall = false;
        // Its action's duration is one value or bounds (not uncertain), and
        // no statement of it is timed inside its run or by a signal.
        bool plain_duration = false;
        // The shortest duration of an uncertain step; 0 for others.
        Micros uncertain_low = 0;
        // When the step gives its token, from its start.
        Micros gives_after = 0;
        // Its shortest duration.
        Micros shortest = 0;
    };

    bool on(Construct c) const { return enabled_.count(c) != 0; }

    void without(std::initializer_list<Construct> cs) {
        for (Construct c : cs) enabled_.erase(c);
    }

    // A quarter of the problems have nothing the simple planner and
    // iterated width refuse, a quarter nothing the PDDL writer refuses; the
    // others may have anything.
    void choose_profile() {
        const int profile = random_.below(4);
        if (profile == 0) {
            without({Construct::TimedFacts, Construct::TimedFactsAtAndBefore0, Construct::TimedFactsNear0,
                      Construct::CloseTimedFacts, Construct::TimesThroughConstants, Construct::GoalsAtTimes,
                      Construct::ContainsConditions, Construct::TimedFactsJustBefore0,
                      Construct::CloseTimedFactsBefore0, Construct::CloseTimedFactsThroughArguments,
                      Construct::TimedConditionsNearTimedFacts, Construct::ContainsWindowsOfOneInstant,
                      Construct::TimedStatementsThroughAliases, Construct::MetricsBesideTimedStatements});
            timed_conditions_ = false;
        } else if (profile == 1) {
            pddl_profile_ = true;
            without({Construct::IntegerFluents, Construct::Constants, Construct::ConstantObjects,
                      Construct::ConstantsWithParameters, Construct::TimedFacts, Construct::TimedFactsAtAndBefore0,
                      Construct::TimedFactsNear0, Construct::CloseTimedFacts, Construct::TimesThroughConstants,
                      Construct::GoalsAtTimes, Construct::ProblemConditions, Construct::DurationBounds,
                      Construct::UncertainDurations, Construct::ContainsConditions, Construct::IncreaseEffects,
                      Construct::ConstantsReadingConstants, Construct::ConstantsGivenByForall,
                      Construct::ConstantsThroughSubtypes, Construct::TimedFactsJustBefore0,
                      Construct::CloseTimedFactsBefore0, Construct::CloseTimedFactsThroughArguments,
                      Construct::TimedConditionsNearTimedFacts, Construct::ContainsWindowsOfOneInstant,
                      Construct::StartValuesThroughFluentArguments, Construct::TimedStatementsThroughAliases,
                      Construct::StartValuesThroughConstants, Construct::StartValuesBesideDeclaredValues,
                      Construct::ConstantEntriesThroughConstantObjects, Construct::MemberConstantsReadByName,
                      Construct::SetGoals, Construct::MetricsBesideTimedStatements});
            timed_conditions_ = false;
        }
    }

    // Whether to use an enabled construct, with the given chance; records it.
    bool use(Construct c, int percent) {
        if (!on(c) || !random_.chance(percent)) return false;
        problem_.used.insert(c);
        return true;
    }

    // The same for the constructs that draw from the sequence of their own:
    // the chance is drawn whether or not the construct is enabled or fits
    // the problem, so that what the sequence gives next never depends on
    // the switches.
    bool use_aside(Construct c, int percent, bool fits = true) { return use_from(aside_, c, percent, fits); }
    bool use_more(Construct c, int percent, bool fits = true) { return use_from(more_, c, percent, fits); }
    bool use_from(Random& sequence, Construct c, int percent, bool fits) {
        const bool drawn = sequence.chance(percent);
        if (!drawn || !fits || !on(c)) return false;
        problem_.used.insert(c);
        return true;
    }

    void declare(const std::string& line) { declarations_.push_back(line); }
    void declare_once(const std::string& line) {
        if (std::find(declarations_.begin(), declarations_.end(), line) == declarations_.end()) declare(line);
    }
    void value(const std::string& line) { values_.push_back(line); }
    void timed(Micros at, const std::string& statement) {
        timed_.push_back("[" + time_text(at) + "] " + statement + ";");
        timed_times_.insert(at);
    }

    // A time as written: a number, or through the constant k or a quotient
    // where the time allows it.
    std::string time_text(Micros at) {
        if (constants_ && at == 2 * kSecond && use(Construct::TimesThroughConstants, 50)) return "k";
        if (use(Construct::TimesThroughConstants, 15)) {
            const std::string name = "tc" + std::to_string(time_constants_++);
            declare("constant float " + name + " := " + decimal(at) + ";");
            return name;
        }
        if (at == 2 * kSecond && use(Construct::IntegerQuotients, 40)) return "5 / 2";
        return decimal(at);
    }

    void choose_objects() {
        if (!use(Construct::UserTypes, 70)) return;
        declare("type L;");
        declare("instance L l1, l2;");
        objects_ = {"l1", "l2"};
        if (use(Construct::Subtypes, 40)) {
            declare("type M < L;");
            declare("instance M m1;");
            objects_.push_back("m1");
        }
        declare("fluent boolean h(L x);");
        const int form = random_.below(3);
        if (form == 0 && use(Construct::ForallValues, 80)) {
            value("[start] forall(L y) { h(y) := false; };");
        } else if (form == 1 && use(Construct::InitialBlocks, 80)) {
            std::string block = "[start] {";
            for (const auto& o : objects_) block += " h(" + o + ") := false;";
            value(block + " };");
        } else {
            for (const auto& o : objects_) value("[start] h(" + o + ") := false;");
        }
        if (use(Construct::ConstantObjects, 40)) {
            declare("constant L c := l1;");
            constant_object_ = true;
        }
        if (use(Construct::ConstantsWithParameters, 40)) {
            declare("constant integer w(L x);");
            if (use(Construct::ConstantsGivenByForall, 50)) {
                value("forall(L y) { w(y) := 1; };");
                for (const auto& o : objects_) weights_[o] = 1;
                forall_weights_ = true;
            } else {
                int v = 1;
                for (const auto& o : objects_) {
                    weights_[o] = v;
                    value("w(" + o + ") := " + std::to_string(v) + ";");
                    v = v % 2 + 1;
                }
            }
        }
        if (use(Construct::ForallConditions, 40)) {
            declare("fluent boolean bad(L x);");
            value(random_.chance(50) ? "[start] forall(L y) { bad(y) := false; };"
                                     : "[start] { " + all_false("bad") + " };");
            forall_condition_ = true;
        }
        if (use(Construct::MemberTypes, 40)) member_type();
    }

    std::string all_false(const std::string& fluent) const {
        std::string text;
        for (const auto& o : objects_) text += (text.empty() ? "" : " ") + fluent + "(" + o + ") := false;";
        return text;
    }

    void member_type() {
        members_ = true;
        problem_.pddl_names_steps_alike = false;
        member_object_ = "r1";
        std::string type = "type R with {\n  fluent boolean ready;\n  constant integer cap;\n";
        type += "  action work() {\n    duration := 1;\n    [start] ready and cap > 1;\n    [end] ready := false;\n  };\n};";
        declare(type);
        declare("instance R r1;");
        if (use(Construct::ConstantsThroughSubtypes, 50)) {
            declare("type R2 < R;");
            declare("instance R2 r2;");
            value("r2.cap := 3;");
            value("[start] r2.ready := true;");
            member_object_ = "r2";
        }
        value("r1.cap := 3;");
        value("[start] r1.ready := true;");
    }

    // Where the chain's first token comes from; sets the earliest start.
    void first_token() {
        const std::string t0 = "t0";
        std::vector<int> forms = {0, 1, 2};
        if (on(Construct::InitialBlocks)) forms.push_back(3);
        if (on(Construct::UntimedInitialValues)) forms.push_back(4);
        if (on(Construct::TimedFacts)) forms.insert(forms.end(), {5, 5, 5});
        if (on(Construct::TimedFactsAtAndBefore0)) forms.insert(forms.end(), {6, 6});
        if (on(Construct::TimedFactsNear0)) forms.insert(forms.end(), {7, 7});
        if (on(Construct::TimedFactsJustBefore0)) forms.push_back(8);
        switch (random_.pick(forms)) {
            case 0: value("[start] t0 := true;"); break;
            case 1: value("[0] t0 := true;"); break;
            case 2: replace_declaration("fluent boolean t0;", "fluent boolean t0 := true;"); break;
            case 3: block_with_t0(); break;
            case 4:
                problem_.used.insert(Construct::UntimedInitialValues);
                value("t0 := true;");
                break;
            case 5: {
                problem_.used.insert(Construct::TimedFacts);
                value("[start] t0 := false;");
                const Micros at = random_.pick(std::vector<Micros>{kSecond / 2, kSecond, 2 * kSecond});
                timed(at, "t0 := true");
                first_start_ = at + gap();
                waits_ = true;
                break;
            }
            case 6: {
                problem_.used.insert(Construct::TimedFactsAtAndBefore0);
                value("[start] t0 := false;");
                t0_before_0_ = random_.pick(std::vector<Micros>{-kSecond, -kSecond / 2, -20});
                timed(t0_before_0_, "t0 := true");
                if (random_.chance(50)) first_start_ = gap();
                break;
            }
            case 7: {
                problem_.used.insert(Construct::TimedFactsNear0);
                value("[start] t0 := false;");
                const Micros at = random_.pick(std::vector<Micros>{1, 4, 5, 9, 10, 11, 20});
                timed(at, "t0 := true");
                first_start_ = at + random_.pick(std::vector<Micros>{kSecond / 100, kSecond / 2});
                waits_ = true;
                break;
            }
            case 8: {
                problem_.used.insert(Construct::TimedFactsJustBefore0);
                value("[start] t0 := false;");
                timed(random_.pick(std::vector<Micros>{-1, -4, -9}), "t0 := true");
                break;
            }
        }
        for (int i = 1; i <= chain_length_; ++i) value("[start] t" + std::to_string(i) + " := false;");
    }

    void block_with_t0() {
        problem_.used.insert(Construct::InitialBlocks);
        if (counter_ && use(Construct::BlockValuesReadingBlockValues, 60)) {
            // n starts at 0 through a value of the block that reads another.
            replace_declaration("fluent integer[0, 4] n := 0;", "fluent integer[0, 4] n;");
            declare("fluent integer[0, 4] base;");
            value("[start] { t0 := true; base := 1; n := base - 1; };");
            return;
        }
        if (use(Construct::BlockValuesReadingBlockValues, 60)) {
            declare("fluent boolean q;");
            value("[start] { t0 := true; q := not t0; };");
            return;
        }
        declare("fluent boolean q;");
        value("[start] { t0 := true; q := false; };");
    }

    void replace_declaration(const std::string& from, const std::string& to) {
        for (auto& line : declarations_)
            if (line == from) line = to;
    }

    // Replaces a value line, or takes it out where `to` is empty.
    void replace_value(const std::string& from, const std::string& to) {
        for (auto& line : values_)
            if (line == from) line = to;
        values_.erase(std::remove(values_.begin(), values_.end(), std::string()), values_.end());
    }

    // A token the first step needs besides t0, given by a timed statement or
    // a start value that names its fluent through a constant (slot(k)), a
    // constant object (tok(c)), a constant member object (rr.ready) or a
    // fluent argument (tok(pos)), the step reading it by its own name.
    void token_through_alias() {
        const int alias = aside_.below(4);
        const Micros at = aside_.pick(std::vector<Micros>{kSecond / 2, kSecond, 2 * kSecond});
        const Micros wait = aside_.pick(std::vector<Micros>{kSecond / 100, kSecond / 2});
        const bool through_constant =
            (alias == 0 && constants_) || (alias == 1 && constant_object_) || (alias == 2 && members_);
        const bool through_fluent = alias == 3 && !objects_.empty();
        // One form per problem: the first drawn that fits and is enabled.
        const std::vector<std::pair<Construct, bool>> forms = {
            {Construct::TimedStatementsThroughAliases,
             (through_constant || through_fluent) && on(Construct::TimedFacts)},
            {Construct::StartValuesThroughConstants, through_constant},
            {Construct::StartValuesThroughFluentArguments, through_fluent},
            {Construct::StartValuesBesideDeclaredValues, through_fluent},
        };
        std::vector<bool> drawn;
        for (std::size_t i = 0; i < forms.size(); ++i) drawn.push_back(aside_.chance(25));
        std::optional<Construct> form;
        for (std::size_t i = 0; i < forms.size() && !form; ++i)
            if (drawn[i] && forms[i].second && on(forms[i].first)) form = forms[i].first;
        if (!form) return;
        problem_.used.insert(*form);
        const bool timed_token = form == Construct::TimedStatementsThroughAliases;
        const bool beside_declared = form == Construct::StartValuesBesideDeclaredValues;
        const std::string member_ready = "[start] " + member_object_ + ".ready := true;";
        std::string target;
        if (alias == 0) {
            declare(std::string("fluent boolean slot(integer[0, 3] i)") + (timed_token ? " := false;" : ";"));
            if (!timed_token)
                for (int i : {0, 1, 3}) value("[start] slot(" + std::to_string(i) + ") := false;");
            target = "slot(k)";
            first_lines_.push_back("[start] slot(2);");
        } else if (alias == 2) {
            declare("constant R rr := " + member_object_ + ";");
            replace_value(member_ready, timed_token ? "[start] " + member_object_ + ".ready := false;" : "");
            target = "rr.ready";
            first_lines_.push_back("[start] " + member_object_ + ".ready;");
        } else {
            if (alias == 3) declare("fluent L pos := l1;");
            declare(std::string("fluent boolean tok(L x)") + (timed_token || beside_declared ? " := false;" : ";"));
            if (!timed_token && !beside_declared)
                for (const auto& o : objects_)
                    if (o != "l1") value("[start] tok(" + o + ") := false;");
            target = alias == 1 ? "tok(c)" : "tok(pos)";
            first_lines_.push_back("[start] tok(l1);");
        }
        if (timed_token) {
            timed_.push_back("[" + decimal(at) + "] " + target + " := true;");
            timed_times_.insert(at);
            first_start_ = std::max(first_start_, at + wait);
            waits_ = true;
        } else {
            value("[start] " + target + " := true;");
        }
        // The declared value is every instance's start value, so tok(l1)
        // is given two: the problem may be refused for it, or read with
        // either value.
        if (beside_declared) unsure_ = true;
    }

    // Constants read through other names: an entry of w given through the
    // constant object c, a constant set holding c, and a member constant
    // read through its instance's name where its type has no fluent.
    void constants_read_aside() {
        const bool entry = use_aside(Construct::ConstantEntriesThroughConstantObjects, 50,
                                     constant_object_ && !weights_.empty() && !forall_weights_);
        const bool set = use_aside(Construct::ConstantEntriesThroughConstantObjects, 30, constant_object_);
        if (entry) replace_value("w(l1) := " + std::to_string(weights_["l1"]) + ";",
                                 "w(c) := " + std::to_string(weights_["l1"]) + ";");
        if (set) {
            // c stands for l1: every object is in the set.
            std::string members = "c";
            for (const auto& o : objects_)
                if (o != "l1") members += ", " + o;
            declare("constant set(L) s := {" + members + "};");
            constant_set_ = true;
        }
        if (use_aside(Construct::MemberConstantsReadByName, 20)) {
            declare("type V with { constant integer seats; };");
            declare("instance V v1;");
            value("v1.seats := 3;");
            first_lines_.push_back("[start] v1.seats > 2;");
            // Flattened, the member is a constant with arguments, and the
            // PDDL writer grounds the first step's action, which reads it.
            problem_.pddl_names_steps_alike = false;
        }
        if (use_aside(Construct::SetGoals, 30, !objects_.empty())) {
            declare("fluent set(L) held := {};");
            actions_.push_back("action take(L x) {\n  duration := 1;\n  [end] held := held union {x};\n};");
            sets_ = true;
            // The PDDL writer grounds take, whose write of the set depends
            // on x, into take_0, take_1, ...
            problem_.pddl_names_steps_alike = false;
        }
    }

    // A metric the SMT planner's -O optimises, beside two timed statements
    // nothing reads (placed by the first step, idle_statements()) and an end
    // condition of the first step on a fluent nothing writes.
    void metric_beside_timed_statements() {
        const Micros base = aside_.pick(std::vector<Micros>{kSecond, 2 * kSecond, 5 * kSecond});
        const bool cost = aside_.chance(30);
        if (!use_aside(Construct::MetricsBesideTimedStatements, 25, on(Construct::TimedFacts))) return;
        declare("fluent boolean idle0 := false;");
        declare("fluent boolean idle1 := false;");
        declare("fluent boolean steady := true;");
        idle_base_ = base;
        first_lines_.push_back("[end] steady;");
        metric_ = cost ? "::(\"metric\", \"minimize-action-cost\", 1);" : "::(\"metric\", \"minimize-makespan\");";
        // A metric every plan meets alike before it: the rounds of -o run
        // for the metric after it.
        if (use_later(Construct::MetricsBeforeMakespan, later_draws_.metric_before)) {
            declare("fluent integer[0, 1] spent := 0;");
            metric_ = "::(\"metric\", \"minimize\", spent);\n" + metric_;
        }
    }

    // The two timed statements of metric_beside_timed_statements(): the
    // first just after a whole second, the second a run of the first step
    // after that second, so that a run of the step fits between them only
    // just not.
    void idle_statements(Micros first_run) {
        const Micros first = idle_base_ + kSecond / 200;
        const Micros second = idle_base_ + first_run;
        timed_.push_back("[" + decimal(first) + "] idle0 := true;");
        timed_.push_back("[" + decimal(second) + "] idle1 := true;");
        timed_times_.insert({first, second});
    }

    Micros gap() { return random_.pick(std::vector<Micros>{kSecond / 100, kSecond / 2, kSecond}); }

    struct Duration {
        std::vector<std::string> lines;
        Micros planted = kSecond;
        Micros shortest = kSecond;
    };

    Duration duration(bool has_parameter, const std::string& argument) {
        std::vector<int> forms = {0, 0};
        if (constants_) forms.push_back(1);
        if (has_parameter && !weights_.empty()) forms.push_back(2);
        if (on(Construct::IntegerQuotients)) forms.push_back(3);
        if (on(Construct::DurationBounds)) forms.push_back(4);
        if (on(Construct::UncertainDurations)) forms.push_back(5);
        if (j_ != 0) forms.push_back(6);
        Duration d;
        switch (random_.pick(forms)) {
            case 0: {
                d.planted = d.shortest = random_.pick(std::vector<Micros>{kSecond / 2, kSecond, 3 * kSecond / 2, 2 * kSecond});
                d.lines.push_back("duration := " + decimal(d.planted) + ";");
                break;
            }
            case 1:
                d.planted = d.shortest = 2 * kSecond;
                d.lines.push_back("duration := k;");
                break;
            case 2:
                d.planted = d.shortest = weights_[argument] * kSecond;
                d.lines.push_back("duration := w(x);");
                problem_.used.insert(Construct::ConstantsWithParameters);
                // The PDDL writer grounds an action that reads a constant
                // with arguments: its steps are named apart.
                problem_.pddl_names_steps_alike = false;
                break;
            case 3:
                problem_.used.insert(Construct::IntegerQuotients);
                d.planted = d.shortest = 3 * kSecond;
                d.lines.push_back("duration := 7 / 2;");
                break;
            case 4: {
                problem_.used.insert(Construct::DurationBounds);
                const Micros low = random_.pick(std::vector<Micros>{kSecond / 2, kSecond});
                const Micros high = low + random_.pick(std::vector<Micros>{0, kSecond, 2 * kSecond});
                d.lines.push_back("duration >= " + decimal(low) + ";");
                d.lines.push_back("duration <= " + decimal(high) + ";");
                d.planted = random_.chance(50) ? high : (low + high) / 2;
                d.shortest = low;
                if (high > low && use_later(Construct::StrictDurationBounds, newest_draws_.strict)) {
                    if (newest_draws_.strict_upper) {
                        d.lines.back() = "duration < " + decimal(high) + ";";
                        d.planted = (low + high) / 2;
                    } else {
                        d.lines.front() = "duration > " + decimal(low) + ";";
                    }
                }
                break;
            }
            case 5: {
                problem_.used.insert(Construct::UncertainDurations);
                const Micros low = random_.pick(std::vector<Micros>{kSecond / 2, kSecond});
                const Micros high = low + random_.pick(std::vector<Micros>{kSecond, 2 * kSecond});
                d.lines.push_back("duration :in [" + decimal(low) + ", " + decimal(high) + "];");
                // The planners give such a step the longest duration; the
                // SMT planner needs a step more for its shortest end.
                d.planted = high;
                d.shortest = low;
                ++uncertain_steps_;
                break;
            }
            case 6:
                d.planted = d.shortest = (j_ - 1) * kSecond;
                d.lines.push_back("duration := j - 1;");
                break;
        }
        return d;
    }

    // One step of the chain: needs t(i-1), gives t(i); returns its end.
    Micros chain_step(int i, Micros earliest) {
        const std::string before = "t" + std::to_string(i - 1);
        const std::string after = "t" + std::to_string(i);
        const bool member = members_ && i == chain_length_ && random_.chance(50);
        const bool parameter = !member && !objects_.empty() && random_.chance(60);
        std::string argument = parameter ? random_.pick(objects_) : "";
        if (constant_object_ && parameter && random_.chance(50)) argument = argument == "l1" ? "l2" : argument;
        const std::string name = member ? "work" : "s" + std::to_string(i);
        Duration d = member ? Duration{{}, kSecond, kSecond} : duration(parameter, argument);
        if (i == 1 && idle_base_ != 0) idle_statements(d.planted);
        std::vector<std::string> lines = d.lines;
        int inner = 0;
        // The token the step needs.
        const int form = random_.below(6);
        // Whether the step needs the token over its whole run.
        bool holds_token = false;
        if (form == 1 && use(Construct::Disjunctions, 70)) {
            lines.push_back("[start] " + before + " or (t" + std::to_string(chain_length_) + " and not " + before + ");");
        } else if (form == 2 && use(Construct::IntervalConditions, 80)) {
            lines.push_back(random_.pick(std::vector<std::string>{"[all] ", "[start, end] ", "[start, end) "}) + before + ";");
            holds_token = true;
        } else if (form == 3 && use(Construct::IntervalConditions, 80)) {
            // The start is left out: the token must hold at the start too.
            lines.push_back("[start] " + before + ";");
            lines.push_back("(start, end] " + before + ";");
            holds_token = true;
        } else if (form == 4 && use(Construct::ContainsConditions, 60)) {
            lines.push_back("[start] " + before + ";");
            lines.push_back("[all] contains " + before + ";");
        } else if (form == 5 && use(Construct::IntegerQuotients, 50)) {
            // A quotient of integers the PDDL writer must fold: PDDL reads
            // 3 / 2 as 1.5.
            lines.push_back("[start] " + before + " and 3 / 2 == 1;");
        } else {
            lines.push_back("[start] " + before + ";");
        }
        // Decorations that the planted step meets.
        if (i == 1) lines.insert(lines.end(), first_lines_.begin(), first_lines_.end());
        if (parameter && constant_set_) lines.push_back("[start] x in s;");
        if (parameter) {
            // Only the first step on an object finds it not done.
            if (goal_objects_.count(argument) == 0 && random_.chance(50)) lines.push_back("[start] not h(x);");
            lines.push_back("[end] h(x) := true;");
            goal_objects_.insert(argument);
            if (constant_object_ && argument != "l1" && use(Construct::ConstantObjects, 60))
                lines.push_back("[start] x != c;");
        }
        if (counter_) {
            const int before_count = i - 1;
            if (use(Construct::IntegerQuotients, 25))
                lines.push_back("[start] n / 2 == " + std::to_string(before_count / 2) + ";");
            else
                lines.push_back("[start] n == " + std::to_string(before_count) + ";");
            lines.push_back(increase_ ? "[end] n :+= 1;" : "[end] n := n + 1;");
        }
        if (floats_) {
            if (use(Construct::IntegerQuotients, 25))
                lines.push_back("[start] f < 7 / 2;");
            else
                lines.push_back("[start] f <= " + decimal(kSecond * (i - 1) / 2) + ";");
            lines.push_back("[end] f := f + 0.5;");
        }
        if (level_) {
            // Holds with equality where the planted plan runs the step.
            if (i >= 2) lines.push_back("[start] lvl >= " + decimal(kSecond * (i - 1) / 2) + ";");
            lines.push_back("[end] lvl := lvl + 0.5;");
        }
        const bool uncertain = !d.lines.empty() && d.lines.front().find(":in") != std::string::npos;
        const bool breaks_calm = use_more(Construct::UncertainEndsBreakingConditions, 60, uncertain && !member);
        if (breaks_calm) {
            if (!calm_) declare("fluent boolean calm := true;");
            calm_ = true;
            lines.push_back("[end] calm := false;");
        }
        if (constants_ && random_.chance(40)) lines.push_back("[start] k > 1;");
        if (j_ != 0 && random_.chance(60)) lines.push_back("[start] j >= 2;");
        const bool reads_forall = forall_condition_ && random_.chance(60);
        if (reads_forall) lines.push_back("[start] forall(L y) { not bad(y); };");
        if (members_ && !member && random_.chance(40)) lines.push_back("[start] " + member_object_ + ".ready;");
        if (d.shortest >= kSecond / 2 && use(Construct::IntervalConditions, 30)) {
            lines.push_back("[start + 0.25, end] " + before + ";");
            ++inner;
        }
        // Read at start + 0.5 where the effect is timed from the end, and
        // that effect.
        std::string read_from_start, from_end;
        if (d.shortest >= kSecond && use(Construct::IntermediateEffects, 35)) {
            const std::string mid = "mid" + std::to_string(i);
            declare("fluent boolean " + mid + " := false;");
            const bool fixed = d.lines.size() == 1 && d.lines.front().rfind("duration := ", 0) == 0;
            if (fixed && use_later(Construct::EffectsTimedFromTheEnd, newest_draws_.from_end)) {
                // Written a quarter after the start, read at its half: a
                // reading that takes the offset from the start instead
                // writes after the read.
                from_end = "[end - " + decimal(d.planted - kSecond / 4) + "] " + mid + " := true;";
                lines.push_back(from_end);
                read_from_start = "[start + 0.5] " + mid + ";";
                lines.push_back(read_from_start);
                ++inner;
            } else {
                lines.push_back("[start + 0.5] " + mid + " := true;");
            }
            lines.push_back("[end] " + mid + ";");
            problem_.pddl_names_steps_alike = false;
            ++inner;
        }
        Micros start = earliest;
        bool signal = false;
        if (d.shortest >= kSecond / 2 && on(Construct::TimedFacts) && use(Construct::ContainsConditions, 20)) {
            signal = true;
            // A signal that holds for a while inside the step's shortest run.
            const std::string signal = "sig" + std::to_string(i);
            declare("fluent boolean " + signal + " := false;");
            lines.push_back("[start, end] contains " + signal + ";");
            problem_.used.insert(Construct::TimedFacts);
            start = std::max(start, kSecond / 2);
            waits_ = true;
            timed(start + d.shortest / 2, signal + " := true");
            timed(start + d.shortest / 2 + kSecond / 10, signal + " := false");
        }
        const Micros uncertain_shortest = d.shortest;
        bool windowed = false;
        if (!member && use(Construct::ContainsWindowsOfOneInstant, 15)) {
            windowed = true;
            d.lines.clear();
            lines.erase(std::remove_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.rfind("duration", 0) == 0; }),
                        lines.end());
            lines.insert(lines.begin(), {"duration >= 1;", "duration <= 2;"});
            lines.push_back("[start + 1, end - 1] contains " + before + ";");
            // The effect timed from the end, 0.75 before it, falls inside
            // every run from 1 to 2, after the read at 0.5 at duration 2.
            if (!read_from_start.empty()) {
                lines.erase(std::find(lines.begin(), lines.end(), read_from_start));
                *std::find(lines.begin(), lines.end(), from_end) =
                    "[end - 0.75] " + from_end.substr(from_end.find("] ") + 2);
                --inner;
            }
            d.planted = 2 * kSecond;
            d.shortest = kSecond;
            ++inner;
        }
        // What the step gives.
        const bool gives_at_start = random_.chance(15) && d.shortest > 0;
        if (gives_at_start)
            lines.push_back("[start] " + after + " := true;");
        else
            lines.push_back("[end] " + after + " := true;");
        if (member) {
            member_statements_ = lines;
        } else {
            std::string text = "action " + name + "(" + (parameter ? "L x" : "") + ") {\n";
            for (const auto& line : lines) text += "  " + line + "\n";
            actions_.push_back(text + "};");
        }
        inner_points_[name] = inner;
        // The PDDL writer cuts an action at its inner instants.
        if (inner > 0) problem_.pddl_names_steps_alike = false;
        const std::string call =
            (member ? member_object_ + "." : "") + name + "(" + (parameter ? argument : "") + ")";
        Planted planted{start, call, d.planted, holds_token};
        planted.reads_forall = reads_forall;
        planted.plain_duration = !member && !uncertain && inner == 0 && !signal;
        planted.uncertain_low = breaks_calm && !windowed ? uncertain_shortest : 0;
        planted.gives_after = gives_at_start ? 0 : d.planted;
        planted.shortest = d.shortest;
        chain_.push_back(planted);
        ends_.push_back(start + d.planted);
        return start + d.planted + gap();
    }

    void goal() {
        std::vector<std::string> parts = {"t" + std::to_string(chain_length_)};
        for (const auto& o : goal_objects_) parts.push_back("h(" + o + ")");
        if (counter_) parts.push_back(random_.chance(50) ? "n == " + std::to_string(chain_length_) : "n >= 1");
        if (floats_) parts.push_back("f >= 0.5");
        if (level_) {
            parts.push_back("lvl >= " + decimal(kSecond * chain_length_ / 2));
        }
        if (sets_) {
            // l1 through the constant object c.
            const bool through_c =
                constant_object_ && use_later(Construct::SetTestsThroughConstantObjects, later_draws_.set_through_c);
            for (const auto& o : objects_) {
                if (o == "l1" && through_c)
                    parts.push_back(later_draws_.subset ? "{c} subset held" : "c in held");
                else
                    parts.push_back(o + " in held");
            }
        }
        if (use(Construct::IntegerQuotients, 15)) parts.push_back("7 / 2 == 3");
        std::string text;
        for (const auto& p : parts) text += (text.empty() ? "" : " and ") + p;
        goals_.push_back(random_.chance(80) ? "goal [end] " + text + ";" : "[end] " + text + ";");
        if (use(Construct::GoalsAtTimes, 30)) {
            // t1 holds from the first step's end on.
            const Micros at = ends_.front() + kSecond / 4;
            goals_.push_back("[" + decimal(at) + "] t1;");
            timed_times_.insert(at);
        }
        if (use(Construct::ProblemConditions, 30)) {
            declare("fluent boolean safe := true;");
            goals_.push_back(!timed_conditions_ || random_.chance(50) ? "[all] safe;"
                                                                       : "[0.25, " + decimal(ends_.back()) + "] safe;");
            safe_ = true;
        }
    }

    // Records a construct drawn from later_ where it fits and is enabled.
    bool use_later(Construct c, bool drawn) {
        if (!drawn || !on(c)) return false;
        problem_.used.insert(c);
        return true;
    }

    // Under a makespan metric, a copy of the chain's last action that runs
    // twice as long and one second more: a plan of as many steps with the
    // same starts, only worse, which an objective that ranks plans by
    // anything but their latest end may choose.
    void slow_twin_of_the_last_step() {
        if (metric_.find("minimize-makespan") == std::string::npos || !later_draws_.slow_twin) return;
        const std::string name = "s" + std::to_string(chain_length_);
        for (const std::string& action : std::vector<std::string>(actions_)) {
            if (action.rfind("action " + name + "(", 0) != 0) continue;
            const auto at = action.find("  duration := ");
            if (at == std::string::npos) return;
            const auto end = action.find(";\n", at);
            const std::string value = action.substr(at + 14, end - at - 14);
            const bool number = value.find_first_not_of("0123456789.") == std::string::npos;
            const std::string longer =
                number ? decimal(2 * static_cast<Micros>(std::stod(value) * kSecond + 0.5) + kSecond)
                       : "(" + value + ") * 2 + 1";
            std::string twin = action;
            twin.replace(at, end - at, "  duration := " + longer);
            twin.replace(0, 7 + name.size(), "action " + name + "slow");
            actions_.push_back(twin);
            inner_points_[name + "slow"] = inner_points_[name];
            return;
        }
    }

    // Under a makespan metric, a goal that one long step meets, or two
    // short ones, one after the other, with two steps more: the planted
    // plan takes the two, which -O -o 2 must find no worse than.
    void long_or_pair() {
        if (metric_.find("minimize-makespan") == std::string::npos || !later_draws_.long_or_pair) return;
        declare("fluent boolean done := false;");
        declare("fluent boolean half := false;");
        actions_.push_back("action long() {\n  duration := 10;\n  [end] done := true;\n};");
        actions_.push_back("action short1() {\n  duration := 1;\n  [end] half := true;\n};");
        actions_.push_back("action short2() {\n  duration := 1;\n  [start] half;\n  [end] done := true;\n};");
        goals_.push_back("goal [end] done;");
        chain_.push_back({0, "short1()", kSecond});
        chain_.push_back({kSecond + kSecond / 100, "short2()", kSecond});
        for (const char* name : {"long", "short1", "short2"}) inner_points_[name] = 0;
    }

    // A step after the chain whose quotient divides by zero for one value
    // of its parameter: that ground step is left out, another one plans.
    // Beside it, an action that gives the same but divides by zero for
    // every value, which is left out whole, its dividend a number or read
    // from a fluent. Returns when the next step after the chain may start.
    Micros share_after_the_chain(Micros time) {
        // Beside a set, fluent or constant, `validate` stops at the
        // quotient by zero.
        const bool set = sets_ || constant_set_;
        const bool beside_set = set && on(Construct::DivisorsZeroOtherwise);
        if (!use_later(Construct::DivisorsZeroForSomeArguments, later_draws_.divisor && (!set || beside_set)))
            return time;
        if (beside_set) problem_.used.insert(Construct::DivisorsZeroOtherwise);
        const std::string last = "t" + std::to_string(chain_length_);
        declare("fluent boolean shared := false;");
        actions_.push_back("action share(integer[1, 3] q) {\n  duration := 1;\n  [start] " + last +
                           ";\n  [start] 6 / (q - 2) >= 1;\n  [end] shared := true;\n};");
        goals_.push_back("goal [end] shared;");
        chain_.push_back({time, "share(3)", kSecond});
        inner_points_["share"] = 0;
        problem_.pddl_names_steps_alike = false;
        const Micros next = time + kSecond + kSecond / 100;
        if (!use_later(Construct::DivisorsZeroOtherwise, later_draws_.divisor_zero)) return next;
        const std::vector<std::pair<std::string, std::string>> forms = {
            {"integer[0, 0] z", "6 / z"}, {"integer[1, 3] q", "6 / (q * 0)"}, {"integer[1, 3] q", "6 / (q - q)"}, {"", "6 / zero"}};
        auto [parameter, quotient] = forms[static_cast<std::size_t>(later_draws_.divisor_form)];
        if (quotient == "6 / zero") declare("constant integer zero := 0;");
        if (use_later(Construct::DivisorsZeroUnderFluentDividends, newest_draws_.fluent_dividend)) {
            declare_once("fluent float[0.0, 9.0] dv := 6.0;");
            quotient.replace(0, 1, "dv");
        }
        actions_.push_back("action waste(" + parameter + ") {\n  duration := 1;\n  [start] " + last + ";\n  [start] " +
                           quotient + " >= 1;\n  [end] shared := true;\n};");
        return next;
    }

    // An action whose effect, condition or duration divides by zero
    // whatever the state, the dividend read from a fluent: it never runs,
    // and no plan needs it.
    void spill() {
        if (!use_later(Construct::DivisorsZeroUnderFluentDividends, newest_draws_.spill && !pddl_profile_)) return;
        declare_once("fluent float[0.0, 9.0] dv := 6.0;");
        const std::vector<std::pair<std::string, std::string>> forms = {
            {"", "duration := 1;\n  [end] dv := dv / nil;"},
            {"integer[0, 0] z", "duration := 1;\n  [end] dv := (dv + 1) / z;"},
            {"integer[1, 3] q", "duration := 1;\n  [start] dv / (q - q) >= 1;\n  [end] dv := 1.0;"},
            {"", "duration := dv / (nil * 2);\n  [end] dv := 1.0;"},
        };
        const auto& [parameter, body] = forms[static_cast<std::size_t>(newest_draws_.spill_form)];
        if (body.find("nil") != std::string::npos) declare("constant integer nil := 0;");
        actions_.push_back("action spill(" + parameter + ") {\n  " + body + "\n};");
    }

    // A step after the chain of uncertain duration whose lower bound is its
    // parameter n, of a type from 1 to 3, with a condition timed inside its
    // run, at 0.5, inside every run. (The module problems also time it
    // where the least n puts it after the end.)
    Micros watch_after_the_chain(Micros time) {
        if (!use_later(Construct::UncertainBoundsFromParameters, newest_draws_.watch && !pddl_profile_)) return time;
        const std::string last = "t" + std::to_string(chain_length_);
        declare("fluent boolean watched := false;");
        actions_.push_back("action watch(integer[1, 3] n) {\n  duration :in [n, 4];\n  [start] " + last +
                           ";\n  [start] n == 2;\n  [start + 0.5] " + last + ";\n  [end] watched := true;\n};");
        goals_.push_back("goal [end] watched;");
        chain_.push_back({time, "watch(2)", 4 * kSecond});
        inner_points_["watch"] = 1;
        ++uncertain_steps_;
        problem_.pddl_names_steps_alike = false;
        return time + 4 * kSecond + kSecond / 100;
    }

    // Two steps after the chain: give() writes, at its end, mark(l2), sel
    // or mark(sel) (sel holding l1), and accept(), which can start only
    // once give() has ended, reads not mark(sel), or not mark(l2) where
    // give() writes through sel. A statement whose arguments read a fluent
    // names every reference of its fluent, so the two interfere: accept()
    // starts plan-epsilon after give()'s end, and a plan that starts it at
    // that end is invalid.
    Micros reads_at_one_instant_after_the_chain(Micros time) {
        if (!use_later(Construct::ReadsThroughArgumentsAtOneInstant,
                       newest_draws_.one_instant && !objects_.empty() && !pddl_profile_))
            return time;
        const std::string last = "t" + std::to_string(chain_length_);
        declare("fluent L sel := l1;");
        declare("fluent boolean mark(L x);");
        value("[start] { " + all_false("mark") + " };");
        declare("fluent boolean moved := false;");
        declare("fluent boolean accepted := false;");
        std::string give = "[end] mark(l2) := true;", accept = "(start, end] mark(l2);\n  [start] not mark(sel);";
        if (newest_draws_.one_instant_form == 1) {
            give = "[end] sel := l2;\n  [end] moved := true;";
            accept = "(start, end] moved;\n  [start] not mark(sel);";
        } else if (newest_draws_.one_instant_form == 2) {
            give = "[end] mark(sel) := true;\n  [end] moved := true;";
            accept = "(start, end] moved;\n  [start] not mark(l2);";
        }
        actions_.push_back("action give() {\n  duration := 1;\n  [start] " + last + ";\n  " + give + "\n};");
        actions_.push_back("action accept() {\n  duration := 1;\n  " + accept + "\n  [end] accepted := true;\n};");
        goals_.push_back("goal [end] accepted;");
        chain_.push_back({time, "give()", kSecond});
        chain_.push_back({time + kSecond + kSecond / 100, "accept()", kSecond});
        accept_step_ = chain_.size();
        for (const char* name : {"give", "accept"}) inner_points_[name] = 0;
        return time + 2 * kSecond + 2 * kSecond / 100;
    }

    // A metric on score, which actions change, alone or ranked before the
    // makespan or the action cost: polish() lowers it from 1 to 0 in 3,
    // bump() raises it by 1 in 1, up to 30. The planted plan runs polish()
    // beside the chain, or bump() twice. Each further bump() takes an
    // instant of its own, so that a plan of more steps scores more.
    void ranked_metrics() {
        if (!metric_.empty() || !use_later(Construct::RankedMetrics, newest_draws_.ranked)) return;
        const int form = newest_draws_.ranked_form;
        ranked_lowers_ = form == 0 || form == 1 || form == 5;
        declare("fluent float[0.0, 30.0] score := 1.0;");
        if (ranked_lowers_)
            actions_.push_back("action polish() {\n  duration := 3;\n  [start] score >= 1.0;\n  [end] score := score - 1.0;\n};");
        else
            actions_.push_back("action bump() {\n  duration := 1;\n  [start] score <= 29.0;\n  [start] score := score + 1.0;\n};");
        problem_.improving_step = ranked_lowers_ ? "polish() [3]" : "bump() [1]";
        metric_ = std::string("::(\"metric\", \"") + (ranked_lowers_ ? "minimize" : "maximize") + "\", score);";
        if (form == 0 || form == 3) metric_ += "\n::(\"metric\", \"minimize-makespan\");";
        if (form == 4 || form == 5) metric_ += "\n::(\"metric\", \"minimize-action-cost\", 1);";
        ranked_ = true;
    }

    void ranked_steps() {
        if (!ranked_) return;
        if (ranked_lowers_) {
            chain_.push_back({0, "polish()", 3 * kSecond});
            inner_points_["polish"] = 0;
        } else {
            chain_.push_back({0, "bump()", kSecond});
            chain_.push_back({kSecond + kSecond / 100, "bump()", kSecond});
            inner_points_["bump"] = 0;
        }
    }

    // A goal at a time on the chain's last token, a quarter after the
    // planted plan gives it.
    void goal_on_the_last_token() {
        const Planted& last = chain_[static_cast<std::size_t>(chain_length_ - 1)];
        if (!use_more(Construct::GoalsAtTimesOnTheLastToken, 30, timed_conditions_ && on(Construct::GoalsAtTimes)))
            return;
        // Or 0.005 after it: a write may come closer than plan-epsilon
        // before a timed condition that reads it.
        const bool near = use_later(Construct::TimedConditionsJustAfterWrites, later_draws_.near_write);
        const Micros at = last.start + last.gives_after + (near ? kSecond / 200 : kSecond / 4);
        goals_.push_back("[" + decimal(at) + "] t" + std::to_string(chain_length_) + ";");
        timed_times_.insert(at);
        last_token_goal_ = true;
    }

    // Timed statements beside the chain: on fluents of their own, read by
    // goals and conditions of the problem.
    void other_timed_statements() {
        const int count = random_.pick(std::vector<int>{0, 0, 1, 1, 2});
        for (int j = 0; j < count; ++j) {
            const std::string z = "z" + std::to_string(j);
            std::vector<int> forms;
            if (on(Construct::TimedFacts)) forms.push_back(0);
            if (on(Construct::CloseTimedFacts)) forms.insert(forms.end(), {1, 1});
            if (on(Construct::TimedFactsAtAndBefore0)) forms.push_back(2);
            if (on(Construct::CloseTimedFactsBefore0)) forms.push_back(3);
            if (on(Construct::CloseTimedFactsThroughArguments) && constant_object_) forms.push_back(4);
            if (on(Construct::TimedFactsNear0)) forms.push_back(5);
            if (forms.empty()) return;
            const std::vector<Micros> gaps = {1, 4, 5, 9, 10, 11, 20, 1000, kSecond / 100, 0, 1000, kSecond / 100};
            const int form = random_.pick(forms);
            if (form == 4) {
                // On a fluent of their own: h, which the chain gives, would
                // be taken back.
                problem_.used.insert(Construct::CloseTimedFactsThroughArguments);
                const Micros at = random_.pick(std::vector<Micros>{kSecond / 2, 3 * kSecond});
                const Micros g = random_.pick(gaps);
                if (std::find(declarations_.begin(), declarations_.end(), "fluent boolean e(L x) := false;") ==
                    declarations_.end())
                    declare("fluent boolean e(L x) := false;");
                timed(at, "e(c) := true");
                timed(at + g, "e(l1) := false");
                // Two writes of e(l1) at one instant: no plan.
                if (g == 0 || !e_times_.insert(at).second || !e_times_.insert(at + g).second) spoiled_ = true;
                if (g > 0 && g < 10) problem_.may_be_refused_as_close = true;
                if (random_.chance(40)) goals_.push_back("goal [end] not e(l1);");
                continue;
            }
            declare("fluent boolean " + z + ";");
            bool last = false;
            bool at_zero = false;
            if (form == 0) {
                problem_.used.insert(Construct::TimedFacts);
                const Micros at = random_.pick(std::vector<Micros>{kSecond / 4, kSecond, 2 * kSecond, 5 * kSecond});
                timed(at, z + " := true");
                last = true;
                if (random_.chance(40)) {
                    timed(at + kSecond, z + " := false");
                    last = false;
                }
            } else {
                const Construct c = form == 1   ? Construct::CloseTimedFacts
                                    : form == 2 ? Construct::TimedFactsAtAndBefore0
                                    : form == 3 ? Construct::CloseTimedFactsBefore0
                                                : Construct::TimedFactsNear0;
                problem_.used.insert(c);
                const Micros at = form == 1   ? random_.pick(std::vector<Micros>{kSecond / 2, kSecond, 3 * kSecond})
                                  : form == 2 ? random_.pick(std::vector<Micros>{-kSecond, 0})
                                  : form == 3 ? random_.pick(std::vector<Micros>{-kSecond, -kSecond / 2, -30})
                                              : random_.pick(std::vector<Micros>{1, 4, 10, 15});
                const Micros g = form == 2 ? kSecond / 2 : random_.pick(gaps);
                at_zero = at == 0;
                const bool second = random_.chance(70);
                timed(at, z + " := true");
                timed(at + g, z + " := " + (second ? "false" : "true"));
                last = !second;
                // Two writes of one fluent at one instant: no plan.
                if (g == 0) spoiled_ = true;
                // Two that plans, read to 5 decimals, may put at one instant.
                if (at > 0 && g > 0 && g < 10) problem_.may_be_refused_as_close = true;
                if (form != 2 && g < 20 && use(Construct::TimedConditionsNearTimedFacts, 50)) {
                    // It reads the state before the write at its instant:
                    // z, from the first write; "not z", the second's value,
                    // leaves the problem without plans.
                    const bool reads_the_write = second && g > 0 && random_.chance(30);
                    goals_.push_back("[" + decimal(at + g) + "] " + (reads_the_write ? "not " : "") + z + ";");
                    if (reads_the_write) spoiled_ = true;
                    if (g > 0 && g < 10) problem_.may_be_refused_as_close = true;
                }
            }
            if (!at_zero) value("[start] " + z + " := false;");
            // Read by the goal.
            if (random_.chance(40)) goals_.push_back(std::string("goal [end] ") + (last ? "" : "not ") + z + ";");
        }
    }

    // Actions beside the chain: a shortcut that needs what no plan gives, a
    // spoiler that takes a token back, one that touches the timed fluents.
    void other_actions() {
        if (!use(Construct::OtherActions, 50)) return;
        const int count = random_.chance(25) ? 2 : 1;
        for (int j = 0; j < count; ++j) {
            const std::string name = "u" + std::to_string(j);
            std::vector<std::string> lines = {"duration := " + decimal(random_.pick(std::vector<Micros>{kSecond / 2, kSecond, 2 * kSecond})) + ";"};
            const int i = random_.below(chain_length_ + 1);
            const std::string t = "t" + std::to_string(i);
            switch (random_.below(4)) {
                case 0:
                    // Takes a token back.
                    lines.push_back("[start] " + t + ";");
                    lines.push_back("[end] " + t + " := false;");
                    break;
                case 1:
                    // Gives the last token through a fluent nothing gives.
                    declare("fluent boolean key" + std::to_string(j) + " := false;");
                    lines.push_back("[start] key" + std::to_string(j) + ";");
                    lines.push_back("[end] t" + std::to_string(chain_length_) + " := true;");
                    break;
                case 2:
                    // Gives a token early, with the one before it.
                    lines.push_back("[start] " + t + ";");
                    lines.push_back("[all] t0;");
                    if (i < chain_length_) lines.push_back("[end] t" + std::to_string(i + 1) + " := true;");
                    if (counter_) lines.push_back("[end] n := n + 1;");
                    break;
                default:
                    // Spoils the condition of the problem, or does nothing.
                    if (safe_) lines.push_back("[end] safe := false;");
                    if (!objects_.empty()) lines.push_back("[end] h(" + random_.pick(objects_) + ") := false;");
                    break;
            }
            std::string text = "action " + name + "() {\n";
            for (const auto& line : lines) text += "  " + line + "\n";
            actions_.push_back(text + "};");
            inner_points_[name] = 0;
        }
    }

    // A statement that no plan meets.
    void unsolvable() {
        spoiled_ = true;
        switch (random_.below(4)) {
            case 0:
                declare("fluent boolean never := false;");
                goals_.push_back("goal [end] never;");
                break;
            case 1:
                if (timed_conditions_ && on(Construct::TimedFactsAtAndBefore0) && t0_before_0_ < -kSecond / 4) {
                    // The first token, given before 0, goes before any step
                    // may start.
                    timed(-kSecond / 4, "t0 := false");
                    problem_.used.insert(Construct::TimedFactsAtAndBefore0);
                    break;
                }
                [[fallthrough]];
            case 2:
                if (counter_) {
                    goals_.push_back("goal [end] n == " + std::to_string(chain_length_ + 2) + ";");
                    break;
                }
                [[fallthrough]];
            default:
                // The chain's first link is never made, though every plan
                // needs it.
                goals_.push_back("[all] not t1;");
                break;
        }
    }

    void planted_plans() {
        const Meant chain = spoiled_ ? Meant::Invalid : unsure_ ? Meant::Either : Meant::Valid;
        std::ostringstream plan;
        for (const auto& step : chain_) plan << decimal(step.start) << ": " << step.call << " [" << decimal(step.duration) << "]\n";
        problem_.planted_plans.push_back({plan.str(), chain});
        // The same steps started at 0, one after the other: valid where the
        // timed statements do not keep them waiting.
        std::ostringstream early;
        Micros at = 0;
        for (const auto& step : chain_) {
            early << decimal(at) << ": " << step.call << " [" << decimal(step.duration) << "]\n";
            at += step.duration + kSecond / 100;
        }
        if (early.str() != plan.str())
            problem_.planted_plans.push_back({early.str(), waits_ && chain == Meant::Valid ? Meant::Either : chain});
        // Where no plan meets a statement, the chain is invalid already and
        // a second invalid plan tells nothing more, while undo and redo,
        // which undo may start again and again, only widen the space the
        // planners walk to find that no plan exists.
        if (!spoiled_) spoiled_plan(plan.str(), chain);
        if (chain == Meant::Valid) plans_invalid_for_one_cause();
    }

    static std::string plan_text(std::vector<Planted> steps) {
        std::stable_sort(steps.begin(), steps.end(), [](const Planted& a, const Planted& b) { return a.start < b.start; });
        std::string text;
        for (const auto& step : steps)
            text += decimal(step.start) + ": " + step.call + " [" + decimal(step.duration) + "]\n";
        return text;
    }

    // The planted plan changed so that it breaks one statement of the
    // problem, each a different kind: a step's duration below what its
    // action allows; a goal at a time met too late; two steps writing one
    // fluent at one instant; a step reading through a fluent argument at
    // the instant another step writes what it names; a step reading,
    // inside an uncertain step's run, what that step's end takes away,
    // which holds at its longest duration only; a forall condition broken
    // for the last object.
    void plans_invalid_for_one_cause() {
        const auto invalid = [this](const std::vector<Planted>& steps) {
            problem_.planted_plans.push_back({plan_text(steps), Meant::Invalid});
        };
        const std::size_t last = static_cast<std::size_t>(chain_length_ - 1);
        for (std::size_t k = 0; k <= last; ++k) {
            if (!chain_[k].plain_duration) continue;
            std::vector<Planted> steps = chain_;
            steps[k].duration = chain_[k].shortest / 2;
            invalid(steps);
            break;
        }
        if (last_token_goal_) {
            std::vector<Planted> steps = chain_;
            steps[last].start += kSecond / 2;
            invalid(steps);
        }
        {
            std::vector<Planted> steps = chain_;
            steps.push_back(chain_[last]);
            invalid(steps);
        }
        for (std::size_t k = 0; k <= last; ++k) {
            const Planted& step = chain_[k];
            if (step.uncertain_low == 0) continue;
            actions_.push_back("action listen() {\n  duration := 0.1;\n  [start] calm;\n};");
            std::vector<Planted> steps = chain_;
            steps.push_back({step.start + (step.uncertain_low + step.duration) / 2, "listen()", kSecond / 10});
            invalid(steps);
            break;
        }
        if (accept_step_ != 0) {
            // accept() started at give()'s end, reading what give() writes.
            std::vector<Planted> steps = chain_;
            steps[accept_step_ - 1].start -= kSecond / 100;
            invalid(steps);
        }
        const Micros before = kSecond / 10 + kSecond / 50;
        if (on(Construct::SpoiledForallConditions) && !objects_.empty()) {
            for (std::size_t k = 0; k <= last; ++k) {
                const Planted& step = chain_[k];
                if (!step.reads_forall || step.start < before) continue;
                problem_.used.insert(Construct::SpoiledForallConditions);
                actions_.push_back("action spoil(L x) {\n  duration := 0.1;\n  [end] bad(x) := true;\n};");
                std::vector<Planted> steps = chain_;
                steps.push_back({step.start - before, "spoil(" + objects_.back() + ")", kSecond / 10});
                invalid(steps);
                break;
            }
        }
    }

    // The planted plan with a token taken back and given again inside the
    // run of a chain step that needs it over its whole run: invalid, on the
    // problem and on its written forms alike, for the condition over the
    // run only (the token holds at the step's start and end). Two actions
    // beside the chain do it: undo takes the token back, redo, which only
    // undo enables, gives it again.
    //
    // Where the planted plan is meant to be valid, also the planted plan
    // with undo and redo after its last step, redo starting half of
    // "plan-epsilon" (0.01) after undo's end gives undone, which redo's
    // start reads: invalid for those two happenings alone, which
    // `validate` and the replay keep at least "plan-epsilon" apart.
    void spoiled_plan(const std::string& plan, Meant chain) {
        for (int k = 0; k < chain_length_; ++k) {
            const Planted& step = chain_[static_cast<std::size_t>(k)];
            if (!step.holds_token) continue;
            const std::string t = "t" + std::to_string(k);
            declare("fluent boolean undone := false;");
            actions_.push_back("action undo() {\n  duration := 0.1;\n  [start] " + t + ";\n  [end] " + t +
                               " := false;\n  [end] undone := true;\n};");
            actions_.push_back("action redo() {\n  duration := 0.1;\n  [start] undone;\n  [end] " + t +
                               " := true;\n};");
            const Micros middle = step.start + step.duration / 2;
            problem_.planted_plans.push_back({plan + decimal(middle - kSecond / 10) + ": undo() [0.1]\n" +
                                                  decimal(middle + kSecond / 100) + ": redo() [0.1]\n",
                                              Meant::Invalid});
            if (chain == Meant::Valid) {
                Micros last = 0;
                for (const auto& s : chain_) last = std::max(last, s.start + s.duration);
                const Micros undo = last + kSecond / 100;
                const Micros redo = undo + kSecond / 10 + kSecond / 200;
                problem_.planted_plans.push_back(
                    {plan + decimal(undo) + ": undo() [0.1]\n" + decimal(redo) + ": redo() [0.1]\n", Meant::Invalid});
            }
            return;
        }
    }

    GeneratedProblem finish() {
        std::ostringstream text;
        for (const auto& line : declarations_) text << line << "\n";
        for (const auto& line : values_) text << line << "\n";
        for (const auto& line : timed_) text << line << "\n";
        if (!member_statements_.empty()) {
            // The member action is the chain's last step; its type was
            // declared with a placeholder action.
            std::string body;
            for (const auto& line : member_statements_) body += "    " + line + "\n";
            std::string declared = text.str();
            const std::string placeholder = "    duration := 1;\n    [start] ready and cap > 1;\n    [end] ready := false;\n";
            declared.replace(declared.find(placeholder), placeholder.size(),
                             "    duration := 1;\n    [start] ready and cap > 1;\n" + body);
            text.str(declared);
            text.seekp(0, std::ios_base::end);
        }
        for (const auto& action : actions_) text << action << "\n";
        for (const auto& line : goals_) text << line << "\n";
        if (!metric_.empty()) text << metric_ << "\n";
        problem_.anml = text.str();
        // Three happenings a step at most, the timed instants, the shortest
        // ends of uncertain durations, the initial state and the end, and
        // room to spare.
        std::size_t happenings = 0;
        for (const auto& step : chain_) {
            const auto name = step.call.substr(step.call.find('.') + 1, step.call.find('(') - step.call.find('.') - 1);
            happenings += 2 + static_cast<std::size_t>(inner_points_[name]);
        }
        problem_.horizon = static_cast<long>(happenings + timed_times_.size()) + uncertain_steps_ + 4;
        return problem_;
    }



    Random random_;
    // The sequence the constructs of constructs_pending_fixes() draw from.
    Random aside_;
    // The sequence of the constructs added since, drawn the same way, so
    // that they add to the problems of the seeds and leave the rest alone.
    Random more_;
    // The sequence of the constructs added last, drawn all at once before
    // the problem is made.
    Random later_;
    struct LaterDraws {
        bool divisor = false;
        int divisor_form = 0;
        bool divisor_zero = false;
        bool set_through_c = false;
        bool subset = false;
        bool near_write = false;
        bool metric_before = false;
        bool slow_twin = false;
        bool long_or_pair = false;
    } later_draws_;
    // The sequence of the constructs that try the readings every planner
    // and `validate` share, drawn all at once before the problem is made.
    Random newest_;
    struct NewestDraws {
        bool fluent_dividend = false;
        bool spill = false;
        int spill_form = 0;
        bool from_end = false;
        bool strict = false;
        bool strict_upper = false;
        bool watch = false;
        bool one_instant = false;
        int one_instant_form = 0;
        bool ranked = false;
        int ranked_form = 0;
    } newest_draws_;
    // The metric on score and whether it is minimised.
    bool ranked_ = false;
    bool ranked_lowers_ = false;
    // The place in chain_ of accept(), from 1; 0 without it.
    std::size_t accept_step_ = 0;
    Constructs enabled_;
    GeneratedProblem problem_;
    int chain_length_ = 1;
    int time_constants_ = 0;
    int uncertain_steps_ = 0;
    bool counter_ = false;
    bool increase_ = false;
    bool floats_ = false;
    bool constants_ = false;
    // The value of the constant j that reads k, 0 without it.
    int j_ = 0;
    bool constant_object_ = false;
    // w is given by a forall.
    bool forall_weights_ = false;
    // The constant set s that holds every object, and the set fluent held
    // that the action take adds an object to.
    bool constant_set_ = false;
    bool sets_ = false;
    // What the first step needs besides t0.
    std::vector<std::string> first_lines_;
    std::string metric_;
    // The whole second the idle statements of a metric follow; 0 without.
    Micros idle_base_ = 0;
    // No plan meets a statement of the problem.
    bool spoiled_ = false;
    // The planted plan's validity is `validate`'s to decide.
    bool unsure_ = false;
    // The chain waits for a timed statement: started at 0, its steps may
    // find a condition not yet met.
    bool waits_ = false;
    // The times of the timed statements on e.
    std::set<Micros> e_times_;
    // When t0 is given before 0; 0 where it is not.
    Micros t0_before_0_ = 0;
    bool forall_condition_ = false;
    // The chain raises lvl by 0.5 a step.
    bool level_ = false;
    // The problem has calm, which an uncertain step's end makes false.
    bool calm_ = false;
    // The problem has a goal at a time on the chain's last token.
    bool last_token_goal_ = false;
    bool members_ = false;
    bool safe_ = false;
    // Whether conditions of the problem may have times besides its start,
    // its end and all of it.
    bool timed_conditions_ = true;
    // The problem has nothing the PDDL writer refuses.
    bool pddl_profile_ = false;
    std::string member_object_;
    std::vector<std::string> member_statements_;
    std::vector<std::string> objects_;
    std::map<std::string, int> weights_;
    std::set<std::string> goal_objects_;
    Micros first_start_ = 0;
    std::vector<std::string> declarations_, values_, timed_, actions_, goals_;
    std::set<Micros> timed_times_;
    // Per action, the instants inside its run that its statements name.
    std::map<std::string, int> inner_points_;
    std::vector<Planted> chain_;
    std::vector<Micros> ends_;
};

inline GeneratedProblem generate_problem(std::uint64_t seed, const Constructs& enabled) {
    return ProblemGenerator(seed, enabled).make();
}

}  // namespace ruvel::testing::generated
