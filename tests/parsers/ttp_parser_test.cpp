// Reading time-triggered plan text against a problem.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/expression_printer.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"
#include "parsers/anml_test_support.h"
#include "parsers/ttp_parser.h"

namespace ruvel {
namespace {

using testing::error_text;
using namespace std::string_literals;

// A problem with top-level actions of zero to two parameters, of every kind
// of type, with and without bounds, an action of a user type, and instances
// r and s of that type and u of another.
class TTPParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before each test, so instances that one test adds to the problem are not seen by
        // another. The adjacent literals join into a single line of text without line breaks. The
        // action go is declared inside R and is reached through an object, while the others stand
        // at the top level and take none.
        problem = testing::parse_anml(env, "type R with { action go() { duration := 1; }; };"
                                           "type U;"
                                           "instance R r, s;"
                                           "instance U u;"
                                           "action noop() { duration := 1; };"
                                           "action move(R a, R b) { duration := 1; };"
                                           "action count(integer i) { duration := 1; };"
                                           "action scale(float q) { duration := 1; };"
                                           "action flag(boolean b) { duration := 1; };"
                                           "action step(integer[-3, 3] k) { duration := 1; };"
                                           "action tilt(float[-1, 1/2] x) { duration := 1; };");
    }

    std::shared_ptr<TimeTriggeredPlan> read(const std::string& text) {
        // Each call builds its own parser over the fixture's problem, so no reader state passes
        // from one text to the next, while the nodes still come from the one shared environment
        // and can be compared with those of its factory.
        TTPParser parser(env, problem);
        std::istringstream in(text);
        // With this flag cleared, formatted reads from the stream no longer drop leading white
        // space, which matters for a format where white space is allowed in some places and
        // refused in others.
        in.unsetf(std::ios::skipws);
        return parser.parse(in);
    }

    std::string read_error(const std::string& text) {
        // The result is the kind of the error, a colon and its message, as the expected texts
        // below spell it out. The plan itself is dropped.
        return error_text([&] { read(text); });
    }

    // Every step as "start: [object.]action(args) [duration]", in plan order.
    std::vector<std::string> steps(const std::string& text) {
        std::vector<std::string> out;
        auto plan = read(text);
        // The steps are grouped by start time in ascending order, and those that share a start
        // keep the order of the text. So "2: noop()", "1: move(s, r)", "2: r.go()" comes out as
        // the step at 1, then noop, then r.go.
        for (const auto& [start, list] : plan->steps()) {
            for (const auto& step : list) {
                std::ostringstream s;
                s << step->start_time() << ": ";
                // A step of a top-level action has no object, so its pointer is null and no prefix
                // is printed.
                if (step->instance()) s << step->instance()->name() << ".";
                s << step->action()->name() << "(";
                for (std::size_t i = 0; i < step->parameters().size(); ++i)
                    s << (i > 0 ? ", " : "") << print_expression(step->parameters()[i]);
                s << ") [" << step->duration() << "]";
                out.push_back(s.str());
            }
        }
        return out;
    }

    // Declared before the problem, so it is destroyed after the problem that was parsed in it.
    Environment env;
    std::shared_ptr<model::ProblemInstanceImpl> problem;
};

