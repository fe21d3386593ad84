// Time-triggered and partial-order plans through the C interface: building
// them step by step, reading steps back, converting, validating, and the
// error value of each way a call fails.
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// Holds the pieces the plan tests share: one user type, two instances of it and the one-parameter
// action go, so that steps differ only in their times and their argument. Handles of plans, steps
// and iterators pass through keep, which registers the matching destroyer, while start_times and
// ids drain an iterator into plain values a test can compare.
class PlansTest : public CapiTest {
protected:
    // The base SetUp comes first because the builders below need the environment. The rest follows
    // dependency order: the type before its instances and the parameter, the parameter before the
    // action.
    void SetUp() override {
        CapiTest::SetUp();
        t = user_type("T");
        o1 = instance("o1", t);
        o2 = instance("o2", t);
        x = param("x", t);
        go = action("go", {}, {x});
        // The post condition for steps whose test does not look at it. StepFieldsComeBackAsGiven
        // uses a false one instead, so that a value read back differs from this default.
        truth = ruvel_expr_make_true(env);
    }

    // One overload for each kind of handle, each tied to its own destroyer. Declaring keep here
    // hides the base class's overloads of that name, so the using line after the list is needed
    // for keep to accept actions, instances and problems too.
    ruvel_ttplan keep(ruvel_ttplan h) { return later(h, ruvel_ttplan_destroy); }
    ruvel_potplan keep(ruvel_potplan h) { return later(h, ruvel_potplan_destroy); }
    ruvel_ttplan_step keep(ruvel_ttplan_step h) { return later(h, ruvel_ttplan_step_destroy); }
    ruvel_potplan_step keep(ruvel_potplan_step h) { return later(h, ruvel_potplan_step_destroy); }
    ruvel_ttplan_step_iter keep(ruvel_ttplan_step_iter h) { return later(h, ruvel_ttplan_step_iter_destroy); }
    ruvel_potplan_step_iter keep(ruvel_potplan_step_iter h) { return later(h, ruvel_potplan_step_iter_destroy); }
    using CapiTest::keep;

    // Step arguments are passed as expressions, so an instance has to be wrapped in a reference
    // first.
    ruvel_expr ref(ruvel_instance i) { return ruvel_expr_make_instance_reference(env, i); }

    // Makes a step that belongs to no plan until ruvel_ttplan_add_step is called with it. The
    // argument array ends with this call while start_times reads argument 0 later, so the tests
    // also rely on the step not pointing into it.
    ruvel_ttplan_step step(const char* start, ruvel_instance arg, const char* duration) {
        ruvel_expr args[] = {ref(arg)};
        return keep(ruvel_ttplan_step_new(start, go, args, 1, duration, truth));
    }

    // Unlike step, this creates the step inside the given plan and returns a handle to it, so the
    // order of these calls decides the step ids.
    ruvel_potplan_step pot_step(ruvel_potplan plan, const char* delay, const char* duration) {
        ruvel_expr args[] = {ref(o1)};
        return keep(ruvel_potplan_add_step(plan, delay, go, args, 1, duration, truth));
    }

    // The start times of the steps an iterator yields, destroying each step.
    std::vector<std::string> start_times(ruvel_ttplan_step_iter it) {
        std::vector<std::string> result;
        // The error handle doubles as the end mark, so there is no count to compare with.
        for (ruvel_ttplan_step s = ruvel_ttplan_step_iter_next(it); !ruvel_ttplan_step_is_error(s);
             s = ruvel_ttplan_step_iter_next(it)) {
            // Each entry is the start time, a slash and the name of the first argument: "1/2/o1"
            // is time 1/2 with argument o1. Without the name, two steps of equal time could not be
            // told apart.
            result.push_back(take_text(ruvel_ttplan_step_get_start_time(s)) + "/" +
                             borrowed(ruvel_instance_get_name(first_argument(s))));
            // Every call to next hands out a handle of its own, which is released here as soon as
            // its values are copied into the result.
            ruvel_ttplan_step_destroy(s);
        }
        return result;
    }

    ruvel_instance first_argument(ruvel_ttplan_step s) {
        return keep(ruvel_expr_get_instance(env, ruvel_ttplan_step_get_parameter(s, 0)));
    }

