// The cover test between frontiers of forward search states: an expanded
// state covers a later one with the same discrete part when none of its
// bounds is tighter, roles included.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "planners/tp/ftp/state_frontier.h"

namespace ruvel::tp::ftp {
namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();
constexpr double kTolerance = 1e-4;

using Kind = FrontierRole::Kind;

// Stand-ins for nodes and events: only their addresses are compared.
int value_a, value_b, event_a, event_b, fluent_a;
Node* const kValueA = reinterpret_cast<Node*>(&value_a);
Node* const kValueB = reinterpret_cast<Node*>(&value_b);
Event* const kEventA = reinterpret_cast<Event*>(&event_a);
Event* const kEventB = reinterpret_cast<Event*>(&event_b);

// One pending event and the plan's end; one role with a bound from the
// pending event.
StateFrontier frontier() {
    StateFrontier f;
    f.values = {kValueA};
    f.conditions = {kEventA};
    f.chains = {{kEventB}};
    f.between_open = {0, -1, kNone, 0};
    f.roles = {{{Kind::NEWEST_EFFECT_ON, &fluent_a}, {5, kNone}}};
    return f;
}

TEST(FtpStateFrontier, AnEarlierStateCoversALaterOneWithNoLooserBound) {
    struct Case {
        std::string name;
        void (*change)(StateFrontier&);
        bool covered;
    };
    const Case cases[] = {
        {"the same frontier", [](StateFrontier&) {}, true},
        {"a tighter bound between open points", [](StateFrontier& f) { f.between_open[1] = -3; }, true},
        {"a bound where there was none", [](StateFrontier& f) { f.between_open[2] = 7; }, true},
        {"a looser bound within the tolerance", [](StateFrontier& f) { f.between_open[1] = -1 + kTolerance / 2; },
         true},
        {"a looser bound", [](StateFrontier& f) { f.between_open[1] = -0.5; }, false},
        {"no bound where there was one", [](StateFrontier& f) { f.between_open[1] = kNone; }, false},
        {"a tighter bound to a role", [](StateFrontier& f) { f.roles[0].second[0] = 2; }, true},
        {"a looser bound to a role", [](StateFrontier& f) { f.roles[0].second[0] = 6; }, false},
        {"a role no longer bounded", [](StateFrontier& f) { f.roles.clear(); }, false},
        {"another role holder", [](StateFrontier& f) { f.roles[0].first = {Kind::NEWEST_EFFECT_ON, &value_b}; },
         false},
        {"one more role",
         [](StateFrontier& f) { f.roles.insert(f.roles.begin(), {{Kind::PLAN_START}, {kNone, 3}}); }, true},
        {"another value", [](StateFrontier& f) { f.values = {kValueB}; }, false},
        {"another condition in force", [](StateFrontier& f) { f.conditions = {kEventB}; }, false},
        {"another pending event", [](StateFrontier& f) { f.chains = {{kEventA}}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateFrontier later = frontier();
        c.change(later);
        EXPECT_EQ(covers(frontier(), later, kTolerance), c.covered);
    }
}

}  // namespace
}  // namespace ruvel::tp::ftp
