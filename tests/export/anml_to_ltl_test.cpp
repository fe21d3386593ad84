// Translation of planning expressions into LTL: the context-free translator
// and the encoder's translators with their timing variables.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/expression_factory.h"
#include "export/export_test_support.h"
#include "export/anml_to_smv.h"
#include "export/ltl_encoder.h"
#include "export/ltl_expression_factory.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"

namespace ruvel::ltl {
namespace {

using testing::error_text;
using testing::parse_anml;

// Builds planning expressions by hand through the expression factory, translates them and compares
// the printed LTL text with the expected text. smv() prints one translated node, and the fixture's
// text() joins translation and printing for AnmlToSmv, which needs only an environment and an LTL
// factory. The last test takes another path: it parses a problem, hands it to an LtlEncoder and
// makes AnmlToLtl translators on that encoder, so the symbols it translates are looked up in the
// encoder's own problem. Refusals are checked through the message of the exception raised.
std::string smv(Node* n) { return testing::printed_with<print_ltl_expression>(n); }

class AnmlToSmvTest : public ::testing::Test {
protected:
    AnmlToSmvTest() : translate(env, ltl) {
        auto& mf = *env.model_factory;
        // The order of creation fixes the indices used below: 0 to 2 are the rational fluents x, y
        // and z, and 3 is the Boolean p. A fluent added in front of p would shift them.
        for (const char* name : {"x", "y", "z"}) fluents.push_back(mf.make_fluent(name, mf.make_rational_type(), {}, {}));
        fluents.push_back(mf.make_fluent("p", mf.make_boolean_type(), {}, {}));
        x = ef.make_fluent_reference(fluents[0], {});
        y = ef.make_fluent_reference(fluents[1], {});
        z = ef.make_fluent_reference(fluents[2], {});
        p = ef.make_fluent_reference(fluents[3], {});
    }

    // Goes through the fixture's one translator, so what it remembers from one call is still there
    // for the next call in the same test.
    std::string text(Node* planning) { return smv(translate(planning)); }