    // Collects the step ids of a partial-order plan, sorted, so that a comparison tests which
    // steps are there and not the order in which the iterator yields them.
    std::vector<long> ids(ruvel_potplan_step_iter it) {
        std::vector<long> result;
        for (ruvel_potplan_step s = ruvel_potplan_step_iter_next(it); !ruvel_potplan_step_is_error(s);
             s = ruvel_potplan_step_iter_next(it)) {
            result.push_back(ruvel_potplan_step_get_id(s));
            ruvel_potplan_step_destroy(s);
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    // Null until SetUp fills them. A null handle is also what the tests pass on purpose as an
    // error handle.
    ruvel_type t{nullptr};
    ruvel_instance o1{nullptr}, o2{nullptr};
    ruvel_param x{nullptr};
    ruvel_action go{nullptr};
    ruvel_expr truth{nullptr};

private:
    // H is deduced from both parameters, so a handle paired with the destroyer of another kind
    // does not compile. The lambda copies the handle, which lets the cleanup outlast the caller's
    // variable, and the handle comes back unchanged so that keep can wrap the call that creates
    // it.
    template <typename H>
    H later(H h, int (*destroy)(H)) {
        cleanups.push_back([h, destroy] { destroy(h); });
        return h;
    }
};

TEST_F(PlansTest, TimeTriggeredStepsComeBackInStartTimeOrder) {
    ruvel_ttplan plan = keep(ruvel_ttplan_new(env));
    ASSERT_FALSE(ruvel_ttplan_is_error(plan));
    // Added in the order 3, 1/2, 2/4, so neither the order of adding nor its reverse gives the
    // expected sequence.
    ruvel_ttplan_step late = step("3", o1, "2");
    ruvel_ttplan_step early = step("1/2", o1, "1");
    // "2/4" equals 1/2, which makes a tie with the step before. It is expected back as "1/2/o2",
    // in lowest terms and behind o1.
    ruvel_ttplan_step early_too = step("2/4", o2, "1");
    for (ruvel_ttplan_step s : {late, early, early_too}) EXPECT_EQ(ruvel_ttplan_add_step(plan, s), 0);
    EXPECT_EQ(ruvel_ttplan_get_size(plan), 3);

    ruvel_ttplan_step_iter it = keep(ruvel_ttplan_get_steps(plan));
    // Steps of one time in the order they were added.
    EXPECT_EQ(start_times(it), (std::vector<std::string>{"1/2/o1", "1/2/o2", "3/o1"}));
    // Past the end the iterator stays at its end, silently.
    ruvel_reset_error_message();
    // The iterator was already drained by start_times. An error handle with an empty message is
    // how a caller tells the end of the steps from a failed call.
    EXPECT_TRUE(ruvel_ttplan_step_is_error(ruvel_ttplan_step_iter_next(it)));
    EXPECT_EQ(last_error(), "");

    // A step added twice counts twice.
    EXPECT_EQ(ruvel_ttplan_add_step(plan, late), 0);
    // Adding does not look for duplicates: the three steps plus the same handle once more make
    // four.
    EXPECT_EQ(ruvel_ttplan_get_size(plan), 4);
    // An empty plan yields no step.
    ruvel_ttplan_step_iter none = keep(ruvel_ttplan_get_steps(keep(ruvel_ttplan_new(env))));
    // The first call to next on an empty plan already gives the end mark, and again no message is
    // left behind.
    EXPECT_TRUE(ruvel_ttplan_step_is_error(ruvel_ttplan_step_iter_next(none)));
    EXPECT_EQ(last_error(), "");
}

TEST_F(PlansTest, StepFieldsComeBackAsGiven) {
    ruvel_expr args[] = {ref(o1), ref(o2)};
    // Two parameters of one type accept o1 and o2 in either order, so only reading an argument
    // back by its index shows that their order was kept.
    ruvel_action pair = action("pair", {}, {param("a", t), param("b", t)});
    ruvel_expr post = ruvel_expr_make_false(env);
    // Times are given unreduced on purpose: "4/2" has to come back as "2" and "3/6" as "1/2".
    ruvel_ttplan_step s = keep(ruvel_ttplan_step_new("4/2", pair, args, 2, "3/6", post));
    ASSERT_FALSE(ruvel_ttplan_step_is_error(s)) << last_error();
    EXPECT_EQ(take_text(ruvel_ttplan_step_get_start_time(s)), "2");
    EXPECT_EQ(take_text(ruvel_ttplan_step_get_duration(s)), "1/2");
    EXPECT_EQ(ruvel_action_equality(keep(ruvel_ttplan_step_get_action(s)), pair), 1);
    EXPECT_EQ(ruvel_ttplan_step_get_num_parameters(s), 2);
    EXPECT_EQ(ruvel_expr_equality(ruvel_ttplan_step_get_parameter(s, 1), args[1]), 1);
    EXPECT_EQ(ruvel_expr_equality(ruvel_ttplan_step_get_post_condition(s), post), 1);

    // A step without an object: a handle that holds no instance.
    ruvel_instance none = keep(ruvel_ttplan_step_get_instance(s));
    // There are two levels here: the handle itself is no error, yet using it as an instance fails
    // with the deref message. Testing ruvel_instance_is_error alone therefore does not tell
    // whether a step has an object.
    EXPECT_FALSE(ruvel_instance_is_error(none));
    EXPECT_EQ(ruvel_instance_get_name(none), nullptr);
    EXPECT_EQ(last_error(), kDeref);
    // The object is the last argument, after the post condition. The same getter that gave an
    // empty handle for the plain step now gives o2.
    ruvel_ttplan_step of_object = keep(ruvel_ttplan_step_new_object_action("0", pair, args, 2, "1", post, o2));
    EXPECT_EQ(ruvel_instance_equality(keep(ruvel_ttplan_step_get_instance(of_object)), o2), 1);

    // An index past the arguments: the standard range error and the null
    // expression.
    ruvel_reset_error_message();
    // With two arguments the valid indexes are 0 and 1, so 2 is the first one refused. The
    // expected text is the wording of std::vector::at in libstdc++, and another standard library
    // would word it differently.
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_ttplan_step_get_parameter(s, 2)));
    EXPECT_EQ(last_error(), "vector::_M_range_check: __n (which is 2) >= this->size() (which is 2)");
}

