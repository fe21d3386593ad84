/*
 * Checks a network of time points under difference constraints, once in exact rationals and once
 * in doubles. A constraint a - b <= c raises b's label to at least a's label minus c, and raises
 * spread along the lists of recorded constraints until nothing moves or a cycle shows that no
 * schedule exists. A TNInterpreter turns keys into dense ids, and one interpreter often serves
 * several networks, so their labels can be compared by id. The templates run one table of cases
 * over both number types, and check trials and batches against a plain copy that takes the same
 * constraints one by one.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/temporal_network.h"

namespace {

using ruvel::Bound;
using ruvel::rational;
using ruvel::TemporalNetwork;
using ruvel::TNInterpreter;

// Keys of the planner's kind: an event pointer and an index. Points are named
// by the index alone here.
namespace tp = ruvel::tp;
using Key = std::pair<tp::Event*, unsigned long>;
// The event pointer is null in every key, so two keys are equal exactly when their indices are.
Key k(unsigned long i) { return {nullptr, i}; }

using DoubleTN = TemporalNetwork<Key, double>;
using RationalTN = TemporalNetwork<Key, rational>;

// Parsed from text so that it is exactly 1/100; a double literal 0.01 would carry its rounding
// into the rational networks.
const rational kEps = ruvel::rational_from_string("0.01");

// An exact fraction: r(499995, 100000) is 4.99995 with no rounding, which the cases with tiny
// excesses depend on.
rational r(long n, long d = 1) { return rational(ruvel::integer(n), ruvel::integer(d)); }

// One add_le: time(a) - time(b) <= c, with points named by index.
struct Le {
    // A negative bound is a minimum distance: {0, 1, -5} says that point 1 comes at least 5 after
    // point 0.
    unsigned long a, b;
    rational c;
};

// Adds the constraints in list order through the shared interpreter. Order matters twice: new
// points get their ids by first sight, and once the network is inconsistent, later constraints
// still name points but are not recorded.
template <typename TN>
void apply(TN& tn, TNInterpreter<Key>& in, const std::vector<Le>& les) {
    using T = std::decay_t<decltype(tn.epsilon)>;
    // The bound is turned into the network's own number type here, so one table of rationals feeds
    // both kinds of network.
    for (const auto& le : les) tn.add_le(in, k(le.a), k(le.b), static_cast<T>(le.c));
}

// One base network with its expected outcome. When the constraints admit no schedule, labels stays
// empty and is not read.
struct Case {
    std::string name;
    std::vector<Le> les;
    bool consistent;
    std::vector<rational> labels;  // by point index, when consistent
};

// Cases that hold in exact and floating arithmetic alike.
std::vector<Case> common_cases() {
    // LaterTighterBoundPropagates shows a raise travelling on: the first two bounds put point 1 at
    // 2 and point 2 at 3, then the bound -4 lifts point 1 to 4 and, through the recorded edge,
    // point 2 to 5. In LongestPathWins point 2 is seen before point 1, so ids and point indices
    // differ there.
    return {
        {"LooseConstraintMovesNothing", {{0, 1, 5}}, true, {0, 0}},
        {"NegativeBoundRaisesTarget", {{0, 1, -5}}, true, {0, 5}},
        {"RaiseChains", {{0, 1, -5}, {1, 2, -2}}, true, {0, 5, 7}},
        {"CycleWithExcessIsUnsat", {{0, 1, -5}, {1, 0, 4}}, false, {}},
        {"TightCycleIsConsistent", {{0, 1, -5}, {1, 0, 5}}, true, {0, 5}},
        {"NegativeSelfLoopIsUnsat", {{0, 0, -1}}, false, {}},
        {"ZeroSelfLoopIsConsistent", {{0, 0, 0}}, true, {0}},
        {"LaterTighterBoundPropagates", {{0, 1, -2}, {1, 2, -1}, {0, 1, -4}}, true, {0, 4, 5}},
        {"LongestPathWins", {{0, 2, -1}, {0, 1, -3}, {1, 2, -3}}, true, {0, 3, 6}},
        {"CycleFoundThroughChain", {{0, 1, -1}, {1, 2, -1}, {2, 0, 1}}, false, {}},
        {"EqualityChainIsConsistent", {{0, 1, -2}, {1, 0, 2}, {1, 2, -3}, {2, 1, 3}}, true, {0, 2, 5}},
    };
}

// Builds every case in a fresh network with a fresh interpreter, so no ids or labels carry over.
// The solution is read by key, not by id, since ids follow first sight.
template <typename TN>
void run_cases(const std::vector<Case>& cases) {
    using T = std::decay_t<decltype(std::declval<TN>().epsilon)>;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNInterpreter<Key> in;
        TN tn(kEps);
        apply(tn, in, c.les);
        EXPECT_EQ(tn.consistent, c.consistent);
        // Asking an inconsistent network for its solution throws, so such a case ends with the
        // flag.
        if (!c.consistent) continue;
        auto sol = tn.get_min_makespan_solution(in);
        // A failed ASSERT returns from this function, so the remaining cases of the table are
        // skipped as well.
        ASSERT_EQ(sol.size(), c.labels.size());
        for (std::size_t i = 0; i < c.labels.size(); ++i)
            EXPECT_EQ(sol.at(k(i)), static_cast<T>(c.labels[i])) << "point " << i;
    }
}

TEST(TemporalNetwork, RationalNetworkSchedulesEarliestTimes) { run_cases<RationalTN>(common_cases()); }

TEST(TemporalNetwork, DoubleNetworkSchedulesEarliestTimes) { run_cases<DoubleTN>(common_cases()); }

TEST(TemporalNetwork, ExactNetworksLetNoViolationPass) {
    // However small the excess of a cycle, or the raise a constraint forces
    // against epsilon: a duration of a ten-thousandth keeps its value.
    const rational trillionth = r(1, 1000000) * r(1, 1000000);
    // Each cycle is judged by the sum of its bounds: -5 + 4.99995 is -0.00005, below zero and so
    // without a schedule, while -1/10000 + 1/10000 is exactly zero and holds.
    run_cases<RationalTN>({
        {"ExcessOfAHundredthOfEpsilon", {{0, 1, -5}, {1, 0, r(499995, 100000)}}, false, {}},
        {"ExcessOfATrillionth", {{0, 1, -5}, {1, 0, r(5) - trillionth}}, false, {}},
        {"RaiseOfAHundredthOfEpsilon", {{0, 1, -r(1, 10000)}, {1, 0, r(1, 10000)}}, true, {0, r(1, 10000)}},
        {"RaiseOfATrillionth", {{0, 1, -trillionth}, {1, 2, -trillionth}}, true, {0, trillionth, r(2) * trillionth}},
    });
}

TEST(TemporalNetwork, DoubleNetworksLetOnlyTheirRoundingPass) {
    // One interpreter serves the three networks. Points 0, 1 and 2 get their ids from the first,
    // so the lookups further down give the same ids for the others.
    TNInterpreter<Key> in;
    // 0.1 + 0.2 is a little more than 0.3 in doubles: the cycle is tight.
    DoubleTN rounded(kEps);
    // Coming back to point 0 would raise it by about 5.5e-17. That lies under the tolerance of
    // 1e-9, so it counts as rounding and the label stays exactly 0.
    apply(rounded, in, {{0, 1, -r(1, 10)}, {1, 2, -r(2, 10)}, {2, 0, r(3, 10)}});
    EXPECT_TRUE(rounded.consistent);
    EXPECT_EQ(rounded.labels.at(in.get_id(k(0))), 0.0);
    EXPECT_NEAR(rounded.labels.at(in.get_id(k(2))), 0.3, 1e-15);
    // Times far below epsilon are kept, and so are violations.
    DoubleTN tiny(kEps);
    apply(tiny, in, {{0, 1, -r(1, 10000)}, {1, 2, -r(1, 100000)}});
    EXPECT_DOUBLE_EQ(tiny.labels.at(in.get_id(k(2))), 0.00011);
    DoubleTN excess(kEps);
    // The cycle is short by a millionth: far less than epsilon, yet a thousand times the
    // tolerance, so it must be found.
    apply(excess, in, {{0, 1, -5}, {1, 0, r(5) - r(1, 1000000)}});
    EXPECT_FALSE(excess.consistent);
}

TEST(TemporalNetwork, ToleranceIsNoneExactlyAndRoundingInDoubles) {
    RationalTN tn(kEps);
    EXPECT_EQ(tn.epsilon, r(1, 100));
    EXPECT_EQ(tn.tolerance, r(0));
    EXPECT_TRUE(tn.consistent);
    // For epsilon 0.01 a hundredth would be 1e-4, but the tolerance expected is 1e-9; the next
    // check has an epsilon small enough for the hundredth to count.
    EXPECT_DOUBLE_EQ(DoubleTN(kEps).tolerance, 1e-9);
    // A hundredth of a smaller epsilon.
    EXPECT_DOUBLE_EQ(DoubleTN(r(1, 1000000000)).tolerance, 1e-11);
}

// A double network says when a label passes the time beyond which its
// spacing exceeds half its tolerance (2^51 tolerances, 2.25 * 10^6 for
// epsilon 0.01): there 10^15 + 0.01 is 10^15, and a cycle short by epsilon
// passes unseen. The flag stays through copies and rolled-back trials; exact
// networks never set it, and see that cycle.
TEST(TemporalNetwork, DoubleNetworksSayWhenTheirTimesPassTheirPrecision) {
    // 2^51 * 10^-9 is about 2251799.81, so this whole number lies just under the limit and
    // 2251800, used next, just over it.
    const rational limit = r(2251799);  // just below 2^51 * 10^-9
    TNInterpreter<Key> in;
    DoubleTN below(kEps);
    apply(below, in, {{0, 1, -limit}});
    EXPECT_FALSE(below.beyond_precision);
    DoubleTN beyond(kEps);
    apply(beyond, in, {{0, 1, -r(2251800)}});
    EXPECT_TRUE(beyond.beyond_precision);
    EXPECT_TRUE(DoubleTN(beyond).beyond_precision);

    // The trial pushes point 2 to about 10^15 and is then undone. The labels go back but the flag
    // does not, so a caller can still tell that an answer given during the trial may have been
    // imprecise.
    DoubleTN::Trial trial;
    below.begin_trial(trial);
    below.add_le(in.get_id(k(1)), in.get_id(k(2)), -1e15);
    below.rollback();
    EXPECT_TRUE(below.beyond_precision);

    // b at least epsilon after a, a no earlier than b: no schedule.
    const std::vector<Le> short_by_epsilon = {
        {0, 1, -r(1000000000000000)}, {1, 2, -kEps}, {2, 1, r(0)}};
    // Doubles near 10^15 lie 0.125 apart, so adding 0.01 leaves point 2 on the same value as point
    // 1 and the bound back to point 1 seems to hold. The exact network sees the cycle sum of
    // -0.01.
    DoubleTN coarse(kEps);
    apply(coarse, in, short_by_epsilon);
    EXPECT_TRUE(coarse.beyond_precision);
    RationalTN exact(kEps);
    apply(exact, in, short_by_epsilon);
    EXPECT_FALSE(exact.consistent);
    EXPECT_FALSE(exact.beyond_precision);
}

TEST(TemporalNetwork, NewNetworkHasEmptySolution) {
    TNInterpreter<Key> in;
    RationalTN tn(kEps);
    EXPECT_TRUE(tn.labels.empty());
    EXPECT_TRUE(tn.get_min_makespan_solution(in).empty());
}

TEST(TemporalNetwork, AddLeNamesPointsInOrderOfFirstSight) {
    TNInterpreter<Key> in;
    DoubleTN tn(kEps);
    // The first argument is named before the second, whatever the indices are. The bound 5 is
    // loose, so both labels stay at 0.
    tn.add_le(in, k(7), k(3), 5);
    EXPECT_EQ(in.ids.at(k(7)), 0u);
    EXPECT_EQ(in.ids.at(k(3)), 1u);
    EXPECT_EQ(in.keys.at(1), k(3));
    EXPECT_EQ(in.next_id, 2u);
    EXPECT_EQ(tn.labels.at(0), 0.0);
    EXPECT_EQ(tn.labels.at(1), 0.0);
    EXPECT_EQ(in.get_id(k(3)), 1u);
}

TEST(TemporalNetwork, AddConstraintKeepsOnlyTighterBounds) {
    // One call of add_constraint and whether it should report the bound as new. At equal values a
    // strict bound is tighter than a non-strict one.
    struct Step {
        double value;
        bool strict;
        bool recorded;
    };
    struct Seq {
        std::string name;
        std::vector<Step> steps;
    };
    // In LooserAfterTighterRecord the bound -4 is tighter than the first one, -3, but not than the
    // tightest, -5. It must be turned down, so the comparison has to be with the tightest bound on
    // record.
    const std::vector<Seq> seqs = {
        {"SameTwice", {{-3, false, true}, {-3, false, false}}},
        {"Looser", {{-3, false, true}, {-2, false, false}}},
        {"Tighter", {{-3, false, true}, {-4, false, true}}},
        {"StrictAfterNonStrict", {{-3, false, true}, {-3, true, true}}},
        {"NonStrictAfterStrict", {{-3, true, true}, {-3, false, false}}},
        {"StrictTwice", {{-3, true, true}, {-3, true, false}}},
        {"LooserAfterTighterRecord", {{-3, false, true}, {-5, false, true}, {-4, false, false}}},
    };
    // A fresh network for each sequence, so a step is compared just with the steps before it in
    // its own sequence.
    for (const auto& seq : seqs) {
        SCOPED_TRACE(seq.name);
        DoubleTN tn(kEps);
        tn.add_time_point(0);
        tn.add_time_point(1);
        for (const auto& st : seq.steps)
            EXPECT_EQ(tn.add_constraint(0, 1, Bound<double>{st.value, st.strict}), st.recorded);
        // Labels never move in add_constraint.
        EXPECT_EQ(tn.labels.at(1), 0.0);
    }
}

TEST(TemporalNetwork, RepeatedOrLooserConstraintMovesNoLabel) {
    TNInterpreter<Key> in;
    RationalTN tn(kEps);
    apply(tn, in, {{0, 1, -5}, {1, 2, -2}});
    const auto before = tn.labels;
    // Holding the head keeps the old cell alive, so a newly made cell cannot take its address and
    // pass for it in the comparison below.
    const auto head = tn.neighbours.at(0);
    apply(tn, in, {{0, 1, -5}, {0, 1, -4}});
    EXPECT_EQ(tn.labels, before);
    EXPECT_EQ(tn.neighbours.at(0), head);  // nothing prepended
}

TEST(TemporalNetwork, DifferentTargetsShareOneListNewestFirst) {
    DoubleTN tn(kEps);
    for (unsigned i = 0; i < 3; ++i) tn.add_time_point(i);
    EXPECT_TRUE(tn.add_constraint(0, 1, {-1, false}));
    EXPECT_TRUE(tn.add_constraint(0, 2, {-2, false}));
    // The tighter bound goes in front and the old cell for the same target stays behind it. A walk
    // from the head therefore meets the tightest bound of a target first.
    EXPECT_TRUE(tn.add_constraint(0, 1, {-3, false}));
    std::vector<std::pair<unsigned, double>> cells;
    for (auto* c = tn.neighbours.at(0).get(); c; c = c->next.get()) cells.emplace_back(c->to, c->value);
    const std::vector<std::pair<unsigned, double>> expected = {{1, -3}, {2, -2}, {1, -1}};
    EXPECT_EQ(cells, expected);
}

TEST(TemporalNetwork, InconsistentNetworkStillNamesPointsButRecordsNothing) {
    TNInterpreter<Key> in;
    RationalTN tn(kEps);
    apply(tn, in, {{0, 0, -1}});
    ASSERT_FALSE(tn.consistent);
    // Taken after the failure, so the comparison below shows what the later constraint does to a
    // network already inconsistent.
    const auto lists = tn.neighbours;
    // In a consistent network this would lift point 6 to 10. Here both points get an id and a
    // label, and the label stays 0.
    apply(tn, in, {{5, 6, -10}});
    EXPECT_EQ(in.ids.at(k(5)), 1u);
    EXPECT_EQ(in.ids.at(k(6)), 2u);
    EXPECT_EQ(tn.labels.at(1), rational(0));
    EXPECT_EQ(tn.labels.at(2), rational(0));
    EXPECT_EQ(tn.neighbours, lists);
    // Reading a schedule from an inconsistent network throws rather than giving labels that are no
    // solution; get_value does the same below.
    try {
        tn.get_min_makespan_solution(in);
        FAIL() << "expected TemporalNetworkIsUnsat";
    } catch (const ruvel::TemporalNetworkIsUnsat& e) {
        EXPECT_STREQ(e.what(), "TemporalNetworkIsUnsat: ");
    }
    EXPECT_THROW(tn.get_value(in, k(5)), ruvel::TemporalNetworkIsUnsat);
}

TEST(TemporalNetwork, FailedCheckKeepsRaisedLabelsAndConstraint) {
    TNInterpreter<Key> in;
    DoubleTN tn(kEps);
    // Nothing is undone when a check fails, so whoever wants to go on from the state before must
    // try the constraint on a copy or inside a trial.
    apply(tn, in, {{0, 1, -5}, {1, 0, 4}});
    ASSERT_FALSE(tn.consistent);
    // The cycle 0 -> 1 -> 0 raised point 0 to 1 before coming back.
    EXPECT_EQ(tn.labels.at(in.ids.at(k(0))), 1.0);
    EXPECT_EQ(tn.neighbours.at(in.ids.at(k(1)))->value, 4.0);
}

TEST(TemporalNetwork, CopySharesListsAndFailsAlone) {
    TNInterpreter<Key> in;
    RationalTN source(kEps);
    apply(source, in, {{0, 1, -5}, {1, 2, -2}});
    const auto labels = source.labels;
    const auto head0 = source.neighbours.at(0);

    RationalTN copy(source);
    EXPECT_EQ(copy.neighbours.at(0).get(), head0.get());  // shared, not copied
    // Point 2 stands at 7, so this bound would put point 0 at 6, which closes a cycle in the copy.
    // Its new cell goes into the copy's lists alone, and the source still has no list for point 2.
    apply(copy, in, {{2, 0, 1}});
    EXPECT_FALSE(copy.consistent);

    EXPECT_TRUE(source.consistent);
    EXPECT_EQ(source.labels, labels);
    EXPECT_EQ(source.neighbours.count(2), 0u);
    EXPECT_EQ(source.neighbours.at(0), head0);
    EXPECT_EQ(source.get_value(in, k(2)), rational(7));
}

TEST(TemporalNetwork, CopyAndSourceGrowIndependently) {
    TNInterpreter<Key> in;
    DoubleTN source(kEps);
    apply(source, in, {{0, 1, -1}});
    DoubleTN copy = source;
    // Source and copy each put a cell of their own before the shared tail. This works because
    // adding a constraint leaves the cells already in a list as they are.
    apply(source, in, {{0, 2, -3}});
    apply(copy, in, {{0, 2, -4}});
    EXPECT_EQ(source.get_value(in, k(2)), 3.0);
    EXPECT_EQ(copy.get_value(in, k(2)), 4.0);
    // Both new heads reach the one shared cell 0 -> 1.
    EXPECT_EQ(source.neighbours.at(0)->next, copy.neighbours.at(0)->next);
}

TEST(TemporalNetwork, GetValueGivesNewKeysLabelZero) {
    TNInterpreter<Key> in;
    RationalTN tn(kEps);
    // Reading an unseen key is not a pure read: it gives the key an id in the interpreter and adds
    // a point to the network.
    EXPECT_EQ(tn.get_value(in, k(9)), rational(0));
    EXPECT_EQ(in.ids.at(k(9)), 0u);
    EXPECT_EQ(tn.labels.size(), 1u);
}

TEST(TemporalNetwork, SolutionWithUnknownIdRaisesInternalError) {
    TNInterpreter<Key> in, other;
    DoubleTN tn(kEps);
    tn.add_le(in, k(0), k(1), -1);
    try {
        // The network has points but this interpreter has named none, so the first id already
        // lacks a key. A solution must be read with the interpreter that built the network.
        tn.get_min_makespan_solution(other);
        FAIL() << "expected InternalError";
    } catch (const ruvel::InternalError& e) {
        EXPECT_STREQ(e.what(), "InternalError: The interpreter has no key for time point 0 of the temporal network");
    }
}

TEST(TemporalNetwork, LabelsNeverDecrease) {
    // A pseudo-random sequence of constraints over 12 points; after every
    // step each label is at least what it was before.
    TNInterpreter<Key> in;
    DoubleTN tn(kEps);
    unsigned long seed = 12345;
    // A fixed seed gives the same sequence on each run. The unsigned product wraps by design, and
    // the shift keeps the high bits.
    auto next = [&seed] { return (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
    std::vector<double> last(12, 0.0);
    for (int i = 0; i < 300 && tn.consistent; ++i) {
        const unsigned long a = next() % 12, b = next() % 12;
        // Bounds run from -12 to 8. The cast to long comes before the subtraction, since an
        // unsigned value below 12 would wrap to a huge number.
        const double c = static_cast<double>(static_cast<long>(next() % 21) - 12);
        tn.add_le(in, k(a), k(b), c);
        if (!tn.consistent) break;
        for (unsigned long p = 0; p < 12; ++p) {
            // Labels are stored by id while last is kept by point index, so each point goes
            // through the interpreter; points not drawn yet have no id and are skipped.
            auto it = in.ids.find(k(p));
            if (it == in.ids.end()) continue;
            const double now = tn.labels.at(it->second);
            EXPECT_GE(now, last[p]);
            EXPECT_GE(now, 0.0);
            last[p] = now;
        }
    }
}

TEST(TemporalNetwork, ConsistentScheduleMeetsEveryConstraint) {
    // Precedence chains with durations: every recorded constraint holds
    // once propagation is done.
    TNInterpreter<Key> in;
    RationalTN tn(kEps);
    std::vector<Le> les;
    for (unsigned long i = 0; i + 1 < 40; ++i) {
        // Every edge runs from a lower to a higher index, so no cycle can arise. The longer edges
        // compete with the chain: point 6 would follow point 5 at 8, but the edge from point 3, at
        // 3, asks for 6 more and puts it at 9.
        les.push_back({i, i + 1, -r(static_cast<long>(i % 5) + 1, 2)});
        if (i >= 3) les.push_back({i - 3, i, -r(static_cast<long>(i % 7), 1)});
    }
    apply(tn, in, les);
    ASSERT_TRUE(tn.consistent);
    // Walks the whole lists, so bounds since replaced by tighter ones are checked too. The
    // tolerance is zero here, which makes the comparison exact.
    for (const auto& [a, head] : tn.neighbours)
        for (auto* c = head.get(); c; c = c->next.get())
            EXPECT_LE((tn.labels.at(a) - c->value) - tn.labels.at(c->to), tn.tolerance);
}

TEST(TemporalNetwork, PairHashCombinesMembers) {
    // The pointer is an address made up for its bits and is not dereferenced. The expected hash
    // starts from that address and mixes in the second member, with h on the right still the old
    // value.
    const std::pair<int*, unsigned long> key{reinterpret_cast<int*>(0x1000), 3};
    std::uint64_t h = 0x1000;
    h ^= 3 + 0x9e3779b9ULL + (h << 6) + (h >> 2);
    EXPECT_EQ((std::hash<std::pair<int*, unsigned long>>{}(key)), h);
    const std::pair<int*, bool> flagged{reinterpret_cast<int*>(0x1000), true};
    std::uint64_t g = 0x1000;
    g ^= 1 + 0x9e3779b9ULL + (g << 6) + (g >> 2);
    EXPECT_EQ((std::hash<std::pair<int*, bool>>{}(flagged)), g);
}

// The trial of a constraint answers as adding it to a copy would, and leaves
// the network as it was: every base network of the common cases, tried with
// constraints that loosen, repeat, tighten, chain or close a cycle.
template <typename TN>
void trial_matches_copy() {
    using T = std::decay_t<decltype(std::declval<TN>().epsilon)>;
    // Over the base network {0, 1, -5}, the bounds 4, 5 and 6 from point 1 back to point 0 close a
    // failing cycle, a tight one and a loose one.
    const std::vector<Le> trials = {
        {0, 1, 5}, {0, 1, -5}, {1, 0, 4}, {1, 0, 5}, {1, 0, 6}, {0, 0, 0}, {0, 0, -1},
        {2, 0, 1}, {2, 0, 7}, {1, 2, -1}, {2, 1, 3}, {2, 1, -3}, {0, 2, -100},
    };
    for (const auto& c : common_cases()) {
        TNInterpreter<Key> in;
        TN tn(kEps);
        apply(tn, in, c.les);
        // Some base networks name fewer points than the trials use. All three are added before the
        // snapshots, so a difference in the labels can come from the trial alone.
        for (unsigned long i = 0; i < 3; ++i) tn.add_time_point(in.get_id(k(i)));
        const auto labels = tn.labels;
        const auto lists = tn.neighbours;
        for (const auto& t : trials) {
            SCOPED_TRACE(c.name + " with " + std::to_string(t.a) + " - " + std::to_string(t.b));
            // A new copy for each trial, so no constraint tried earlier affects the answer it is
            // compared with.
            TN copy(tn);
            copy.add_le(in, k(t.a), k(t.b), static_cast<T>(t.c));
            const Bound<T> bound{static_cast<T>(t.c), false};
            EXPECT_EQ(tn.would_stay_consistent(in.get_id(k(t.a)), in.get_id(k(t.b)), bound), copy.consistent);
            EXPECT_EQ(tn.labels, labels);
            EXPECT_EQ(tn.neighbours, lists);
        }
    }
}

TEST(TemporalNetwork, TrialOfAConstraintAnswersAsACopyAndChangesNothing) {
    trial_matches_copy<DoubleTN>();
    trial_matches_copy<RationalTN>();
}

// Relating one point to many at once gives the network that one constraint at
// a time gives: same labels, same lists, same flag. The batches repeat,
// tighten and loosen constraints already there, repeat a target within the
// batch, and close cycles.
template <typename TN>
void batch_matches_one_by_one() {
    using T = std::decay_t<decltype(std::declval<TN>().epsilon)>;
    // Each target pairs a point with the bound on time(from) - time(target), so a negative number
    // puts the target after the source.
    struct Batch {
        std::string name;
        unsigned from;
        std::vector<std::pair<unsigned, rational>> targets;
    };
    // Over {0, 1, -5}, RepeatsAndTightens first repeats the recorded bound, then lifts point 1
    // from 5 to 6; ClosesACycle asks point 0 to be at least 5 - 4 = 1, which comes back round to
    // point 1.
    const std::vector<Batch> batches = {
        {"Fresh", 3, {{0, 0}, {1, -1}, {2, 0}}},
        {"RepeatsAndTightens", 0, {{1, -5}, {1, -6}, {2, 1}}},
        {"LooserThanRecorded", 0, {{1, 0}, {2, 4}}},
        {"SameTargetTwiceInTheBatch", 2, {{1, 0}, {4, -2}, {1, -1}}},
        {"ClosesACycle", 1, {{0, 4}, {2, -1}}},
        {"NewPointsBelowTheSource", 9, {{5, -1}, {7, -2}, {6, 0}}},
        {"Empty", 0, {}},
    };
    for (const auto& c : common_cases()) {
        for (const auto& batch : batches) {
            SCOPED_TRACE(c.name + " / " + batch.name);
            TNInterpreter<Key> in;
            TN one(kEps);
            apply(one, in, c.les);
            TN many(one);
            std::vector<std::pair<unsigned, T>> targets;
            // Targets are named before the source, so in NewPointsBelowTheSource the new targets
            // get lower ids than point 9.
            for (const auto& [b, w] : batch.targets) targets.emplace_back(in.get_id(k(b)), static_cast<T>(w));
            const unsigned from = in.get_id(k(batch.from));
            for (const auto& [b, w] : targets) one.add_le(from, b, w);
            many.add_le_from(from, targets);
            EXPECT_EQ(many.consistent, one.consistent);
            EXPECT_EQ(many.labels, one.labels);
            // Equal sizes, together with finding each point of one in the other, show that both
            // networks hold lists for the same points.
            ASSERT_EQ(many.neighbours.size(), one.neighbours.size());
            for (const auto& [point, head] : one.neighbours) {
                // Each network made its own new cells, so the lists are compared by content and
                // order, not by pointer.
                std::vector<std::pair<unsigned, T>> a, b;
                for (auto* x = head.get(); x; x = x->next.get()) a.emplace_back(x->to, x->value);
                for (auto* x = many.neighbours.at(point).get(); x; x = x->next.get()) b.emplace_back(x->to, x->value);
                EXPECT_EQ(a, b) << "list of point " << point;
            }
        }
    }
}

TEST(TemporalNetwork, RelatingOnePointToManyEqualsOneConstraintAtATime) {
    batch_matches_one_by_one<DoubleTN>();
    batch_matches_one_by_one<RationalTN>();
}

// A trial of several constraints, some on new points and some through
// add_le_from, sees what a copy given the same constraints sees (flag and
// labels), and its rollback gives back the network exactly: labels, points,
// lists and flag. A copy made during a trial is a network of its own. One log
// serves every trial, so later trials reuse the cells earlier ones made.
template <typename TN>
void trials_undo_everything() {
    using T = std::decay_t<decltype(std::declval<TN>().epsilon)>;
    // The constraints and the batch to add inside one trial. The log that the network writes to is
    // a different type, TN::Trial.
    struct Trial {
        std::string name;
        std::vector<Le> les;
        unsigned from;  // then relates `from` to the batch's targets
        std::vector<std::pair<unsigned long, rational>> batch;
    };
    const std::vector<Trial> trials = {
        {"Nothing", {}, 0, {}},
        {"RaisesAChain", {{0, 1, -3}, {1, 2, -4}}, 0, {}},
        {"NewPointsAboveAndBelow", {{7, 0, -1}, {0, 5, -2}}, 5, {{6, 0}, {3, -1}}},
        {"ClosesACycle", {{0, 1, -5}, {1, 0, 4}, {2, 3, -1}}, 0, {}},
        {"BatchThenCycle", {}, 1, {{2, -2}, {0, -1}, {4, 3}}},
        {"RepeatsAndTightens", {{0, 1, -5}, {0, 1, -5}, {0, 1, -9}}, 2, {{1, 0}, {1, -1}}},
    };
    // Declared outside the loops so that it outlives every network that writes to it and carries
    // its cells from one trial to the next.
    typename TN::Trial log;
    for (const auto& c : common_cases()) {
        for (const auto& t : trials) {
            SCOPED_TRACE(c.name + " / " + t.name);
            TNInterpreter<Key> in;
            TN tn(kEps);
            apply(tn, in, c.les);
            const TN before(tn);
            TN copy(tn);
            tn.begin_trial(log);
            EXPECT_TRUE(tn.in_trial());
            // The copy starts outside the trial though its source is in one, so the log stays with
            // the network that began it.
            EXPECT_FALSE(TN(tn).in_trial());
            apply(tn, in, t.les);
            apply(copy, in, t.les);
            std::vector<std::pair<unsigned, T>> targets;
            for (const auto& [b, w] : t.batch) targets.emplace_back(in.get_id(k(b)), static_cast<T>(w));
            const unsigned from = in.get_id(k(t.from));
            tn.add_le_from(from, targets);
            copy.add_le_from(from, targets);
            EXPECT_EQ(tn.consistent, copy.consistent);
            EXPECT_EQ(tn.labels, copy.labels);
            // Rollback undoes the network but not the interpreter: ids named during the trial
            // remain, which is why from and targets can be used again below.
            tn.rollback();
            EXPECT_FALSE(tn.in_trial());
            // Some base networks are inconsistent from the start, so the flag must return to its
            // earlier value rather than simply to true.
            EXPECT_EQ(tn.consistent, before.consistent);
            EXPECT_EQ(tn.labels, before.labels);
            EXPECT_EQ(tn.neighbours, before.neighbours);
            // The same trial again, on cells left over: the same answers.
            tn.begin_trial(log);
            apply(tn, in, t.les);
            tn.add_le_from(from, targets);
            EXPECT_EQ(tn.consistent, copy.consistent);
            EXPECT_EQ(tn.labels, copy.labels);
            // Compared before the rollback, while the trial's cells are still in the lists, so a
            // reused cell that kept an old target or value would show here.
            for (const auto& [point, head] : copy.neighbours) {
                std::vector<std::pair<unsigned, T>> a, b;
                for (auto* x = head.get(); x; x = x->next.get()) a.emplace_back(x->to, x->value);
                for (auto* x = tn.neighbours.at(point).get(); x; x = x->next.get()) b.emplace_back(x->to, x->value);
                EXPECT_EQ(a, b) << "list of point " << point;
            }
            tn.rollback();
            EXPECT_EQ(tn.labels, before.labels);
            EXPECT_EQ(tn.neighbours, before.neighbours);
        }
    }
}

TEST(TemporalNetwork, TrialOfManyConstraintsIsUndoneExactly) {
    trials_undo_everything<DoubleTN>();
    trials_undo_everything<RationalTN>();
}

TEST(TemporalNetwork, CopyReservingSparePointsEqualsPlainCopy) {
    TNInterpreter<Key> in;
    DoubleTN tn(kEps);
    apply(tn, in, {{0, 1, -5}, {1, 2, -2}, {2, 3, -1}});
    // The second argument asks for room for 16 more points. It affects capacity alone, so labels,
    // lists and settings must equal those of the source.
    const DoubleTN copy(tn, 16);
    EXPECT_EQ(copy.labels, tn.labels);
    EXPECT_EQ(copy.neighbours, tn.neighbours);
    EXPECT_GE(copy.labels.capacity(), tn.labels.size() + 16);
    EXPECT_EQ(copy.epsilon, tn.epsilon);
    EXPECT_EQ(copy.tolerance, tn.tolerance);
}

TEST(TemporalNetwork, InterpreterReadsKeysOfDenseIds) {
    TNInterpreter<Key> in;
    EXPECT_EQ(in.get_id(k(9)), 0u);
    EXPECT_EQ(in.get_id(k(4)), 1u);
    EXPECT_EQ(in.get_id(k(9)), 0u);
    ASSERT_NE(in.key_of(1), nullptr);
    EXPECT_EQ(*in.key_of(1), k(4));
    // An id one past the last gives null instead of an exception, so callers have to test the
    // pointer before they read the key.
    EXPECT_EQ(in.key_of(2), nullptr);
    EXPECT_EQ(in.keys.size(), 2u);
}

TEST(TemporalNetwork, DroppingALongListDoesNotOverflowTheStack) {
    DoubleTN tn(kEps);
    tn.add_time_point(0);
    tn.add_time_point(1);
    // Each bound is tighter than the one before, so every call adds a cell and the list grows to
    // 200000. The real check comes when the network is destroyed at the end of the test: freeing
    // the cells by recursion would take a stack frame for each.
    for (int i = 0; i < 200000; ++i) tn.add_constraint(0, 1, {-static_cast<double>(i), false});
    EXPECT_EQ(tn.neighbours.at(0)->value, -199999.0);
}

}  // namespace
