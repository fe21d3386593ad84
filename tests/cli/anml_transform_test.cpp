// The front end's transform action over ANML files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/anml_transform.h"
#include "compilers/transformer_factory.h"
#include "core/errors.h"
#include "model/environment.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

// The problem text that the model's printer gives for `text`.
std::string printed_problem(const std::string& text) {
    // A separate environment, so that parsing the expected text leaves no names or options behind
    // in the one under test.
    Environment env;
    std::ostringstream out;
    out << testing::parse_anml(env, text);
    return out.str();
}

// Runs the action in-process on files in a temporary directory, with string streams in place of
// the terminal.
class AnmlTransform : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("ruvel_transform_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is returned.
        std::ofstream(path) << text;
        return path.string();
    }
    // Clears both streams, so that a check sees the latest run only. The environment is not reset:
    // an option set by a test stays in force for its later runs.
    int run(const std::vector<std::string>& files) {
        out.str("");
        err.str("");
        return transform_anml(env, files, out, err);
    }

    Environment env;
    fs::path dir;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(AnmlTransform, WritesTheProblemBackAsAnml) {
    const std::string text = "fluent boolean f;\n[start] f := true;\ngoal [end] not f;\n";
    const std::string input = write("p.anml", text);
    EXPECT_EQ(run({input}), 0);
    EXPECT_EQ(out.str(), printed_problem(text));
    // The input has no parentheses here; finding them shows that the text was parsed and printed,
    // not copied.
    EXPECT_NE(out.str().find("[start] (f := true);"), std::string::npos);
    EXPECT_EQ(err.str(), "");
}

TEST_F(AnmlTransform, WritesToTheOutputOption) {
    const std::string input = write("p.anml", "fluent boolean f;\n");
    const std::string output = (dir / "out.anml").string();
    env.configuration.set_value("output", output);
    EXPECT_EQ(run({input}), 0);
    // With the output option set, the problem goes to the file and nothing to the stream.
    EXPECT_EQ(out.str(), "");
    std::ifstream written(output);
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_EQ(text.str(), printed_problem("fluent boolean f;\n"));
}

TEST_F(AnmlTransform, RefusesWhatItCannotDo) {
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(err.str(), "ruvel: transform: expected one ANML file, got 0\n");
    EXPECT_EQ(run({"a.anml", "b.anml"}), 2);
    EXPECT_EQ(err.str(), "ruvel: transform: expected one ANML file, got 2\n");
    const std::string missing = (dir / "missing.anml").string();
    EXPECT_EQ(run({missing}), 2);
    EXPECT_EQ(err.str(), "ruvel: File '" + missing + "' does not exist!\n");

    const std::string input = write("p.anml", "fluent boolean f;\n");
    // The directories on the way do not exist, so opening the file has to fail.
    env.configuration.set_value("output", (dir / "no" / "such" / "dir.anml").string());
    EXPECT_EQ(run({input}), 2);
    EXPECT_NE(err.str().find("Unable to open file"), std::string::npos);

    // A compiler that the front end cannot make yet is refused by name.
    for (const std::string name : {"flattener", "action-grounder", "full-grounder", "bounder",
                                   "empty-conditions-compiler", "partial-order-compiler",
                                   "temporal-uncertainty-compiler", "intermediate-effects-compiler",
                                   "usertype-fluents-compiler", "contains-compiler", "set-compiler",
                                   "constant-promoter", "free-var-params-compiler", "forall-compiler"}) {
        // Names that can be made are passed over; the first that cannot is enough for the check.
        // The output option still holds the path that cannot be opened, yet the message expected
        // is the transformer's, so that refusal comes first.
        if (model::is_transformer_available(name)) continue;
        env.configuration.set_value("transformer", std::vector<std::string>{name});
        EXPECT_EQ(run({input}), 2);
        EXPECT_EQ(err.str(), "ruvel: transform: transformer '" + name + "' is not available yet\n");
        break;
    }
}

TEST_F(AnmlTransform, ErrorsInTheTextPropagate) {
    const std::string input = write("p.anml", "fluent boolean f;\nfluent boolean g");
    try {
        run({input});
        ADD_FAILURE() << "no error";
    } catch (const ParserError& e) {
        EXPECT_EQ(std::string(e.what()), "ParserError: " + input + ": syntax error at line 2");
    }
    EXPECT_EQ(out.str(), "");
}

// Both grounders leave out a ground action that divides by zero on its
// arguments and constants, and the output reads back with the plan of the
// others.
TEST_F(AnmlTransform, GroundersLeaveOutActionsThatDivideByZero) {
    // Action b needs f to be 3, so the goal is within reach only if the right action survives: 6 /
    // 2 for k = 2 in the first case, 6 / cap(o2) = 6 / 2 in the second, and a2 in the third.
    const std::string tail =
        "action b() { duration := 1; [start] f == 3; [end] g := true; };\ngoal [end] g;\n";
    const std::pair<std::string, std::string> cases[] = {
        {"fluent float f := 0;\nfluent boolean g := false;\naction a(integer[0, 2] k) { duration := 1; [end] f := 6 / "
         "k; };\n",
         "a_0"},
        {"type Obj;\ninstance Obj o1, o2;\nconstant integer cap(Obj x);\ncap(o1) := 0;\ncap(o2) := 2;\n"
         "fluent float f := 0;\nfluent boolean g := false;\naction a(Obj x) { duration := 1; [end] f := 6 / cap(x); };\n",
         "a_0"},
        {"constant integer z := 0;\nfluent float f := 0;\nfluent boolean g := false;\n"
         "action a() { duration := 1; [end] f := 6 / z; };\naction a2() { duration := 1; [end] f := 3; };\n",
         "a2"},
    };
    // kept is the name of an action that must remain. In the second case only the action on o2
    // does, and it is called a_0: the one left out for o1 takes no number.
    for (const auto& [head, kept] : cases) {
        const std::string input = write("p.anml", head + tail);
        for (const std::string name : {"action-grounder", "full-grounder"}) {
            SCOPED_TRACE(name + "\n" + head);
            // Replaces the grounder set in the previous round, so one runs at a time.
            env.configuration.set_value("transformer", std::vector<std::string>{name});
            EXPECT_EQ(run({input}), 0) << err.str();
            EXPECT_NE(out.str().find("action " + kept + "() {"), std::string::npos) << out.str();
            EXPECT_EQ(out.str().find("/ 0"), std::string::npos) << out.str();
            // In the third case a has no parameters and would be printed under its own name if it
            // were kept.
            EXPECT_EQ(out.str().find("action a() {"), std::string::npos) << out.str();
            // The result is not used: the call is there to read the output as ANML once more.
            printed_problem(out.str());
        }
    }
}

// A quotient by a written 0 is refused naming the file and the line.
TEST_F(AnmlTransform, AQuotientByAWrittenZeroNamesTheFile) {
    // The divisor is a literal here, so reading the file already fails. In the grounder test a
    // constant holds the 0, and there the problem reads and only the action is dropped.
    const std::string input = write("p.anml", "fluent boolean g := false;\nconstant integer z := 7 / 0;\n");
    try {
        run({input});
        ADD_FAILURE() << "no error";
    } catch (const ParserError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "ParserError: " + input + ": Division having the divisor equal to 0 is not possible: (7 / 0) in the statement (z := (7 / 0)) at line 2");
    }
}

}  // namespace
}  // namespace ruvel
