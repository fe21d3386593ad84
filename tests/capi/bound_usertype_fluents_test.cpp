// Bounding and the user-type fluents compiler through the C interface: each
// call returns a new problem and leaves its input alone.
#include <string>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// Runs ANML texts through the bound, flatten and user-type fluents calls, then checks the printed
// text, the plans or the stored error of the result. Each test parses its texts with read() in the
// one environment of the fixture, so a problem and its bounding problem share that environment.
// Problem handles go to keep() and are destroyed when the test ends; plans have no keep()
// overload, so the tests destroy them by hand. Planning on a result shows that it still means the
// same, which a text search alone would not.
const std::string kRover =
    "type Location;\n"
    "instance Location base, hill;\n"
    "fluent Location rover_at := base;\n"
    "action go() {\n"
    "    duration := 3;\n"
    "    [start] rover_at == base;\n"
    "    [end] rover_at := hill;\n"
    "};\n";

// Only b1 meets the start condition: 3 > 2 holds for it and 1 > 2 fails for b2. A plan therefore
// exists only if the constants stay attached to their instances.
const char* const kSeats =
    "type Vehicle with { constant integer seats; };\n"
    "instance Vehicle b1, b2;\n"
    "b1.seats := 3;\n"
    "b2.seats := 1;\n"
    "fluent boolean ok := false;\n"
    "action go(Vehicle v) { duration := 1; [start] v.seats > 2; [end] ok := true; };\n"
    "goal [end] ok;\n";
// Repeats b1 and b2 with their values and adds b3 with 5 seats. It has no action, fluent or goal;
// those come from the problem being bounded.
const char* const kSeatsBounds =
    "type Vehicle with { constant integer seats; };\n"
    "instance Vehicle b1, b2, b3;\n"
    "b1.seats := 3;\n"
    "b2.seats := 1;\n"
    "b3.seats := 5;\n";

// The constant is declared on Vehicle but read through a parameter of type Bus, so v.seats must be
// found by inheritance. u1 is the only Bus, and 4 > 2 lets it act.
const char* const kBusSeats =
    "type Vehicle with { constant integer seats; };\n"
    "type Bus < Vehicle;\n"
    "instance Vehicle b1;\n"
    "instance Bus u1;\n"
    "b1.seats := 1;\n"
    "u1.seats := 4;\n"
    "fluent boolean ok := false;\n"
    "action go(Bus v) { duration := 1; [start] v.seats > 2; [end] ok := true; };\n"
    "goal [end] ok;\n";
// Adds one instance to the base type and one to the subtype, so both grow through bounding.
const char* const kBusSeatsBounds =
    "type Vehicle with { constant integer seats; };\n"
    "type Bus < Vehicle;\n"
    "instance Vehicle b1, b2;\n"
    "instance Bus u1, u2;\n"
    "b1.seats := 1;\n"
    "u1.seats := 4;\n"
    "b2.seats := 1;\n"
    "u2.seats := 4;\n";

class BoundUserTypeFluentsTest : public CapiTest {
protected:
    // A text that fails to parse is recorded as a test failure with the library's message, but the
    // error handle is still returned and the test goes on.
    ruvel_problem read(const std::string& name, const std::string& text) {
        ruvel_problem p = keep(ruvel_parse_anml(env, dir.write(name, text).c_str()));
        EXPECT_FALSE(ruvel_problem_is_error(p)) << last_error();
        return p;
    }
    TempDir dir;
};

TEST_F(BoundUserTypeFluentsTest, ObjectFluentsBecomeBooleanFluents) {
    ruvel_problem p = read("rover.anml", kRover);
    // Taken before the compiler runs and compared again at the end, to show that the input problem
    // was not changed.
    const std::string before = take_text(ruvel_problem_get_anml(p));
    ruvel_problem q = keep(ruvel_problem_usertype_fluents_compiler(p));
    ASSERT_FALSE(ruvel_problem_is_error(q)) << last_error();
    const std::string text = take_text(ruvel_problem_get_anml(q));
    // The object value becomes an argument of a boolean fluent: rover_at := hill turns into
    // rover_at(hill) := true.
    EXPECT_NE(text.find("fluent boolean rover_at(Location ut);"), std::string::npos) << text;
    EXPECT_NE(text.find("[end] (rover_at(hill) := true);"), std::string::npos) << text;
    EXPECT_EQ(take_text(ruvel_problem_get_anml(p)), before);
}

TEST_F(BoundUserTypeFluentsTest, BoundProblemHasTheBoundingInstances) {
    ruvel_problem p = read("rover.anml", kRover);
    // crater is the one instance that the rover problem does not have.
    ruvel_problem bounding = read("bounding.anml", "type Location;\ninstance Location base, hill, crater;\n");
    ruvel_problem q = keep(ruvel_problem_bound(p, bounding));
    ASSERT_FALSE(ruvel_problem_is_error(q)) << last_error();
    const std::string text = take_text(ruvel_problem_get_anml(q));
    EXPECT_NE(text.find("instance Location crater;"), std::string::npos) << text;
    // The added instance is declared in the result but marked as inactive, which tells it apart
    // from the objects of the input.
    EXPECT_NE(text.find("_is_active_Location(crater) := false;"), std::string::npos) << text;
}