TEST_F(TTPParserTest, ReadsStepsWithObjectsFractionsAndWhiteSpace) {
    // Start times and durations are exact fractions in lowest terms: 1.5 prints as 3/2, and
    // 010/004 is 10/4, printed as 5/2. Leading zeros do not mean octal, so 010 is ten. Integers
    // beyond 64 bits keep all their digits. An argument may carry a minus sign, and -0 reads as 0.
    // The value -1 prints as "-1.0" when it was written with a point and as "-1" when it was not,
    // which shows the two kinds of constant.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"1.5: r.go() [2/3]", {"3/2: r.go() [2/3]"}},
        {"  0 :  move(r, s)   [ 1 ]  ", {"0: move(r, s) [1]"}},
        {"0:move(r,s)[1]", {"0: move(r, s) [1]"}},
        {"4/2: noop() [0.25]", {"2: noop() [1/4]"}},
        {"0: count(3) [1]", {"0: count(3) [1]"}},
        {"0: count(007) [1]", {"0: count(7) [1]"}},
        {"010: count(010) [010/004]", {"10: count(10) [5/2]"}},
        {"0: count(2147483647) [1]", {"0: count(2147483647) [1]"}},
        {"0: count(99999999999999999999999) [1]", {"0: count(99999999999999999999999) [1]"}},
        {"0: count(-99999999999999999999999) [1]", {"0: count(-99999999999999999999999) [1]"}},
        {"0: step(-2) [1]\n1: step(-0) [1]\n2: step(3) [1]", {"0: step(-2) [1]", "1: step(0) [1]", "2: step(3) [1]"}},
        {"0: tilt(-1/2) [1]\n1: tilt(-0.25) [1]\n2: tilt(-1.0) [1]\n3: tilt(-1) [1]",
         {"0: tilt(-1/2) [1]", "1: tilt(-1/4) [1]", "2: tilt(-1.0) [1]", "3: tilt(-1) [1]"}},
        {"0: scale(-0010/0004) [1]", {"0: scale(-5/2) [1]"}},
        {"0: flag(true) [1]\n1: flag(false) [1]", {"0: flag(true) [1]", "1: flag(false) [1]"}},
        {"\t0\v:\fmove(r,\t s)[1]\r", {"0: move(r, s) [1]"}},
        {"0: scale(1/2) [1]\n1: scale(0.5) [1]", {"0: scale(1/2) [1]", "1: scale(1/2) [1]"}},
        {"", {}},
        {"\n   \n; a comment\n  ;another\n", {}},
        {"2: noop() [1]\n1: move(s, r) [1]\n2: r.go() [1]", {"1: move(s, r) [1]", "2: noop() [1]", "2: r.go() [1]"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(steps(text), expected) << text;
}

TEST_F(TTPParserTest, NumbersBecomeIntegerOrRationalConstants) {
    // Each step has its own start time, so the loop below gathers the arguments in the order 4/2,
    // 2.0, 3.
    auto plan = read("0: scale(4/2) [1]\n1: scale(2.0) [1]\n2: count(3) [1]");
    std::vector<Node*> args;
    for (const auto& [start, list] : plan->steps()) args.push_back(list.at(0)->parameters().at(0));
    auto& ef = env.expression_factory;
    ASSERT_EQ(args.size(), 3u);
    // The way a number is written decides its kind, not its value: 4/2 and 2.0 both equal 2, yet
    // they become rational constants, and in fact the same node, while a plain 3 is an integer
    // constant.
    EXPECT_TRUE(ef.is_rational_constant(args[0]));
    EXPECT_EQ(ef.get_rational_constant(args[0]), rational(2));
    EXPECT_EQ(args[0], args[1]);
    EXPECT_TRUE(ef.is_integer_constant(args[2]));
}

TEST_F(TTPParserTest, StepsKeepTheirObjectAndTheDurationFlag) {
    auto plan = read("0: s.go() [5]\n1: noop() [0]");
    // Steps are looked up by the value of their start time, and at() throws if there is none, so a
    // missing step fails the test here.
    auto first = plan->steps().at(rational(0)).at(0);
    EXPECT_EQ(first->instance(), problem->instance_map.at("s"));
    EXPECT_EQ(first->action(), problem->user_types.at("R")->actions.at("go"));
    EXPECT_TRUE(first->has_duration());
    EXPECT_EQ(first->post_condition(), nullptr);
    auto second = plan->steps().at(rational(1)).at(0);
    EXPECT_EQ(second->instance(), nullptr);
    // A duration written as [0] still counts as given: the flag says that the step has a duration,
    // not that it is above zero.
    EXPECT_TRUE(second->has_duration());
    EXPECT_EQ(second->duration(), rational(0));
}

// A line that is no step is refused saying what the reader expected there
// and what it found; a step that names what the problem lacks names it.
TEST_F(TTPParserTest, BadLinesRaiseTheirMessages) {
    // The two endings shared by the number messages. This one is for text that is not in the form
    // of a number, including a sign in a start time or duration; the next is for a well-formed
    // fraction whose denominator is zero, however many zeros it has (1/00).
    const std::string form = "is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits "
                             "(2, 0.25, 1/3)";
    const std::string zero = "is not a number of a plan: its denominator is 0";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0: noop()", "ParserError: The step has no duration: '[d]' expected after 'noop()' at line 1"},
        {"0: noop() 1", "ParserError: The step has no duration: '[d]' expected after 'noop()', found '1' at line 1"},
        {"-1: noop() [1]", "ParserError: The start time '-1' " + form + " at line 1"},
        {".5: noop() [1]", "ParserError: The start time '.5' " + form + " at line 1"},
        {"0: noop() [-1]", "ParserError: The duration '-1' " + form + " at line 1"},
        {"0: no-op() [1]",
         "ParserError: The action name 'no-op' has a '-', which no action name of the problem has at line 1"},
        {"0: move( r, s) [1]", "ParserError: White space inside the parentheses of 'move' may only follow a comma at line 1"},
        {"0: move(r , s) [1]", "ParserError: White space inside the parentheses of 'move' may only follow a comma at line 1"},
        {"0 : noop ( ) [ 1 ]",
         "ParserError: White space inside the parentheses of 'noop' may only follow a comma at line 1"},
        {"; fine\n\n0: noop [1]", "ParserError: '(' expected after the action name 'noop', found '[1]' at line 3"},
        {"0: x.go() [1]", "ParserError: Object not found: x at line 1"},
        {"0: jump() [1]", "ParserError: Action not found: jump at line 1"},
        {"0: r.jump() [1]", "ParserError: Action not found: jump at line 1"},
        {"0: noop() [1]\n0: move(r, t) [1]", "ParserError: Parameter not correct: t at line 2"},
        {"0: flag(true1) [1]", "ParserError: Action parameters not correct: 'true1' is no argument at line 1"},
        {"0: count(1a) [1]", "ParserError: Action parameters not correct: '1a' is no argument at line 1"},
        {"0: move(r.s, s) [1]", "ParserError: Action parameters not correct: 'r.s' is no argument at line 1"},
        {"0: move(r) [1]", "ParserError: Wrong number of parameters: move takes 2, the step gives 1 at line 1"},
        {"0: noop(r) [1]", "ParserError: Wrong number of parameters: noop takes 0, the step gives 1 at line 1"},
        {"0: noop() [1/0]", "ParserError: The duration '1/0' " + zero + " at line 1"},
        {"1.: noop() [1]", "ParserError: The start time '1.' " + form + " at line 1"},
        {"0: noop() [1.]", "ParserError: The duration '1.' " + form + " at line 1"},
        {"0: noop() []", "ParserError: The step has no duration inside '[' and ']' after 'noop()' at line 1"},
        {"0: noop() [1 2]", "ParserError: ']' expected after the duration '1', found '2]' at line 1"},
        {"0: move(r,) [1]", "ParserError: An argument of 'move' is missing before ')' at line 1"},
        {"0: move(r, s [1]", "ParserError: The arguments of 'move' are not closed by ')' at line 1"},
        {"0: move( [1]", "ParserError: The arguments of 'move' are not closed by ')' at line 1"},
        {"0: move(r, s", "ParserError: The arguments of 'move' are not closed by ')' at line 1"},
        {"0: move(r; s) [1]",
         "ParserError: The arguments of 'move' hold ';', which no argument holds (numbers, true, false and names) "
         "at line 1"},
        {"0: r.s.go() [1]", "ParserError: '(' expected after the action name 's', found '.go()' at line 1"},
        {"0: r.() [1]", "ParserError: The step has no action name after 'r.', found '()' at line 1"},
        {"0: [1]", "ParserError: The step has no action name after ':', found '[1]' at line 1"},
        {": noop() [1]", "ParserError: The step has no start time before ':' at line 1"},
        {"0 noop() [1]", "ParserError: ':' expected after the start time '0', found 'noop()' at line 1"},
        {"noop() [1]", "ParserError: A step begins with its start time ('0: a() [1]'), not 'noop()' at line 1"},
        {"0: noop() [1] ;", "ParserError: Text follows the step's duration: ';' at line 1"},
        {"; a\rb", "ParserError: The comment holds a carriage return inside its line at line 1"},
        {"0: noop() [1]\n# done", "ParserError: A comment line begins with ';', not '#' at line 2"},
        {"// plan\n0: noop() [1]", "ParserError: A comment line begins with ';', not '//' at line 1"},
        {"\xEF\xBB\xBF"
         "0: noop() [1]",
         "ParserError: The line begins with a byte-order mark (the bytes EF BB BF): a plan is plain text without one "
         "at line 1"},
        // A plan in the text of PDDL plans: the step this reader reads is
        // named, with the name the problem gives its action.
        {"0.000: (noop) [1.000]",
         "ParserError: The step is written as a PDDL plan writes it, '(noop)'; this reader reads 'noop()' at line 1"},
        {"0.000: (MOVE r s) [1.000]",
         "ParserError: The step is written as a PDDL plan writes it, '(MOVE r s)'; this reader reads 'MOVE(r, s)' "
         "at line 1"},
        {"0.000: (move r s) [1.000]",
         "ParserError: The step is written as a PDDL plan writes it, '(move r s)'; this reader reads 'move(r, s)' "
         "at line 1"},
        {"0: move(/r, s) [1]", "ParserError: Action parameters not correct: '/r' is no argument at line 1"},
        {"0: scale(1/2/3) [1]", "ParserError: Action parameters not correct: '1/2/3' is no argument at line 1"},
        {"1/00: noop() [1]", "ParserError: The start time '1/00' " + zero + " at line 1"},
        {"0: scale(1/0) [1]", "ParserError: The argument '1/0' " + zero + " at line 1"},
        {"0: step(-) [1]", "ParserError: Action parameters not correct: '-' is no argument at line 1"},
        {"0: step(--1) [1]", "ParserError: Action parameters not correct: '--1' is no argument at line 1"},
        {"0: step(1-2) [1]", "ParserError: Action parameters not correct: '1-2' is no argument at line 1"},
        {"0: move(-r, s) [1]", "ParserError: Action parameters not correct: '-r' is no argument at line 1"},
        {"0: tilt(-1/0) [1]", "ParserError: The argument '1/0' " + zero + " at line 1"},
        {"0: noop() [-0]", "ParserError: The duration '-0' " + form + " at line 1"},
    };
    // The whole message is compared, so a change to the wording in the reader has to be made in
    // this table too.
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error(text), message) << text;
}

