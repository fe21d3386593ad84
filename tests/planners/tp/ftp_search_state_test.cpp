// Search states of the forward planner: copies, the persistent path, the
// closed set's weak equality and hash, and the order of the open lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/expression_factory.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "planners/tp/ftp/ftp_search_state.h"

namespace ruvel::tp::ftp {
namespace {

// Builds forward-planner states by hand over a single boolean fluent and checks how they compare,
// hash, sort, copy and free themselves, without running a planner. Tests pass event groups to
// state(), then call the equality, hasher, ordering or copy constructors directly. Groups and
// paths refer to the fixture's events by address, so those events must outlive the states built
// from them.
class FtpSearchStateTest : public ::testing::Test {
protected:
    FtpSearchStateTest() {
        load = env.model_factory->make_action("load", {}, false, {}, {}, {});
        drive = env.model_factory->make_action("drive", {}, false, {}, {}, {});
        load_effect = Event(EventKind::EFFECT, nullptr, load, nullptr, 1, false, nullptr);
        load_end = Event(EventKind::CONDITION, nullptr, load, nullptr, 2, false, nullptr);
        drive_effect = Event(EventKind::EFFECT, nullptr, drive, nullptr, 1, false, nullptr);
        // The goal event has a null action, which is what keeps it out of the per-action counts
        // tested below.
        goal = Event(EventKind::CONDITION, nullptr, nullptr, nullptr, 0, false, nullptr);
    }

    std::unique_ptr<SearchState<double>> state(std::vector<EventGroup> groups, bool value = true) {
        auto s = std::make_unique<SearchState<double>>(1, 1, rational(1, 100));
        FluentIndex index{{flag(), 0}};
        s->override_value(index, flag(), env.expression_factory.make_boolean_constant(value));
        s->todo_groups = std::move(groups);
        return s;
    }
    // Creates the fluent on first use and keeps it, so that states built separately in one test
    // are still keyed by the same fluent.
    Node* flag() {
        if (!flag_) flag_ = env.model_factory->make_fluent("flag", env.model_factory->make_boolean_type(), {}, {});
        return env.expression_factory.make_fluent_reference(flag_, {});
    }

    // Declared first, so it is destroyed after the fluent and actions made from it.
    Environment env;
    std::shared_ptr<model::FluentImpl> flag_;
    std::shared_ptr<model::ActionImpl> load, drive;
    Event load_effect, load_end, drive_effect, goal;
    TNInterpreter<EventInstance> interpreter;
};

// a and b differ in events, event numbers, network constraints and active conditions, but share
// the flag's value and the group sizes 2 and 1. They must compare equal, and equal states must
// hash alike for a closed set to find them.
TEST_F(FtpSearchStateTest, WeakEqualityLooksAtValuesAndGroupSizesOnly) {
    SearchStateEquality equal;
    SearchStateHasher hash;
    auto a = state({{{&load_effect, 2}, {&load_end, 3}}, {{&goal, 4}}});
    auto b = state({{{&drive_effect, 7}, {&goal, 9}}, {{&load_end, 8}}});
    b->tn->add_le(interpreter, {&goal, 9}, {&drive_effect, 7}, 5.0);
    b->active_conditions.insert(&load_end);
    EXPECT_TRUE(equal(a.get(), b.get()));
    EXPECT_EQ(hash(a.get()), hash(b.get()));

    struct Case {
        std::vector<EventGroup> groups;
        bool value;
        bool equal;
    };
    // The last row has the sizes 1 and 2 against a's 2 and 1: the same number of groups and of
    // events, so only a comparison group by group tells them apart.
    const Case cases[] = {
        {{{{&load_effect, 2}, {&load_end, 3}}, {{&goal, 4}}}, false, false},  // another value
        {{{{&load_effect, 2}, {&load_end, 3}}}, true, false},                 // fewer groups
        {{{{&load_effect, 2}}, {{&goal, 4}, {&load_end, 3}}}, true, false},   // shorter first group
    };
    for (const Case& c : cases) EXPECT_EQ(equal(a.get(), state(c.groups, c.value).get()), c.equal);
    EXPECT_TRUE(equal(state({}).get(), state({}).get()));
}

TEST_F(FtpSearchStateTest, OpenListsServeLowFValuesAndThenFewerGroupsFirst) {
    // after(x, y) is true when x is to be served later than y.
    SearchStateContainerLt after(0);
    auto entry = [&](double f, std::size_t groups) {
        auto s = state(std::vector<EventGroup>(groups, EventGroup{{&goal, 2}}));
        s->set_f(f, 0);
        return std::make_shared<StateContainer>(s.get(), 1);
    };
    // Closer than the tie threshold: the entry with fewer groups first.
    EXPECT_TRUE(after(entry(1.0 + 1e-7, 2), entry(1.0, 1)));
    EXPECT_FALSE(after(entry(1.0, 1), entry(1.0 + 1e-7, 2)));
    // Further apart: f alone decides.
    EXPECT_FALSE(after(entry(1.0, 2), entry(1.0 + 2e-7, 1)));
    EXPECT_TRUE(after(entry(1.0 + 2e-7, 1), entry(1.0, 2)));
    // NaN is never served after anything, nor anything after it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN entry has 3 groups against 1, so falling through to the tie-break on groups would
    // answer true; the next line does the same with the sides swapped.
    EXPECT_FALSE(after(entry(nan, 3), entry(1.0, 1)));
    EXPECT_FALSE(after(entry(1.0, 3), entry(nan, 1)));
}

TEST_F(FtpSearchStateTest, CopyingWithAnAppliedEventDropsItsGroupWhenEmpty) {
    auto s = state({{{&goal, 2}}, {{&load_effect, 3}, {&load_end, 4}}, {{&drive_effect, 5}}});
    // Applying goal empties its group of one, so the group is removed and load's group moves from
    // index 1 to 0. The source state keeps its three groups.
    SearchState<double> n(*s, &goal);
    ASSERT_EQ(n.todo_groups.size(), 2u);
    EXPECT_EQ(n.todo_groups[0].front().first, &load_effect);
    EXPECT_EQ(n.todo_groups[1].front().first, &drive_effect);
    EXPECT_EQ(s->todo_groups.size(), 3u);

    // Here load_end remains, so the group stays at index 1 with one event.
    SearchState<double> m(*s, &load_effect);
    ASSERT_EQ(m.todo_groups.size(), 3u);
    EXPECT_EQ(m.todo_groups[1].size(), 1u);
    EXPECT_EQ(m.todo_groups[1].front().first, &load_end);
}

TEST_F(FtpSearchStateTest, CountsPendingEventsPerRunningAction) {
    auto globals = state({{{&goal, 2}}});
    EXPECT_TRUE(globals->todo_sizes().empty());
    EXPECT_EQ(globals->open_actions(), 1u);
    auto running = state({{{&goal, 2}}, {{&load_effect, 3}, {&load_end, 4}}, {{&drive_effect, 5}}});
    auto sizes = running->todo_sizes();
    EXPECT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[load], 2u);
    EXPECT_EQ(sizes[drive], 1u);