// A bounding problem with one more object: the bound problem keeps the
// input's plans, whether a quantifier ranges over the objects, a fluent is
// declared with a value for every one of them or their type owns constants.
TEST_F(BoundUserTypeFluentsTest, BoundProblemKeepsThePlansOfTheInput) {
    struct Case {
        const char* name;
        const char* problem;
        const char* bounding;
    };
    // In the first case the goal covers o1 and o2 while the bounding adds o3; in the second, ready
    // is true for every Obj by declaration and o2 is added. The cases bounded by themselves add no
    // object, so they test only the second read of the same types.
    const Case cases[] = {
        {"a quantified goal",
         "type Obj; instance Obj o1, o2;\n"
         "fluent boolean p(Obj x) := false;\n"
         "action mark(Obj x) { duration := 1; [end] p(x) := true; };\n"
         "goal [end] forall(Obj v) { p(v); };\n",
         "type Obj; instance Obj o1, o2, o3;\n"},
        {"a value for every argument",
         "type Obj; instance Obj o1;\n"
         "fluent boolean ready(Obj x) := true;\n"
         "fluent boolean done := false;\n"
         "action work(Obj x) { duration := 1; [start] ready(x); [end] done := true; };\n"
         "goal [end] done;\n",
         "type Obj; instance Obj o1, o2;\n"},
        // Each read of a type with members makes a type of its own.
        {"a type owning constants only", kSeats, kSeatsBounds},
        {"a type owning constants only, bounded by itself", kSeats, kSeats},
        // A second read of a subtype does not give the first read's subtype
        // a second base.
        {"a subtype of a type owning constants only", kBusSeats, kBusSeatsBounds},
        {"a subtype of a type owning constants only, bounded by itself", kBusSeats, kBusSeats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // C++ leaves the order of the two reads open, which does no harm because they write
        // different files. Each round of the loop writes the same two names again.
        ruvel_problem bound = keep(ruvel_problem_bound(read("p.anml", c.problem), read("b.anml", c.bounding)));
        ASSERT_FALSE(ruvel_problem_is_error(bound)) << last_error();
        // Clears the stored error so that the check for an empty message below speaks of planning
        // alone.
        ruvel_reset_error_message();
        ruvel_ttplan plan = ruvel_do_ftp_planning(bound);
        EXPECT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
        EXPECT_EQ(last_error(), "");
        // The check above does not stop the test, so a failed plan gets here too and is skipped.
        if (!ruvel_ttplan_is_error(plan)) ruvel_ttplan_destroy(plan);
    }
}

// A subtype of a type with a fluent member, flattened and then bounded: the
// flat subtype derives from the flat base alone, and the text reads back.
TEST_F(BoundUserTypeFluentsTest, FlattenedSubtypesAreBoundedIntoTextThatReadsBack) {
    // Both texts must declare the same types, so the declarations are written once and put in
    // front of each.
    const std::string types = "type R with { fluent boolean busy; };\ntype S < R;\n";
    const std::string go =
        "fluent boolean ok := false;\n"
        "action go(S v) { duration := 1; [start] not v.busy; [end] ok := true; };\n"
        "goal [end] ok;\n";
    // The input has one instance of each type and gives both a start value for busy. The bounding
    // text adds r2 and s2 and gives no start values.
    ruvel_problem p = read("p.anml", types + "instance R r1;\ninstance S s1;\n[start] r1.busy := false;\n"
                                             "[start] s1.busy := false;\n" + go);
    ruvel_problem bounding = read("b.anml", types + "instance R r1, r2;\ninstance S s1, s2;\n" + go);
    ruvel_problem flat = keep(ruvel_problem_flatten(p));
    ASSERT_FALSE(ruvel_problem_is_error(flat)) << last_error();
    // The first argument is already flat while the bounding problem still has its member fluent,
    // so bounding has to match the two forms.
    ruvel_problem bound = keep(ruvel_problem_bound(flat, bounding));
    ASSERT_FALSE(ruvel_problem_is_error(bound)) << last_error();
    const std::string text = take_text(ruvel_problem_get_anml(bound));
    // In the flat text the type names carry a leading underscore, so S < R is printed as _S < _R.
    EXPECT_NE(text.find("type _S < _R;"), std::string::npos) << text;
    ruvel_problem again = read("again.anml", text);
    ruvel_reset_error_message();
    ruvel_ttplan plan = ruvel_do_ftp_planning(again);
    ASSERT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
    // go takes an S, and s1 is the only one in the input. A plan with s2 would mean that an object
    // added by bounding had become usable.
    EXPECT_EQ(take_text(ruvel_ttplan_get_string(plan)), "0: go(s1) [1]\n");
    ruvel_ttplan_destroy(plan);
}

TEST_F(BoundUserTypeFluentsTest, RefusalsReachTheCaller) {
    ruvel_problem p = read("rover.anml", kRover);
    // go has a parameter here, unlike the action in kRover, and that is what the compiler refuses.
    ruvel_problem lifted = read("lifted.anml", "type L;\ninstance L a;\naction go(L l) {\n    duration := 1;\n};\n");
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_usertype_fluents_compiler(lifted)));
    EXPECT_EQ(last_error(),
              "InternalError: UserTypeFluentsCompiler transformer only works with ground actions! The action go(L l) "
              "has parameters: ground the actions first (the action-grounder transformer)");
    // A handle around a null pointer counts as an error object. The refusal comes back as another
    // error handle with the message stored, and no exception leaves the call.
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_bound(p, ruvel_problem{nullptr})));
    EXPECT_EQ(last_error(), kDeref);
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_usertype_fluents_compiler(ruvel_problem{nullptr})));
    EXPECT_EQ(last_error(), kDeref);
}

}  // namespace
}  // namespace capi_test