// Where a case combines two faults with different messages, the message shows which is checked
// first: the array count before the post condition, the duration before the action, and the action
// before the start time.
TEST_F(PlansTest, StepArgumentsAreCheckedInOrder) {
    ruvel_expr args[] = {ref(o1)};
    // The array itself is present here and only its single element is null, which is a different
    // fault from a null array passed with a count.
    ruvel_expr bad_args[] = {ruvel_expr{nullptr}};
    // A null post condition and a null action give the same deref message, so an order of checks
    // shows only where the other fault has a message of its own.
    const ruvel_expr no_post{nullptr};
    const ruvel_action no_action{nullptr};
    // The number format has no sign, so "-1" is refused as text and not as a value below some
    // limit.
    const std::string not_a_number =
        "InvalidParameterError: The step's start time \"-1\" is not a number of a plan: digits, optionally followed "
        "by \".\" or \"/\" and digits (2, 0.25, 1/3)";
    const std::string null_array = "InvalidParameterError: A null array was passed with 2 elements";
    struct Case {
        const char* what;
        // The call is stored and not made, so that it runs inside the loop after the reset. Made
        // while the table is built, the calls would overwrite each other's messages.
        std::function<ruvel_ttplan_step()> make;
        std::string error;
    };
    const Case cases[] = {
        {"null argument", [&] { return ruvel_ttplan_step_new("0", go, bad_args, 1, "1", truth); }, kDeref},
        {"null array with a count", [&] { return ruvel_ttplan_step_new("0", go, nullptr, 2, "1.5", no_post); },
         null_array},
        {"post condition before duration", [&] { return ruvel_ttplan_step_new("0", go, args, 1, "1.5", no_post); },
         kDeref},
        {"duration before action", [&] { return ruvel_ttplan_step_new("0", no_action, args, 1, "/2", truth); },
         "InvalidParameterError: The step's duration \"/2\" is not a number of a plan: digits, optionally followed "
         "by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
        {"action before start", [&] { return ruvel_ttplan_step_new("-1", no_action, args, 1, "1", truth); },
         kDeref},
        {"start", [&] { return ruvel_ttplan_step_new("-1", go, args, 1, "1", truth); }, not_a_number},
        {"object after arguments",
         [&] {
             return ruvel_ttplan_step_new_object_action("0", go, args, 1, "1", no_post, ruvel_instance{nullptr});
         },
         kDeref},
        {"null start text", [&] { return ruvel_ttplan_step_new(nullptr, go, args, 1, "1", truth); }, kNullText},
    };
    for (const Case& c : cases) {
        // Several cases expect the same message. Without this reset, a call that set none could
        // pass on the one left by the case before.
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_ttplan_step_is_error(c.make())) << c.what;
        EXPECT_EQ(last_error(), c.error) << c.what;
    }
    // No argument: the array is not read.
    ruvel_action idle = action("idle");
    // A null array is fine with a count of 0, while the table above has it refused with a count of
    // 2.
    ruvel_ttplan_step s = keep(ruvel_ttplan_step_new("0", idle, nullptr, 0, "1", truth));
    EXPECT_FALSE(ruvel_ttplan_step_is_error(s)) << last_error();
    EXPECT_EQ(ruvel_ttplan_step_get_num_parameters(s), 0);

    ruvel_potplan plan = keep(ruvel_potplan_new(env));
    ruvel_reset_error_message();
    // Adding to a partial-order plan checks its array in the same way, with the same message as
    // creating a time-triggered step.
    EXPECT_TRUE(ruvel_potplan_step_is_error(ruvel_potplan_add_step(plan, "0", go, nullptr, 2, "1", truth)));
    EXPECT_EQ(last_error(), null_array);
    // The plan is converted after the arguments, before the post condition.
    EXPECT_TRUE(ruvel_potplan_step_is_error(ruvel_potplan_add_step(ruvel_potplan{nullptr}, "0", go, args, 1, "1", no_post)));
    EXPECT_EQ(last_error(), kDeref);
    // A refused call adds nothing: the plan that got the null array is still empty.
    EXPECT_EQ(ruvel_potplan_get_size(plan), 0);
}

