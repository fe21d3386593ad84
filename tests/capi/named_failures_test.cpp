// Failures that name what was wrong: a step time, delay or duration that is
// empty, is no number of a plan or has a zero denominator names the field, a
// "plan-epsilon" that is no number or has a zero denominator names the
// option, and an index past the end names the index the caller gave and the
// size it was read against.
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// Feeds malformed texts and indexes past the end to the C API and compares the whole error text,
// so a change of wording in a message fails here as much as a missing error. The fixture holds one
// action without parameters, one always-true condition and one plan, and the helpers turn a step's
// creation into a yes or no. Since the message is read from shared state after the call, the
// failing calls follow one order: clear the old message, make the call, then read the message.
class NamedFailuresTest : public CapiTest {
protected:
    // The base set-up comes first because the handles below are made from env. The clean-up
    // captures this, so it reads plan when it runs.
    void SetUp() override {
        CapiTest::SetUp();
        go = action("go");
        truth = ruvel_expr_make_true(env);
        plan = ruvel_potplan_new(env);
        cleanups.push_back([this] { ruvel_potplan_destroy(plan); });
    }

    // Whether making a step of each kind with these texts failed.
    bool tt_step_failed(const char* start, const char* duration) {
        // The action takes no parameters, hence the null array with count 0.
        ruvel_ttplan_step s = ruvel_ttplan_step_new(start, go, nullptr, 0, duration, truth);
        // This also runs when the step could not be made, so the destroy function has to accept a
        // handle whose repr is null. The handle is passed by value, so s.repr can still be
        // compared with null afterwards.
        ruvel_ttplan_step_destroy(s);
        return s.repr == nullptr;
    }
    bool pot_step_failed(const char* delay, const char* duration) {
        // Unlike the call above, a success here has a lasting effect: the step is added to the
        // shared plan.
        ruvel_potplan_step s = ruvel_potplan_add_step(plan, delay, go, nullptr, 0, duration, truth);
        ruvel_potplan_step_destroy(s);
        return s.repr == nullptr;
    }

    ruvel_action go{nullptr};
    ruvel_expr truth{nullptr};
    // Each test gets its own fixture object, so steps added by one test are not in the plan of the
    // next.
    ruvel_potplan plan{nullptr};
};