// Lines are matched without recursion: each of these lines overflows the call
// stack of a regular-expression match.
TEST_F(TTPParserTest, VeryLongLinesAreRead) {
    const std::string long_name(50000, 'r');
    // The instance has to be in the problem before the read, since a name the problem lacks is
    // refused with "Parameter not correct".
    problem->add_instance(env.model_factory->make_instance(long_name, problem->user_types.at("R")));
    EXPECT_EQ(steps("0: move(" + long_name + ", s) [1]").size(), 1u);

    std::string arguments;
    for (int i = 0; i < 7000; ++i) arguments += (i > 0 ? ", " : "") + std::to_string(i);
    // The numbers 0 to 6999 make 7000 arguments. They are all read and counted before the step is
    // refused, as the count in the message shows.
    EXPECT_EQ(read_error("0: count(" + arguments + ") [1]"),
              "ParserError: Wrong number of parameters: count takes 1, the step gives 7000 at line 1");

    EXPECT_TRUE(read(";" + std::string(30000, 'x') + "\n" + std::string(100000, ' ') + "\n")->steps().empty());
    EXPECT_EQ(read_error("\n" + std::string(100000, 'a')),
              "ParserError: A step begins with its start time ('0: a() [1]'), not '" + std::string(24, 'a') +
                  "...' at line 2");
    EXPECT_EQ(read_error("0: count(1" + std::string(100000, 'a') + ") [1]"),
              "ParserError: Action parameters not correct: '1" + std::string(23, 'a') + "...' is no argument at line 1");
    // The word true followed by digits is neither a Boolean nor the name of an instance, so it is
    // refused as a whole.
    EXPECT_EQ(read_error("0: count(true" + std::string(100000, '1') + ") [1]"),
              "ParserError: Action parameters not correct: 'true" + std::string(20, '1') + "...' is no argument at line 1");
}