    // The same pairs in the buffer form, which drops what the buffer held.
    std::vector<std::pair<const model::ActionImpl*, std::size_t>> pending{{nullptr, 7}};
    globals->pending_per_action(pending);
    EXPECT_TRUE(pending.empty());
    running->pending_per_action(pending);
    using Pending = std::vector<std::pair<const model::ActionImpl*, std::size_t>>;
    // Comparing vectors fixes the order too: load's 2 before drive's 1, as their groups stand in
    // the state.
    EXPECT_EQ(pending, (Pending{{load.get(), 2}, {drive.get(), 1}}));
}

TEST_F(FtpSearchStateTest, CopiesHaveTheirOwnNetworkAndShareThePath) {
    auto s = state({});
    s->add_to_path({&load_effect, 2});
    SearchState<double> n(*s);
    // The constraint adds labels for its two events to the copy's network; the source's network
    // must stay empty.
    n.tn->add_le(interpreter, {&load_effect, 2}, {&goal, 3}, -1.0);
    EXPECT_EQ(n.tn->labels.size(), 2u);
    EXPECT_TRUE(s->tn->labels.empty());
    EXPECT_EQ(n.path, s->path);
    n.add_to_path({&load_end, 3});
    n.add_to_path({&goal, 4});
    ASSERT_TRUE(n.path);
    EXPECT_EQ(n.path->event_instance().first, &goal);
    EXPECT_EQ(n.path->parent()->event_instance().first, &load_end);
    // Both additions to n sit on top of the shared node, so walking back from goal through
    // load_end reaches the very node s holds.
    EXPECT_EQ(n.path->parent()->parent(), s->path);
    EXPECT_FALSE(s->path->parent());
}

TEST_F(FtpSearchStateTest, FreesALongPathWithoutRecursion) {
    auto s = state({});
    for (std::size_t i = 0; i < 300000; ++i) s->add_to_path({&goal, i});
    // s is the only owner, so this frees the whole chain of 300000 nodes. Nested destructor calls,
    // one node inside another, could exhaust the stack, so the test passes by not crashing.
    s.reset();
    SUCCEED();
}

}  // namespace
}  // namespace ruvel::tp::ftp