TEST_F(PlansTest, PartialOrderStepsAreNumberedAndHavePredecessors) {
    ruvel_potplan plan = keep(ruvel_potplan_new(env));
    std::vector<ruvel_potplan_step> steps;
    // Three steps added in this order take the ids 1, 2 and 3, which is why the next one is
    // expected to be 4.
    for (const char* delay : {"0", "1/2", "3"}) steps.push_back(pot_step(plan, delay, "2"));
    ruvel_expr args[] = {ref(o2)};
    // The argument is o2 and the object is o1, so mixing up the two would show in the checks
    // below. The duration "4/8" has to come back as "1/2".
    ruvel_potplan_step fourth = keep(ruvel_potplan_add_step_object_action(plan, "1", go, args, 1, "4/8", truth, o1));
    EXPECT_EQ(ruvel_potplan_step_get_id(fourth), 4);
    EXPECT_EQ(ruvel_potplan_get_size(plan), 4);
    EXPECT_EQ(take_text(ruvel_potplan_step_get_delay_time(steps[1])), "1/2");
    EXPECT_EQ(take_text(ruvel_potplan_step_get_duration(fourth)), "1/2");
    EXPECT_EQ(ruvel_instance_equality(keep(ruvel_potplan_step_get_instance(fourth)), o1), 1);
    EXPECT_EQ(ruvel_action_equality(keep(ruvel_potplan_step_get_action(fourth)), go), 1);
    EXPECT_EQ(ruvel_potplan_step_get_num_parameters(fourth), 1);
    EXPECT_EQ(ruvel_expr_equality(ruvel_potplan_step_get_parameter(fourth, 0), args[0]), 1);
    EXPECT_EQ(ruvel_expr_equality(ruvel_potplan_step_get_post_condition(fourth), truth), 1);
    ruvel_reset_error_message();
    // The same range error as for time-triggered steps, with the numbers of this call: index 5
    // against a size of 1.
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_potplan_step_get_parameter(fourth, 5)));
    EXPECT_EQ(last_error(), "vector::_M_range_check: __n (which is 5) >= this->size() (which is 1)");

    EXPECT_EQ(ids(keep(ruvel_potplan_get_steps(plan))), (std::vector<long>{1, 2, 3, 4}));
    // A step of this plan without predecessors gives an iterator that yields nothing. The step of
    // another plan below gives an error iterator and a message, so the two answers stay distinct.
    EXPECT_TRUE(ids(keep(ruvel_potplan_get_predecessors(plan, steps[0]))).empty());
    ruvel_potplan other = keep(ruvel_potplan_new(env));
    // A valid step handle, but created in another plan, so the failure comes from the lookup in
    // the plan and not from a null handle.
    ruvel_potplan_step stranger = pot_step(other, "0", "1");
    EXPECT_TRUE(ruvel_potplan_step_iter_is_error(ruvel_potplan_get_predecessors(plan, stranger)));
    EXPECT_EQ(last_error(), "InternalError: Trying to access precedences of a non-existing step!");
    // Ids start at 1 in this test, so -1 cannot be mistaken for one.
    EXPECT_EQ(ruvel_potplan_step_get_id(ruvel_potplan_step{nullptr}), -1);
    EXPECT_EQ(last_error(), kDeref);
}

TEST_F(PlansTest, PlansConvertIntoEachOtherAndPrint) {
    ruvel_ttplan plan = keep(ruvel_ttplan_new(env));
    // The results of these two calls are not looked at here. The size of 2 checked after the
    // conversion covers both.
    ruvel_ttplan_add_step(plan, step("1", o1, "2"));
    ruvel_ttplan_add_step(plan, step("5/2", o2, "1"));
    ruvel_potplan pot = keep(ruvel_potplan_from_ttplan(plan));
    ASSERT_FALSE(ruvel_potplan_is_error(pot)) << last_error();
    EXPECT_EQ(ruvel_potplan_get_size(pot), 2);
    std::vector<std::string> delays;
    ruvel_potplan_step_iter it = keep(ruvel_potplan_get_steps(pot));
    // The delays are collected by hand because start_times reads only the steps of a
    // time-triggered plan. As there, each step is destroyed once its text is taken.
    for (ruvel_potplan_step s = ruvel_potplan_step_iter_next(it); !ruvel_potplan_step_is_error(s);
         s = ruvel_potplan_step_iter_next(it)) {
        delays.push_back(take_text(ruvel_potplan_step_get_delay_time(s)));
        ruvel_potplan_step_destroy(s);
    }
    // The delays are compared as a set: sorting as text puts "1" before "5/2" whatever order the
    // iterator gave.
    std::sort(delays.begin(), delays.end());
    EXPECT_EQ(delays, (std::vector<std::string>{"1", "5/2"}));

    // Steps without predecessors start at their delays.
    ruvel_ttplan back = keep(ruvel_ttplan_from_potplan(pot));
    ASSERT_FALSE(ruvel_ttplan_is_error(back)) << last_error();
    // After the way there and back both the times and the arguments must be unchanged. A step that
    // lost its argument would show in the name part of "1/o1" or "5/2/o2".
    EXPECT_EQ(start_times(keep(ruvel_ttplan_get_steps(back))), (std::vector<std::string>{"1/o1", "5/2/o2"}));

    std::string text = take_text(ruvel_ttplan_get_string(plan));
    // Only the action with its argument is searched for, so the layout of the printed plan around
    // it can change without breaking the test.
    EXPECT_NE(text.find("go(o1)"), std::string::npos) << text;
    EXPECT_NE(text.find("go(o2)"), std::string::npos) << text;
    std::string pot_text = take_text(ruvel_potplan_get_string(pot));
    EXPECT_NE(pot_text.find("go(o2)"), std::string::npos) << pot_text;
}