// Input that is no text ends the read where it shows: a NUL character, or a
// line longer than any plan line, so that a device without line ends does
// not fill memory. The file read is named when the caller gives it.
TEST_F(TTPParserTest, InputThatIsNoTextIsRefusedWhereItShows) {
    // One character over the limit, to test the bound from above; the next string meets it
    // exactly, as "0: noop() [1]" has 13 characters and spaces fill the rest.
    const std::string too_long(TTPParser::kLongestLine + 1, 'a');
    const std::string longest = "0: noop() [1]" + std::string(TTPParser::kLongestLine - 13, ' ');
    // Texts with a NUL inside use the s suffix, which keeps the literal's full length; made from a
    // plain literal, a string would end at the first NUL and the case would test nothing. A NUL is
    // refused even inside a comment. The limit appears as a number in the messages, so changing
    // kLongestLine means changing these texts.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string(1000, '\0'), "line 1 holds a NUL character"},
        {"0: noop() [1]\n; note\n0: noop(\0) [1]\n"s, "line 3 holds a NUL character"},
        {"; a comment \0 hides nothing"s, "line 1 holds a NUL character"},
        {"0: noop() [1]\n" + too_long, "line 2 is longer than 4194304 characters"},
        {too_long + "\n0: noop() [1]\n", "line 1 is longer than 4194304 characters"},
    };
    for (const auto& [text, reason] : cases) {
        EXPECT_EQ(read_error(text), "ParserError: The plan is not a text: " + reason) << reason;
        // The same text is read again with a file name, which replaces "The plan" by the quoted
        // name at the front of the message and leaves the reason as it was. This stream keeps its
        // default flags, unlike the one in read().
        TTPParser parser(env, problem);
        std::istringstream in(text);
        EXPECT_EQ(error_text([&] { parser.parse(in, "plan.txt"); }),
                  "ParserError: File 'plan.txt' is not a text: " + reason)
            << reason;
    }
    // A line of the longest length is read.
    EXPECT_EQ(steps(longest + "\n").size(), 1u);
}