    // Members are constructed in the order they are declared: ef refers into env, and translate is
    // given both env and ltl, so these must stay ahead of it.
    Environment env;
    model::ExpressionFactory& ef = env.expression_factory;
    LtlExpressionFactory ltl;
    AnmlToSmv translate;
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
    Node* x;
    Node* y;
    Node* z;
    Node* p;
};

TEST_F(AnmlToSmvTest, TranslatesOperatorsAndConstants) {
    Node* three = ef.make_integer_constant(integer(3));
    struct Case {
        Node* planning;
        const char* text;
    };
    // An operator with one operand leaves no trace in the text, and the two kinds of number
    // differ: the integer 3 prints as plain digits, the rational 5/2 as f'5/2.
    const Case cases[] = {
        // And, or, sums and products fold from the left.
        {ef.make_and(std::vector<Node*>{p, p, ef.make_not(p)}), "((p & p) & !p)"},
        {ef.make_or(std::vector<Node*>{p, ef.make_boolean_constant(false)}), "(p | FALSE)"},
        {ef.make_plus(std::vector<Node*>{x, y, z}), "((x + y) + z)"},
        {ef.make_times(std::vector<Node*>{x, y}), "(x * y)"},
        {ef.make_and(std::vector<Node*>{p}), "p"},
        // No operand: the neutral constant.
        {ef.make_and(std::vector<Node*>{}), "TRUE"},
        {ef.make_or(std::vector<Node*>{}), "FALSE"},
        {ef.make_plus(std::vector<Node*>{}), "0"},
        {ef.make_times(std::vector<Node*>{}), "1"},
        // An assignment is the equality of its sides.
        {ef.make_assign(x, three), "(x = 3)"},
        {ef.make_equals(x, three), "(x = 3)"},
        {ef.make_iff(p, ef.make_boolean_constant(true)), "(p = TRUE)"},
        {ef.make_imply(p, p), "(p -> p)"},
        {ef.make_lt(x, y), "(x < y)"},
        {ef.make_le(x, y), "(x <= y)"},
        {ef.make_gt(x, y), "(x > y)"},
        {ef.make_ge(x, y), "(x >= y)"},
        {ef.make_div(x, y), "(x / y)"},
        {ef.make_minus(x, y), "(x - y)"},
        {ef.make_rational_constant(rational(5, 2)), "f'5/2"},
    };
    // On failure the planning expression is printed too, since the rows of the table carry no
    // names of their own.
    for (const Case& c : cases) EXPECT_EQ(text(c.planning), c.text) << print_expression(c.planning);
}

TEST_F(AnmlToSmvTest, EachTranslatorMemoisesItsTranslations) {
    Node* e = ef.make_lt(x, y);
    Node* first = translate(e);
    // Compares node addresses, not text: the second call must return the very node the first one
    // made.
    EXPECT_EQ(translate(e), first);
    // Every fluent reference makes its own variable: another translator gives
    // other nodes for the same expression.
    AnmlToSmv other(env, ltl);
    EXPECT_NE(other(e), first);
    // The text is equal although the nodes are not, so results of different translators can be
    // compared only once printed.
    EXPECT_EQ(smv(other(e)), smv(first));
}

TEST_F(AnmlToSmvTest, RejectsKindsWithoutSmvCounterpart) {
    auto& mf = *env.model_factory;
    auto type = mf.make_user_type("T");
    auto o = mf.make_instance("o", type);
    auto range = mf.make_integer_type(integer(0), integer(3));
    auto parameter = std::make_shared<model::ParameterImpl>("v", range);
    Node* one = ef.make_integer_constant(integer(1));
    // The error says what has no SMV form and prints the expression.
    // Operands are translated first, so the first refused operand is named.
    const std::pair<Node*, std::string> rejected[] = {
        {ef.make_increase(x, one), "an increase effect"},
        {ef.make_decrease(x, one), "a decrease effect"},
        {ef.make_sqrt(x, ef.make_integer_constant(integer(2))), "a square root"},
        {ef.make_forall({parameter}, {p}), "a quantifier"},
        {ef.make_set_constant({ef.make_instance_reference(o)}), "a set constant"},
        {ef.make_start_anchor(), "the start of an action"},
        {ef.make_end_anchor(), "the end of an action"},
        {ef.make_duration_anchor(), "the duration of an action"},
        {ef.make_parameter_reference(parameter), "a parameter"},
        {ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()), p), "the start of an action"},
    };
    // The operands of the increase, the root and the set can themselves be translated, so there
    // the outer kind is named. In the last row the interval holds a start anchor, which is refused
    // before the temporal expression around it.
    for (const auto& [e, what] : rejected) {
        std::ostringstream printed;
        printed << print_expression(e);
        // rfind with position 0 tests for a prefix: it gives 0 if the message begins with the text
        // and npos otherwise. The printed expression that follows is left unchecked here. The
        // capture `&e = e` is needed because C++17 does not let a lambda capture a structured
        // binding by name.
        EXPECT_EQ(error_text([&, &e = e] { translate(e); }).rfind("InternalError: The SMV model has no form for " + what + ": ", 0),
                  0u)
            << printed.str();
    }
    // One message is compared whole, to fix the form of the expression after the colon as well.
    EXPECT_EQ(error_text([&] { translate(ef.make_increase(x, one)); }),
              "InternalError: The SMV model has no form for an increase effect: (x :+= 1)");
    // Without an encoder an object keeps its name; the encoder's translators below write a number
    // instead.
    EXPECT_EQ(text(ef.make_instance_reference(o)), "o");
}