// Problems and plans come from text here. The parse functions take file paths, so each text is
// first written to the temporary directory.
class PlanValidationTest : public CapiTest {
protected:
    // Every call reuses the file name problem.anml. A test can still hold several problems,
    // because each one is parsed before the next text is written.
    ruvel_problem problem(const std::string& anml) {
        return keep(ruvel_parse_anml(env, dir.write("problem.anml", anml).c_str()));
    }
    // The problem is needed to give the names in the text their meaning, so a plan starts out tied
    // to the problem it was read with. The destroyer is registered directly, because the keep for
    // these plans belongs to PlansTest.
    ruvel_ttplan plan(ruvel_problem p, const std::string& text) {
        ruvel_ttplan h = ruvel_parse_ttplan(p, dir.write("plan.txt", text).c_str());
        cleanups.push_back([h] { ruvel_ttplan_destroy(h); });
        return h;
    }
    TempDir dir;
};

TEST_F(PlanValidationTest, ValidInvalidAndFailed) {
    // The action lasts 2 and sets done at its end, and the goal asks for done at the end. One step
    // of length 2 is enough, and the plans below depart from that one at a time.
    ruvel_problem p = problem(
        "fluent boolean done := false;\n"
        "action go() { duration := 2; [end] done := true; };\n"
        "goal [end] done;\n");
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    EXPECT_EQ(ruvel_ttplan_validate(p, plan(p, "0: go() [2]\n")), 1);
    // An invalid plan is an answer, not an error: the last error is untouched.
    ruvel_reset_error_message();
    // The step lasts 3 where the action demands 2. The empty plan after it breaks the goal
    // instead, because done keeps its initial false.
    EXPECT_EQ(ruvel_ttplan_validate(p, plan(p, "0: go() [3]\n")), 0);
    EXPECT_EQ(ruvel_ttplan_validate(p, plan(p, "")), 0);
    EXPECT_EQ(last_error(), "");

    // Three answers are possible: 1 for valid, 0 for invalid, and -1 when the question could not
    // be answered. Only -1 comes with a message.
    EXPECT_EQ(ruvel_ttplan_validate(p, ruvel_ttplan{nullptr}), -1);
    EXPECT_EQ(last_error(), kDeref);
    EXPECT_EQ(ruvel_ttplan_validate(ruvel_problem{nullptr}, plan(p, "")), -1);
    EXPECT_EQ(last_error(), kDeref);

    // The validator refuses the problem before it looks at the plan.
    ruvel_problem process = problem("fluent boolean p;\nprocess b() { [start] p := true; };\n");
    // Both inputs are bad. A null plan alone gives the deref message, as above, so the message
    // about processes shows that the problem was examined first.
    EXPECT_EQ(ruvel_ttplan_validate(process, ruvel_ttplan{nullptr}), -1);
    EXPECT_EQ(last_error(), "InternalError: Processes are not supported!");
    // A goal on a fluent that has no value makes the plan invalid.
    ruvel_reset_error_message();
    ruvel_problem unset = problem("fluent boolean p;\ngoal [end] p;\n");
    EXPECT_EQ(ruvel_ttplan_validate(unset, plan(unset, "")), 0);
    EXPECT_EQ(last_error(), "");
    // A contains condition of a step is read over the step's interval.
    ruvel_problem contains = problem("fluent boolean p := true;\naction c() { duration := 2; [start, end] contains p; };\n");
    // p is true from the start and nothing changes it, so it holds within the interval from 0 to 2
    // and the contains condition is met.
    EXPECT_EQ(ruvel_ttplan_validate(contains, plan(contains, "0: c() [2]\n")), 1);
    EXPECT_EQ(last_error(), "");
}

// A plan made for one reading of a problem, validated against another
// reading of the same text (another problem object, with objects of its own
// of the same names), is read by its steps' names there: valid, whether or
// not the first reading still lives.
TEST_F(PlanValidationTest, PlanOfAnotherReadingIsReadByItsNames) {
    for (const char* example : {"rover.anml", "robots.anml", "match_and_fuse.anml"}) {
        SCOPED_TRACE(example);
        const std::string path = example_path(example);
        // Not passed to keep, because the test destroys this problem itself in the middle. A
        // registered cleanup would destroy it a second time.
        ruvel_problem first = ruvel_parse_anml(env, path.c_str());
        ruvel_ttplan found = ruvel_do_ftp_planning(first);
        ASSERT_FALSE(ruvel_ttplan_is_error(found)) << last_error();
        cleanups.push_back([found] { ruvel_ttplan_destroy(found); });
        ruvel_problem second = keep(ruvel_parse_anml(env, path.c_str()));
        ruvel_reset_error_message();
        // The plan was found on the first problem, so its steps refer to that problem's objects.
        // Only their names can connect them with the second one.
        EXPECT_EQ(ruvel_ttplan_validate(second, found), 1);
        EXPECT_EQ(last_error(), "");
        ruvel_problem_destroy(first);
        EXPECT_EQ(ruvel_ttplan_validate(second, found), 1);
        EXPECT_EQ(last_error(), "");
    }
}

