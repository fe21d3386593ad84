/*
 * Pins down the built-in types seen from outside: the names they print, which domains count as
 * finite, what a missing bound does and how kinds and equality are answered. The types are made
 * directly and not through a factory, so each test stands alone. The names matter beyond display,
 * since error and warning texts are built from them.
 */
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace ruvel::testing {
namespace {

using model::IntegerTypeBase;
using model::RationalTypeBase;
using model::TypeBase;

// Builds an exact fraction; leaving out the second number gives a whole one.
rational q(long n, long d = 1) { return rational(integer(n), integer(d)); }

// A type with neither bound prints only its kind. As soon as one bound exists, both places are
// printed and the missing one becomes infinity or -infinity.
TEST(BuiltinTypes, NumericNamesFollowThePresentBounds) {
    struct Case {
        std::shared_ptr<TypeBase> type;
        const char* name;
    };
    const Case cases[] = {
        {std::make_shared<IntegerTypeBase>(), "integer"},
        {std::make_shared<IntegerTypeBase>(integer(0), integer(10)), "integer [0, 10]"},
        {std::make_shared<IntegerTypeBase>(integer(-5), true), "integer [-5, infinity]"},
        {std::make_shared<IntegerTypeBase>(integer(7), false), "integer [-infinity, 7]"},
        {std::make_shared<RationalTypeBase>(), "float"},
        {std::make_shared<RationalTypeBase>(q(1, 2), true), "float [1/2, infinity]"},
        {std::make_shared<RationalTypeBase>(q(-3), q(1, 2)), "float [-3, 1/2]"},
        {std::make_shared<RationalTypeBase>(q(2), false), "float [-infinity, 2]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type->reference_name(), c.name);
        // Cached: the same string object on the next call.
        EXPECT_EQ(&c.type->reference_name(), &c.type->reference_name());
    }
    EXPECT_EQ(model::BooleanTypeBase().reference_name(), "boolean");
    EXPECT_EQ(model::StringTypeBase().reference_name(), "string");
}

// Two bounds make an integer type finite, but a rational one only if they meet: [1/2, 1/2] holds
// one value, while [0, 1] holds endlessly many.
TEST(BuiltinTypes, FiniteDomainsNeedBothBoundsAndRationalPoints) {
    EXPECT_TRUE(IntegerTypeBase(integer(3), integer(3)).is_finite_domain());
    EXPECT_TRUE(RationalTypeBase(q(1, 2), q(1, 2)).is_finite_domain());
    EXPECT_FALSE(RationalTypeBase(q(0), q(1)).is_finite_domain());
    EXPECT_FALSE(IntegerTypeBase(integer(3), true).is_finite_domain());
    EXPECT_FALSE(IntegerTypeBase(integer(3), false).is_finite_domain());
    EXPECT_FALSE(IntegerTypeBase().is_finite_domain());
    EXPECT_FALSE(RationalTypeBase().is_finite_domain());
    EXPECT_TRUE(model::BooleanTypeBase().is_finite_domain());
    EXPECT_FALSE(model::StringTypeBase().is_finite_domain());
}

// Reading an absent bound raises, so callers ask has_lower_bound() or has_upper_bound() first.
TEST(BuiltinTypes, MissingBoundRaisesAndPresentBoundIsReturned) {
    IntegerTypeBase upper_only(integer(7), false);
    EXPECT_FALSE(upper_only.has_lower_bound());
    EXPECT_TRUE(upper_only.has_upper_bound());
    EXPECT_EQ(upper_only.upper_bound(), integer(7));
    EXPECT_EQ(error_text<InvalidParameterError>([&] { (void)upper_only.lower_bound(); }),
              "InvalidParameterError: No lower bound exists.");
    RationalTypeBase lower_only(q(1, 2), true);
    EXPECT_EQ(error_text<InvalidParameterError>([&] { (void)lower_only.upper_bound(); }),
              "InvalidParameterError: No upper bound exists.");
}

TEST(BuiltinTypes, KindQueriesMatchTheCode) {
    auto b = std::make_shared<model::BooleanTypeBase>();
    EXPECT_EQ(b->kind(), TypeBase::BOOLEAN);
    EXPECT_TRUE(b->is_boolean());
    EXPECT_FALSE(b->is_integer());
    // The plain numbers fix the values of the kind codes, so reordering the enumeration fails
    // here.
    EXPECT_EQ(IntegerTypeBase().kind(), 1);
    EXPECT_EQ(RationalTypeBase().kind(), 2);
    EXPECT_EQ(model::StringTypeBase().kind(), 3);
    // Equality is by object and not by content: a second Boolean type made separately is not equal
    // to the first.
    EXPECT_TRUE(b->is_equal(b));
    EXPECT_FALSE(b->is_equal(std::make_shared<model::BooleanTypeBase>()));
}

TEST(BuiltinTypes, OutputOperatorWritesTheReferenceName) {
    // The operator is applied to the shared pointer itself, which must print the name and not an
    // address.
    std::shared_ptr<TypeBase> t = std::make_shared<IntegerTypeBase>(integer(0), integer(3));
    EXPECT_EQ(text(t), "integer [0, 3]");
}

}  // namespace
}  // namespace ruvel::testing
