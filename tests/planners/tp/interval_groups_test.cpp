// How the forward planner groups the timed expressions of a problem or an
// action: by interval node, then by the printed text of the interval.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "compilers/interval_groups.h"

namespace ruvel::testing {
namespace {

class IntervalGrouping : public ::testing::Test {
protected:
    Node* boolean_fluent(const std::string& name) {
        fluents.push_back(env.model_factory->make_fluent(name, env.model_factory->make_boolean_type(), {}, {}));
        return f.make_fluent_reference(fluents.back(), {});
    }

    Environment env;
    model::ExpressionFactory& f = env.expression_factory;
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
};

TEST_F(IntervalGrouping, GroupsBodiesByIntervalNodeInOrderOfFirstSight) {
    Node* p = boolean_fluent("p");
    Node* q = boolean_fluent("q");
    Node* r = boolean_fluent("r");
    Node* late = f.make_point_interval(f.make_end_anchor());
    Node* early = f.make_point_interval(f.make_start_anchor());
    model::IntervalGroups groups;
    groups.add(late, p);
    groups.add(early, q);
    groups.add(late, r);
    ASSERT_EQ(groups.groups().size(), 2u);
    EXPECT_EQ(groups.groups()[0].first, late);
    EXPECT_EQ(groups.groups()[0].second, (std::vector<Node*>{p, r}));
    EXPECT_EQ(groups.groups()[1].first, early);
    // Merged entries come in text order: "[end]" before "[start]".
    const auto merged = groups.merged(f);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged.begin()->second, f.make_temporal_expression(late, f.make_and(std::vector<Node*>{p, r})));
    EXPECT_EQ(merged.rbegin()->second, f.make_temporal_expression(early, f.make_and(std::vector<Node*>{q})));
}

TEST_F(IntervalGrouping, IntervalsThatPrintAlikeMergeTheirBodies) {
    Node* p = boolean_fluent("p");
    Node* q = boolean_fluent("q");
    Node* a = boolean_fluent("a");
    Node* b = boolean_fluent("b");
    // Two distinct interval nodes with one text: equality and equivalence
    // both print as "==".
    Node* by_equals = f.make_point_interval(f.make_equals(a, b));
    Node* by_iff = f.make_point_interval(f.make_iff(a, b));
    ASSERT_NE(by_equals, by_iff);
    std::ostringstream first, second;
    first << print_expression(by_equals);
    second << print_expression(by_iff);
    ASSERT_EQ(first.str(), second.str());

    model::IntervalGroups groups;
    groups.add(by_equals, p);
    groups.add(by_iff, q);
    EXPECT_EQ(groups.groups().size(), 2u);
    const auto merged = groups.merged(f);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged.begin()->first, first.str());
    // Neither body is lost; the interval of the group seen first stays.
    EXPECT_EQ(merged.begin()->second, f.make_temporal_expression(by_equals, f.make_and(std::vector<Node*>{p, q})));
}

}  // namespace
}  // namespace ruvel::testing