// A plan of another problem whose names the problem given lacks is refused,
// naming the step and what is missing; one it has all names of is checked
// there, and may be invalid there.
TEST_F(PlanValidationTest, PlanOfAnotherProblemNamesWhatThisOneLacks) {
    // Shared by three of the problems below, so that those differ only in their instances and
    // their goal.
    const std::string declarations =
        "type Room; fluent boolean visited(Room r) := false;\n"
        "action visit(Room r) { duration := 1; [end] visited(r) := true; };\n";
    ruvel_problem both = problem(declarations + "instance Room hall, lab;\ngoal [end] visited(lab);\n");
    ruvel_ttplan to_lab = plan(both, "0: visit(lab) [1]\n");
    ASSERT_FALSE(ruvel_ttplan_is_error(to_lab)) << last_error();
    ruvel_problem hall_only = problem(declarations + "instance Room hall;\ngoal [end] visited(hall);\n");
    // The action exists here but the argument does not. The step has no meaning in this problem,
    // so the answer is -1 with a message and not 0 for an invalid plan.
    EXPECT_EQ(ruvel_ttplan_validate(hall_only, to_lab), -1);
    EXPECT_EQ(last_error(),
              "InvalidParameterError: The step visit(lab) at time 0 names objects of another problem, and this "
              "problem has no object lab");
    // The opposite gap: lab exists and the action does not, so the message has to name the action.
    ruvel_problem no_action = problem("type Room; instance Room hall, lab;\n");
    EXPECT_EQ(ruvel_ttplan_validate(no_action, to_lab), -1);
    EXPECT_EQ(last_error(),
              "InvalidParameterError: The step visit(lab) at time 0 names objects of another problem, and this "
              "problem has no action visit");
    ruvel_reset_error_message();
    // The instances are swapped to tell names from positions. Lab is second in the first problem,
    // and the second here is hall: matched by position, the step would visit hall and meet the
    // goal. Matched by name it visits lab, the goal fails, and the answer is 0.
    ruvel_problem reversed = problem(declarations + "instance Room lab, hall;\ngoal [end] visited(hall);\n");
    EXPECT_EQ(ruvel_ttplan_validate(reversed, to_lab), 0);
    EXPECT_EQ(last_error(), "");
}