// A constant's value that no walk of the translator reached before is
// translated when the constant is met.
TEST_F(AnmlToSmvTest, ConstantReferencesTranslateTheirValueOnDemand) {
    auto& mf = *env.model_factory;
    auto constant = mf.make_constant("k", mf.make_integer_type(), {}, {}, {});
    // The value is the sum 2 + 5 and not the constant 7. The expected text keeps "(2 + 5)", so the
    // translator writes the value as it stands and does no arithmetic.
    constant->set_value(std::make_shared<model::FunctionValueImpl>(ef.make_plus(ef.make_integer_constant(integer(2)),
                                                                                ef.make_integer_constant(integer(5)))));
    EXPECT_EQ(text(ef.make_lt(x, ef.make_constant_reference(constant, {}))), "(x < (2 + 5))");

    // Made like k but never given a value, so there is nothing to put in its place and the error
    // names the constant.
    auto unset = mf.make_constant("u", mf.make_integer_type(), {}, {}, {});
    EXPECT_EQ(error_text([&] { translate(ef.make_constant_reference(unset, {})); }),
              "InvalidParameterError: Found uninitialized constant in the model: u");
}

// The encoder's translators: anchors become the action's timing variables,
// objects their numbers.
TEST(AnmlToLtlTest, AnchorsAndObjectsMapOntoTheEncodersSymbols) {
    Environment env;
    auto problem = parse_anml(env,
                              "type T; instance T o1, o2, o3;\n"
                              "fluent T where;\n"
                              "fluent boolean p;\n"
                              "action a() { duration := 2; [start] p; };\n"
                              "[start] where := o1;\n");
    LtlEncoder encoder(env, problem);
    auto& ef = env.expression_factory;
    // Taken from encoder.problem() and not from the parsed problem, because the encoder's symbols
    // belong to the problem it holds.
    auto action = encoder.problem()->actions.at("a");
    AnmlToLtl in_action(env, encoder, action);
    // A null action means the level of the problem, where start is time zero and end is the
    // variable for the end of time. A duration has no meaning there and raises an error.
    AnmlToLtl at_problem(env, encoder, nullptr);
    EXPECT_EQ(smv(in_action(ef.make_end_anchor())), "(start_a__ + duration_a__)");
    EXPECT_EQ(smv(in_action(ef.make_start_anchor())), "start_a__");
    EXPECT_EQ(smv(in_action(ef.make_duration_anchor())), "duration_a__");
    EXPECT_EQ(smv(at_problem(ef.make_start_anchor())), "f'0/1");
    EXPECT_EQ(smv(at_problem(ef.make_end_anchor())), "end_of_time__");
    EXPECT_EQ(error_text([&] { at_problem(ef.make_duration_anchor()); }),
              "InternalError: Found a duration outside an action");
    auto o3 = encoder.problem()->instance_map.at("o3");
    // Objects count from 0: o1 is 0, o2 is 1 and o3 is 2. The comparison below shows the same
    // number standing inside a larger formula.
    EXPECT_EQ(smv(at_problem(ef.make_instance_reference(o3))), "2");
    Node* where = ef.make_fluent_reference(encoder.problem()->fluents.at("where"), {});
    EXPECT_EQ(smv(at_problem(ef.make_equals(where, ef.make_instance_reference(o3)))), "(where = 2)");

    // Symbols foreign to the encoded problem.
    auto& mf = *env.model_factory;
    // Belongs to a type that is also called T but was made here, and is not among the instances of
    // the encoded problem. The lookup must fail with the object's name rather than give it some
    // number.
    auto stranger = mf.make_instance("stranger", mf.make_user_type("T"));
    EXPECT_EQ(error_text([&] { at_problem(ef.make_instance_reference(stranger)); }),
              "InternalError: Found an unknown instance: stranger");
    auto other = mf.make_fluent("other", mf.make_boolean_type(), {}, {});
    EXPECT_EQ(error_text([&] { at_problem(ef.make_fluent_reference(other, {})); }),
              "InternalError: Found an unknown fluent: other");
}

}  // namespace
}  // namespace ruvel::ltl