TEST_F(TTPParserTest, CarriageReturnLineEndsReadLikeLineFeeds) {
    // Both texts have to give the same list of steps, with a comment and an empty line among the
    // lines, since a leftover carriage return would show first in those two.
    EXPECT_EQ(steps("; plan\r\n0: noop() [1]\r\n\r\n1: move(r, s) [2]\r\n"),
              steps("; plan\n0: noop() [1]\n\n1: move(r, s) [2]\n"));
    EXPECT_EQ(read_error("; plan\r\n0: jump() [1]\r\n"), "ParserError: Action not found: jump at line 2");
}

// The words true and false are Booleans for a Boolean parameter, and the
// instance of that name, when there is one, for a parameter of a user type.
TEST_F(TTPParserTest, ArgumentsTrueAndFalseAreInstancesOnlyWhereAnInstanceIsExpected) {
    auto type = problem->user_types.at("R");
    // From here on the word true has two possible meanings, and the type of the parameter picks
    // one: flag takes a boolean and gets the constant, while move takes an R and gets the
    // instance.
    problem->add_instance(env.model_factory->make_instance("true", type));
    auto& ef = env.expression_factory;
    auto plan = read("0: flag(true) [1]\n1: move(true, r) [1]");
    EXPECT_EQ(plan->steps().at(rational(0)).at(0)->parameters().at(0), ef.make_boolean_constant(true));
    EXPECT_EQ(plan->steps().at(rational(1)).at(0)->parameters().at(0),
              ef.make_instance_reference(problem->instance_map.at("true")));
    // Without such an instance the word stays a Boolean, which the parameter refuses.
    EXPECT_EQ(read_error("0: move(false, r) [1]"),
              "ParserError: The step does not fit the problem: the argument false is not a value of the type R of "
              "parameter a at line 1");
}