// PDDL names do not depend on case: a plan of one reading validates against
// a reading whose objects are declared in another case (and order), or whose
// domain is written in upper case, as the plan's text read there does; a
// name the other reading lacks in every case is still refused.
TEST_F(PlanValidationTest, PddlPlanOfAReadingInAnotherCaseIsReadInAnyCase) {
    const std::string domain =
        "(define (domain logi)\n"
        "  (:requirements :typing :durative-actions)\n"
        "  (:types place truck - object)\n"
        "  (:predicates (loc ?t - truck ?p - place) (link ?a - place ?b - place) (visited ?p - place))\n"
        "  (:durative-action move\n"
        "    :parameters (?t - truck ?a - place ?b - place)\n"
        "    :duration (= ?duration 3)\n"
        "    :condition (and (at start (loc ?t ?a)) (over all (link ?a ?b)))\n"
        "    :effect (and (at start (not (loc ?t ?a))) (at end (loc ?t ?b)) (at end (visited ?b)))))\n";
    // Upper case covers the keywords as well as the names, so the whole domain text has to be
    // readable in either case.
    std::string upper_domain = domain;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : upper_domain) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // C can be reached only through B, since there is no link from A to C. A valid plan therefore
    // has two moves, and the first is the move from A to B that the refusal message below names.
    const std::string problem_text =
        "(define (problem l1) (:domain logi)\n"
        "  (:objects A B C - place T1 - truck)\n"
        "  (:init (loc T1 A) (link A B) (link B C))\n"
        "  (:goal (and (visited C))))\n";
    // Besides the case, the order changes: the truck comes first and the places run from c to a. A
    // match by position would pair A with c.
    const std::string lower_objects =
        "(define (problem l1b) (:domain logi)\n"
        "  (:objects t1 - truck c b a - place)\n"
        "  (:init (link b c) (link a b) (loc t1 a))\n"
        "  (:goal (and (visited c))))\n";
    // The places still match when case is ignored. Only the truck differs, so T1 is the one name
    // that cannot be found.
    const std::string other_truck =
        "(define (problem l1c) (:domain logi)\n"
        "  (:objects a b c - place t2 - truck)\n"
        "  (:init (link b c) (link a b) (loc t2 a))\n"
        "  (:goal (and (visited c))))\n";
    const std::string domain_path = dir.write("domain.pddl", domain);
    const std::string first_path = dir.write("problem.pddl", problem_text);
    ruvel_problem first = keep(ruvel_parse_pddl(env, domain_path.c_str(), first_path.c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(first)) << last_error();
    ruvel_ttplan found = ruvel_do_ftp_planning(first);
    ASSERT_FALSE(ruvel_ttplan_is_error(found)) << last_error();
    cleanups.push_back([found] { ruvel_ttplan_destroy(found); });
    // The plan is saved as text once, so every case reads back the same file.
    const std::string plan_path = dir.write("plan.txt", take_text(ruvel_ttplan_get_string(found)));
    // The expected result is 1 or -1, and refusal is the whole expected message, empty where the
    // plan is accepted.
    struct Case {
        const char* what;
        std::string domain, problem;
        int valid;
        const char* refusal;
    };
    const Case cases[] = {
        {"objects declared in lower case, in another order", domain, lower_objects, 1, ""},
        {"the domain in upper case", upper_domain, problem_text, 1, ""},
        {"another truck", domain, other_truck, -1,
         "InvalidParameterError: The step action_move(T1, A, B) at time 0 names objects of another problem, and "
         "this problem has no object T1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string second_domain = dir.write("domain2.pddl", c.domain);
        const std::string second_problem = dir.write("problem2.pddl", c.problem);
        ruvel_problem second = keep(ruvel_parse_pddl(env, second_domain.c_str(), second_problem.c_str()));
        ASSERT_FALSE(ruvel_problem_is_error(second)) << last_error();
        // Reset after the parsing, so that the message compared below can only come from the
        // validation.
        ruvel_reset_error_message();
        EXPECT_EQ(ruvel_ttplan_validate(second, found), c.valid);
        EXPECT_EQ(last_error(), c.refusal);
        // The plan's text read there gives the same answer.
        ruvel_ttplan reread = ruvel_parse_ttplan(second, plan_path.c_str());
        // A missing name shows up at different points: validating the found plan answers -1, while
        // the text already fails when it is read, before there is a plan to validate.
        if (c.valid == 1) {
            ASSERT_FALSE(ruvel_ttplan_is_error(reread)) << last_error();
            EXPECT_EQ(ruvel_ttplan_validate(second, reread), 1);
        } else {
            EXPECT_TRUE(ruvel_ttplan_is_error(reread));
        }
        // In the refused case this is the error handle, which the destroyer accepts.
        ruvel_ttplan_destroy(reread);
    }
}

// A step names its action at a type path: a member action's step
// (`r1.step()`, Robot's step) is not read as a top-level `step(Robot r)` of
// another reading, nor the top-level one's step as the member action; both
// are refused naming the action at its path, as the plan's text is refused
// there.
TEST_F(PlanValidationTest, PlanOfAnotherReadingNamesActionsAtTheSameTypePath) {
    // Each robot has to move up by one, from 0 to 1 and from 3 to 4, so a plan needs a step of
    // both robots.
    const std::string robot =
        "type Robot with {\n"
        "    fluent integer[0, 10] pos;\n"
        "    action step() { duration := 2; [start] pos < 10; [end] pos :+= 1; };\n"
        "};\n"
        "instance Robot r1, r2;\n"
        "[start] r1.pos := 0; [start] r2.pos := 3;\n"
        "goal [end] r1.pos == 1 and r2.pos == 4;\n";
    // Fluent, instances, start values and goal are the same as above. Only the place where step is
    // declared differs, so a refusal can have no other cause.
    const std::string top_level =
        "type Robot with { fluent integer[0, 10] pos; };\n"
        "instance Robot r1, r2;\n"
        "[start] r1.pos := 0; [start] r2.pos := 3;\n"
        "action step(Robot r) { duration := 2; [start] r.pos < 10; [end] r.pos :+= 1; };\n"
        "goal [end] r1.pos == 1 and r2.pos == 4;\n";
    struct Case {
        const char* what;
        std::string first, second;
        const char* refusal;
    };
    // The messages are given without their beginning, which would name a particular step and so
    // depend on the plan the planner found.
    const Case cases[] = {
        {"a member action's step, the action top-level there", robot, top_level,
         "names objects of another problem, and this problem has no action Robot.step"},
        {"a top-level action's step, the action a member there", top_level, robot,
         "names objects of another problem, and this problem has no action step"},
        {"the same type path", robot, robot, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ruvel_problem first = keep(ruvel_parse_anml(env, dir.write("first.anml", c.first).c_str()));
        ASSERT_FALSE(ruvel_problem_is_error(first)) << last_error();
        ruvel_ttplan found = ruvel_do_ftp_planning(first);
        ASSERT_FALSE(ruvel_ttplan_is_error(found)) << last_error();
        cleanups.push_back([found] { ruvel_ttplan_destroy(found); });
        ruvel_problem second = keep(ruvel_parse_anml(env, dir.write("second.anml", c.second).c_str()));
        ASSERT_FALSE(ruvel_problem_is_error(second)) << last_error();
        ruvel_reset_error_message();
        // Result and message are saved at once, because the calls that follow can replace the last
        // error, above all the rereading that is expected to fail.
        const int valid = ruvel_ttplan_validate(second, found);
        const std::string refused = last_error();
        const std::string plan_path = dir.write("plan.txt", take_text(ruvel_ttplan_get_string(found)));
        ruvel_ttplan reread = ruvel_parse_ttplan(second, plan_path.c_str());
        // An empty refusal marks the case that must be accepted, both as the plan itself and as
        // its text.
        if (std::string(c.refusal).empty()) {
            EXPECT_EQ(valid, 1) << last_error();
            EXPECT_FALSE(ruvel_ttplan_is_error(reread)) << last_error();
        } else {
            EXPECT_EQ(valid, -1);
            EXPECT_NE(refused.find(c.refusal), std::string::npos) << refused;
            EXPECT_TRUE(ruvel_ttplan_is_error(reread));
        }
        ruvel_ttplan_destroy(reread);
    }
}

// Every plan function with error handles: the error value and the deref
// message.
TEST_F(PlansTest, ErrorHandlesGiveTheErrorValue) {
    const ruvel_ttplan TP{nullptr};
    const ruvel_ttplan_step TS{nullptr};
    const ruvel_potplan PP{nullptr};
    const ruvel_potplan_step PS{nullptr};
    // The check is stored as a function so that it runs after the reset in the loop, and the name
    // tells which call failed.
    struct Call {
        const char* name;
        std::function<bool()> failed;
    };
    // The error value follows from what a call returns: -1 for numbers and answers, a null pointer
    // for text, and the error handle of its kind for handles.
    const Call calls[] = {
        {"ttplan_new", [&] { return ruvel_ttplan_is_error(ruvel_ttplan_new(ruvel_env{nullptr})) == 1; }},
        {"ttplan_add_step", [&] { return ruvel_ttplan_add_step(TP, TS) == -1; }},
        {"ttplan_get_size", [&] { return ruvel_ttplan_get_size(TP) == -1; }},
        {"ttplan_get_string", [&] { return ruvel_ttplan_get_string(TP) == nullptr; }},
        {"ttplan_get_steps", [&] { return ruvel_ttplan_step_iter_is_error(ruvel_ttplan_get_steps(TP)) == 1; }},
        {"step_get_start_time", [&] { return ruvel_ttplan_step_get_start_time(TS) == nullptr; }},
        {"step_get_duration", [&] { return ruvel_ttplan_step_get_duration(TS) == nullptr; }},
        {"step_get_action", [&] { return ruvel_action_is_error(ruvel_ttplan_step_get_action(TS)) == 1; }},
        {"step_get_num_parameters", [&] { return ruvel_ttplan_step_get_num_parameters(TS) == -1; }},
        {"step_get_parameter", [&] { return ruvel_expr_is_error(ruvel_ttplan_step_get_parameter(TS, 0)) == 1; }},
        {"step_get_instance", [&] { return ruvel_instance_is_error(ruvel_ttplan_step_get_instance(TS)) == 1; }},
        {"step_get_post_condition",
         [&] { return ruvel_expr_is_error(ruvel_ttplan_step_get_post_condition(TS)) == 1; }},
        {"potplan_new", [&] { return ruvel_potplan_is_error(ruvel_potplan_new(ruvel_env{nullptr})) == 1; }},
        {"potplan_get_size", [&] { return ruvel_potplan_get_size(PP) == -1; }},
        {"potplan_get_string", [&] { return ruvel_potplan_get_string(PP) == nullptr; }},
        {"potplan_get_steps", [&] { return ruvel_potplan_step_iter_is_error(ruvel_potplan_get_steps(PP)) == 1; }},
        {"potplan_get_predecessors",
         [&] { return ruvel_potplan_step_iter_is_error(ruvel_potplan_get_predecessors(PP, PS)) == 1; }},
        {"pot_step_get_delay_time", [&] { return ruvel_potplan_step_get_delay_time(PS) == nullptr; }},
        {"pot_step_get_duration", [&] { return ruvel_potplan_step_get_duration(PS) == nullptr; }},
        {"pot_step_get_action", [&] { return ruvel_action_is_error(ruvel_potplan_step_get_action(PS)) == 1; }},
        {"pot_step_get_num_parameters", [&] { return ruvel_potplan_step_get_num_parameters(PS) == -1; }},
        {"pot_step_get_parameter", [&] { return ruvel_expr_is_error(ruvel_potplan_step_get_parameter(PS, 0)) == 1; }},
        {"pot_step_get_instance", [&] { return ruvel_instance_is_error(ruvel_potplan_step_get_instance(PS)) == 1; }},
        {"pot_step_get_post_condition",
         [&] { return ruvel_expr_is_error(ruvel_potplan_step_get_post_condition(PS)) == 1; }},
        {"potplan_from_ttplan", [&] { return ruvel_potplan_is_error(ruvel_potplan_from_ttplan(TP)) == 1; }},
        {"ttplan_from_potplan", [&] { return ruvel_ttplan_is_error(ruvel_ttplan_from_potplan(PP)) == 1; }},
        {"ttplan_validate", [&] { return ruvel_ttplan_validate(ruvel_problem{nullptr}, TP) == -1; }},
    };
    for (const Call& c : calls) {
        // All calls expect the same message, so without the reset a call that failed silently
        // would pass on the message of the one before.
        ruvel_reset_error_message();
        EXPECT_TRUE(c.failed()) << c.name;
        EXPECT_EQ(last_error(), kDeref) << c.name;
    }
    // Error handles are accepted and ignored by the destroyers.
    EXPECT_EQ(ruvel_ttplan_destroy(TP), 0);
    // The other tests lean on this: they register a handle for cleanup first and only then check
    // whether it is an error.
    EXPECT_EQ(ruvel_potplan_step_iter_destroy(ruvel_potplan_step_iter{nullptr}), 0);
}

}  // namespace
}  // namespace capi_test