TEST_F(NamedFailuresTest, StepTimesThePlanReaderRefusesNameTheirField) {
    struct Case {
        const char* name;
        bool time_triggered;
        // The start time when time_triggered is set, otherwise the delay.
        const char* time;
        const char* duration;
        std::string message;
    };
    // Each row has one bad text beside a valid one, so the message can only be about the field it
    // names. "1/0" has digits on both sides and is reported for its zero denominator, while "1/"
    // already fails as a number.
    const Case cases[] = {
        {"start time 1/0", true, "1/0", "1", "InvalidParameterError: The step's start time \"1/0\" has a zero denominator"},
        {"duration 3/0", true, "0", "3/0", "InvalidParameterError: The step's duration \"3/0\" has a zero denominator"},
        {"delay 1/0", false, "1/0", "1", "InvalidParameterError: The step's delay \"1/0\" has a zero denominator"},
        {"empty start time", true, "", "1", "InvalidParameterError: The step's start time is empty"},
        {"empty duration", false, "0", "", "InvalidParameterError: The step's duration is empty"},
        {"empty delay", false, "", "1", "InvalidParameterError: The step's delay is empty"},
        // What the plan reader refuses: a fraction without digits on either
        // side, a sign, a base prefix, an exponent, white space.
        {"start time 1/", true, "1/", "1", "InvalidParameterError: The step's start time \"1/\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
        {"delay 3/", false, "3/", "1", "InvalidParameterError: The step's delay \"3/\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
        {"start time /2", true, "/2", "1", "InvalidParameterError: The step's start time \"/2\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
        {"start time -1", true, "-1", "1", "InvalidParameterError: The step's start time \"-1\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
        {"delay -1/2", false, "-1/2", "1", "InvalidParameterError: The step's delay \"-1/2\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
        {"duration +1", true, "0", "+1", "InvalidParameterError: The step's duration \"+1\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
        {"start time 0x10", true, "0x10", "1", "InvalidParameterError: The step's start time \"0x10\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
        {"duration 1e3", false, "0", "1e3", "InvalidParameterError: The step's duration \"1e3\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
        {"duration 1.", true, "0", "1.", "InvalidParameterError: The step's duration \"1.\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
        {"start time with a blank", true, " 1", "1", "InvalidParameterError: The step's start time \" 1\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a call that failed silently would be checked against the message of the
        // row before.
        ruvel_reset_error_message();
        EXPECT_TRUE(c.time_triggered ? tt_step_failed(c.time, c.duration) : pot_step_failed(c.time, c.duration));
        EXPECT_EQ(last_error(), c.message);
    }
    // The refused rows must not leave a partly made step behind. This has to stay ahead of the
    // successful call below, which adds one.
    EXPECT_EQ(ruvel_potplan_get_size(plan), 0);
    // Well-formed texts still make steps.
    EXPECT_FALSE(tt_step_failed("1/2", "0"));
    EXPECT_FALSE(pot_step_failed("4/2", "7"));
}

// The texts the plan reader takes make steps of the same values: decimals
// and fractions, leading zeros read in decimal (never octal).
TEST_F(NamedFailuresTest, StepTimesReadAsThePlanReaderReadsThem) {
    struct Case {
        const char* start;
        const char* duration;
        // The value as the library writes it back: in lowest terms, and without a denominator when
        // that is 1, so "4/2" comes back as "2".
        const char* start_text;
        const char* duration_text;
    };
    // In the second row "010/004" is 10/4, so 5/2; read as octal it would be 8/4 and come back as
    // "2". "00.50" is 50/100, so 1/2.
    const Case cases[] = {
        {"1.5", "0.25", "3/2", "1/4"},
        {"010", "010/004", "10", "5/2"},
        {"0", "0.0", "0", "0"},
        {"4/2", "00.50", "2", "1/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ruvel_ttplan_step s = ruvel_ttplan_step_new(c.start, go, nullptr, 0, c.duration, truth);
        // Stops the test here, so the getters below never receive an error handle.
        ASSERT_FALSE(ruvel_ttplan_step_is_error(s)) << last_error();
        EXPECT_EQ(take_text(ruvel_ttplan_step_get_start_time(s)), c.start_text);
        EXPECT_EQ(take_text(ruvel_ttplan_step_get_duration(s)), c.duration_text);
        ruvel_ttplan_step_destroy(s);
        // The same texts go through the other kind of step, whose delay must read exactly like a
        // start time.
        ruvel_potplan_step p = ruvel_potplan_add_step(plan, c.start, go, nullptr, 0, c.duration, truth);
        ASSERT_FALSE(ruvel_potplan_step_is_error(p)) << last_error();
        EXPECT_EQ(take_text(ruvel_potplan_step_get_delay_time(p)), c.start_text);
        ruvel_potplan_step_destroy(p);
    }
}

TEST_F(NamedFailuresTest, PlanEpsilonWithAZeroDenominatorNamesTheOption) {
    // Gives the plan one step, so the conversions below work on a plan that is not empty.
    ASSERT_FALSE(pot_step_failed("0", "1"));
    struct Case {
        const char* epsilon;
        std::string message;
    };
    // The rows fail for different reasons: a fraction with no value, a text that is no number, and
    // a proper number that is not positive.
    const Case cases[] = {
        {"1/0", "InvalidParameterError: The option \"plan-epsilon\" has a zero denominator, found: 1/0"},
        {"abc", "InvalidParameterError: The option \"plan-epsilon\" (-e) is not a number, found: abc (a decimal such "
                "as 0.01, or a fraction such as 1/100)"},
        {"0", "InvalidParameterError: The option \"plan-epsilon\" must be positive, found: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.epsilon);
        // Setting the option succeeds even with a bad text; the value is refused only when the
        // conversion uses it. The message is cleared after this call, so what is read later comes
        // from the conversion.
        ASSERT_EQ(ruvel_env_set_string_option(env, "plan-epsilon", c.epsilon), 0);
        ruvel_reset_error_message();
        ruvel_ttplan converted = ruvel_ttplan_from_potplan(plan);
        EXPECT_TRUE(ruvel_ttplan_is_error(converted));
        ruvel_ttplan_destroy(converted);
        EXPECT_EQ(last_error(), c.message);
    }
    // The option keeps its last value, here the refused "0", until it is replaced. Converting the
    // same plan then shows that the failed attempts left it usable.
    ASSERT_EQ(ruvel_env_set_string_option(env, "plan-epsilon", "1/100"), 0);
    ruvel_ttplan converted = ruvel_ttplan_from_potplan(plan);
    EXPECT_FALSE(ruvel_ttplan_is_error(converted)) << last_error();
    ruvel_ttplan_destroy(converted);
}

// Builds the text that libstdc++ puts in the exception of vector::at, so the expected messages are
// tied to that library's wording. Both numbers are unsigned, so the largest index prints as
// 4294967295 and not as -1.
std::string range_text(unsigned index, unsigned size) {
    return "vector::_M_range_check: __n (which is " + std::to_string(index) + ") >= this->size() (which is " +
           std::to_string(size) + ")";
}

TEST_F(NamedFailuresTest, IndexesPastTheEndNameTheIndexGivenAndTheSize) {
    // One argument for the action's one parameter, which makes 1 the size expected in the
    // parameter checks below.
    ruvel_expr args[] = {ruvel_expr_make_instance_reference(env, instance("o", user_type("T")))};
    ruvel_action with_parameter = action("with_parameter", {}, {param("x", user_type("T"))});
    ruvel_ttplan_step tt = ruvel_ttplan_step_new("0", with_parameter, args, 1, "1", truth);
    cleanups.push_back([tt] { ruvel_ttplan_step_destroy(tt); });
    ruvel_potplan_step pot = ruvel_potplan_add_step(plan, "0", with_parameter, args, 1, "1", truth);
    cleanups.push_back([pot] { ruvel_potplan_step_destroy(pot); });
    // Each call is made in the order of the table, right before its check.
    auto check = [](const char* name, bool failed, const std::string& message) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(failed);
        EXPECT_EQ(last_error(), message);
        // Clears the message for the next check, whose API call runs while its arguments are
        // evaluated, before this body is entered.
        ruvel_reset_error_message();
    };
    check("warning 100 of none", ruvel_env_get_warning(env, 100) == nullptr, range_text(100, 0));
    check("time-triggered step parameter 100",
          ruvel_expr_is_error(ruvel_ttplan_step_get_parameter(tt, 100)), range_text(100, 1));
    // With one parameter only index 0 is valid, so 1 is the first index refused.
    check("partial-order step parameter 1", ruvel_expr_is_error(ruvel_potplan_step_get_parameter(pot, 1)),
          range_text(1, 1));
    // This is 2^32 - 1: adding one to it in 32 bits would wrap to 0, and a signed reading would
    // give -1. The message must still show the index as given.
    check("largest index", ruvel_env_get_warning(env, 4294967295u) == nullptr, range_text(4294967295u, 0));
}

// One action a and a goal met by it.

TEST_F(NamedFailuresTest, SimulatorStepPastTheIndexesNamesTheIndexAndTheirNumber) {
    TempDir dir;
    ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("problem.anml", kOneAction).c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    ruvel_simulator sim = ruvel_new_simulator(env, p, 100, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8);
    ASSERT_FALSE(ruvel_simulator_is_error(sim)) << last_error();
    ruvel_state s0 = ruvel_get_initial_state(sim);
    ruvel_state s1 = ruvel_do_step(sim, s0, 0, 0);
    ASSERT_FALSE(ruvel_state_is_error(s1)) << last_error();
    struct Case {
        ruvel_state state;
        unsigned index;
        // How many indexes the state accepts: with 2, indexes 0 and 1 are valid and 2 is the first
        // refused.
        unsigned size;
    };
    // Index 0 is the action; the initial state has the goal's group pending,
    // and once a started, the group of its end too.
    const Case cases[] = {{s0, 100, 2}, {s0, 2, 2}, {s1, 100, 3}};
    // s0 is stepped from again after s1 was made from it, so a step must leave the state it starts
    // from as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_state_is_error(ruvel_do_step(sim, c.state, c.index, 0)));
        EXPECT_EQ(last_error(), range_text(c.index, c.size));
    }
    // Released in reverse order of creation, the states before the simulator they came from.
    ruvel_state_destroy(s1);
    ruvel_state_destroy(s0);
    ruvel_simulator_destroy(sim);
}

}  // namespace
}  // namespace capi_test