// true and false are words only as whole arguments: a name that begins
// with one is a name, as the problem readers read it.
TEST_F(TTPParserTest, NamesBeginningWithTrueOrFalseAreNames) {
    auto type = problem->user_types.at("R");
    // The names cover a word followed by an underscore, a word running straight on into letters,
    // and a capitalised one. They are added first because an unknown name of this kind is treated
    // differently, as the last check shows.
    for (const char* name : {"true_north", "falsework", "truelove", "falsetto", "TRUE_x"})
        problem->add_instance(env.model_factory->make_instance(name, type));
    EXPECT_EQ(steps("0: move(true_north, falsework) [1]\n1: move(truelove, falsetto) [1]\n2: move(TRUE_x, r) [1]"),
              (std::vector<std::string>{"0: move(true_north, falsework) [1]", "1: move(truelove, falsetto) [1]",
                                        "2: move(TRUE_x, r) [1]"}));
    // The hyphen is not read as an underscore; the message instead offers the name with the
    // underscore, which the problem does have.
    EXPECT_EQ(read_error("0: move(true-north, r) [1]"),
              "ParserError: The object name 'true-north' has a '-'; the plan names it 'true_north' at line 1");
    // One that names no instance is the word with stray text after it.
    EXPECT_EQ(read_error("0: move(falsehood, r) [1]"),
              "ParserError: Action parameters not correct: 'falsehood' is no argument at line 1");
}

// A step that no planner could make for the problem is refused, whether or
// not anything reads the argument: each argument must be a value of its
// parameter's type, and the object an instance of the type that has the
// action.
TEST_F(TTPParserTest, StepsThatDoNotFitTheProblemAreRefused) {
    const std::string refused = "ParserError: The step does not fit the problem: ";
    // The kind of a number matters as well as its range: 2.0 lies between -3 and 3 but is a
    // rational constant, so it is refused for an integer. The message prints the value as read, so
    // 1.5 appears as 3/2. An object is checked against the owner of the action in both directions:
    // r.noop() gives an object to an action that belongs to no type, and go() leaves out the one
    // that R requires.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0: step(4) [1]", "the argument 4 is not a value of the type integer [-3, 3] of parameter k"},
        {"0: step(-4) [1]", "the argument -4 is not a value of the type integer [-3, 3] of parameter k"},
        {"0: step(3/2) [1]", "the argument 3/2 is not a value of the type integer [-3, 3] of parameter k"},
        {"0: step(2.0) [1]", "the argument 2.0 is not a value of the type integer [-3, 3] of parameter k"},
        {"0: step(true) [1]", "the argument true is not a value of the type integer [-3, 3] of parameter k"},
        {"0: step(r) [1]", "the argument r is not a value of the type integer [-3, 3] of parameter k"},
        {"0: count(1.5) [1]", "the argument 3/2 is not a value of the type integer of parameter i"},
        {"0: tilt(3/4) [1]", "the argument 3/4 is not a value of the type float [-1, 1/2] of parameter x"},
        {"0: tilt(-2) [1]", "the argument -2 is not a value of the type float [-1, 1/2] of parameter x"},
        {"0: scale(false) [1]", "the argument false is not a value of the type float of parameter q"},
        {"0: flag(1) [1]", "the argument 1 is not a value of the type boolean of parameter b"},
        {"0: flag(r) [1]", "the argument r is not a value of the type boolean of parameter b"},
        {"0: move(r, u) [1]", "the argument u is not a value of the type R of parameter b"},
        {"0: move(r, 1) [1]", "the argument 1 is not a value of the type R of parameter b"},
        {"0: u.go() [1]", "the object u is not an instance of a type with the action go"},
        {"0: r.noop() [1]", "the object r is not an instance of a type with the action noop"},
        {"0: go() [1]", "the action go belongs to type R and the step names no object of it"},
    };
    for (const auto& [text, reason] : cases) EXPECT_EQ(read_error(text), refused + reason + " at line 1") << text;
    // Values at the ends of their types fit.
    EXPECT_EQ(steps("0: step(-3) [1]\n1: tilt(1/2) [1]\n2: tilt(-1.0) [1]\n3: scale(7) [1]").size(), 4u);
}

}  // namespace
}  // namespace ruvel
