/*
 * Tests the option store from two sides: typed getters and setters used from code, and values
 * written by parsing a command line. Options are declared first with a type, default, group,
 * allowed values and alias; after that, access goes by name and type together. The setters store
 * what they are given, while the allowed values are enforced during parsing. A configuration can
 * be parsed once only, so tests that try several command lines make a new one for each. Parse
 * results are read as 0 for success, 1 for help and other numbers for failures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "model/command_line.h"
#include "model/configuration.h"
#include "model/environment.h"

namespace {

using ruvel::Configuration;
using ruvel::Environment;
using ruvel::InvalidParameterError;
using ruvel::testing::error_of;
using ruvel::testing::parse;
using ruvel::testing::undefined;
using Strings = std::vector<std::string>;

// A configuration with one option of each type, declared the way the
// environment declares its table.
struct SmallConfiguration : ::testing::Test {
    // The last argument is the one-letter alias, with 0 for none. For text and list options the
    // default comes before the allowed values, and an empty set of allowed values leaves the
    // option unrestricted. Groups are mixed on purpose: path and files return to "generic" after
    // other groups were used, which the help test relies on.
    SmallConfiguration() {
        c.add_boolean_option("flag", "A flag.", "generic", 'f');
        c.add_integer_option("count", "A count.", "solve", 3, 'n');
        c.add_float_option("ratio", "A ratio.", "solve", 0.5, 0);
        c.add_string_option("mode", "A mode.", "transform", "fast", {"fast", "slow"}, 'm');
        c.add_string_option("path", "A path.", "generic", "", {}, 0);
        c.add_vector_string_option("tags", "Some tags.", "solve", {"a"}, {"a", "b", "c"}, 't');
        c.add_vector_string_option("files", "Some files.", "generic", {}, {}, 0);
    }
    Configuration c;
};

// Defaults are readable straight after declaration, with no parse needed.
TEST_F(SmallConfiguration, AddersStoreTheirDefaults) {
    EXPECT_FALSE(c.get_boolean_value("flag"));
    EXPECT_EQ(c.get_integer_value("count"), 3);
    // Exact comparison of floats works here because 0.5, like the other fractions read back in
    // these tests, has an exact binary form.
    EXPECT_EQ(c.get_float_value("ratio"), 0.5);
    EXPECT_EQ(c.get_string_value("mode"), "fast");
    EXPECT_EQ(c.get_string_value("path"), "");
    EXPECT_EQ(c.get_vector_string_value("tags"), Strings{"a"});
    EXPECT_TRUE(c.get_vector_string_value("files").empty());
}

TEST_F(SmallConfiguration, SettersOverwriteOnlyTheirOwnType) {
    c.set_value("flag", true);
    // The C++ type of the argument picks the setter, and with it the kind of option looked up;
    // hence the L on the integer.
    c.set_value("count", 7L);
    c.set_value("ratio", 0.125);
    c.set_value("mode", std::string("slow"));
    c.set_value("tags", Strings{"c", "b"});
    EXPECT_TRUE(c.get_boolean_value("flag"));
    EXPECT_EQ(c.get_integer_value("count"), 7);
    EXPECT_EQ(c.get_float_value("ratio"), 0.125);
    EXPECT_EQ(c.get_string_value("mode"), "slow");
    // The order given is kept, and the new list replaces the default instead of being added to it.
    EXPECT_EQ(c.get_vector_string_value("tags"), (Strings{"c", "b"}));
}

// An option is found only by its exact name and its own type. A wrong type gives the same error as
// an unknown name, so the message does not tell the two apart.
TEST_F(SmallConfiguration, UndefinedOrMistypedNamesRaiseForEveryGetterAndSetter) {
    // The name is stored beside the call because the expected message has to repeat it.
    struct Case {
        const char* what;
        std::string name;
        std::function<void(Configuration&)> call;
    };
    // Each getter and setter is tried with an unknown name, then come the type mismatches. There
    // is no numeric conversion: 2L is refused for the float ratio and 2.0 for the integer count.
    // Names are case-sensitive, so "Flag" does not find "flag".
    const std::vector<Case> cases = {
        {"get bool", "missing", [](Configuration& c) { c.get_boolean_value("missing"); }},
        {"get int", "missing", [](Configuration& c) { c.get_integer_value("missing"); }},
        {"get float", "missing", [](Configuration& c) { c.get_float_value("missing"); }},
        {"get string", "missing", [](Configuration& c) { c.get_string_value("missing"); }},
        {"get list", "missing", [](Configuration& c) { c.get_vector_string_value("missing"); }},
        {"set bool", "missing", [](Configuration& c) { c.set_value("missing", true); }},
        {"set int", "missing", [](Configuration& c) { c.set_value("missing", 1L); }},
        {"set float", "missing", [](Configuration& c) { c.set_value("missing", 1.0); }},
        {"set string", "missing", [](Configuration& c) { c.set_value("missing", std::string("x")); }},
        {"set list", "missing", [](Configuration& c) { c.set_value("missing", Strings{"x"}); }},
        {"int as bool", "count", [](Configuration& c) { c.get_boolean_value("count"); }},
        {"bool as int", "flag", [](Configuration& c) { c.get_integer_value("flag"); }},
        {"float as int", "ratio", [](Configuration& c) { c.get_integer_value("ratio"); }},
        {"list as string", "tags", [](Configuration& c) { c.get_string_value("tags"); }},
        {"string as list", "mode", [](Configuration& c) { c.get_vector_string_value("mode"); }},
        {"set int into float", "ratio", [](Configuration& c) { c.set_value("ratio", 2L); }},
        {"set float into int", "count", [](Configuration& c) { c.set_value("count", 2.0); }},
        {"set bool into string", "mode", [](Configuration& c) { c.set_value("mode", false); }},
        {"set list into string", "mode", [](Configuration& c) { c.set_value("mode", Strings{}); }},
        {"empty name", "", [](Configuration& c) { c.get_string_value(""); }},
        {"case differs", "Flag", [](Configuration& c) { c.get_boolean_value("Flag"); }},
    };
    // All rows share one configuration, which is possible because calls that raise leave it as it
    // was.
    for (const auto& k : cases) {
        EXPECT_EQ(error_of([&] { k.call(c); }), undefined(k.name)) << k.what;
    }
    // A failed write changes nothing.
    EXPECT_EQ(c.get_float_value("ratio"), 0.5);
    // These options were the targets of mistyped writes above and must still hold their defaults.
    EXPECT_EQ(c.get_integer_value("count"), 3);
    EXPECT_EQ(c.get_string_value("mode"), "fast");
}

// The getter is called after the refused write to show that no entry was created: a map that
// inserts on access would make the second call succeed.
TEST(Configuration, SettingAnUndeclaredBooleanAddsNothing) {
    Configuration c;
    EXPECT_EQ(error_of([&] { c.set_value("never-declared", true); }), undefined("never-declared"));
    EXPECT_EQ(error_of([&] { c.get_boolean_value("never-declared"); }),
              undefined("never-declared"));
}

// The name is appended to a fixed text, so an empty name leaves the message ending in a space.
TEST(Configuration, EmptyNameIsUndefinedWithNothingAfterTheMessage) {
    Environment env;
    EXPECT_EQ(error_of([&] { env.configuration.get_boolean_value(""); }),
              "InvalidParameterError: Undefined option ");
}

// The environment declares weight as a float with the default 0.5, so asking for an integer is an
// undefined option and not a rounded value.
TEST(Configuration, WeightIsAFloatNotAnInteger) {
    Environment env;
    EXPECT_EQ(error_of([&] { env.configuration.get_integer_value("weight"); }),
              undefined("weight"));
    EXPECT_EQ(env.configuration.get_float_value("weight"), 0.5);
}

// The version flag and the action, stored under "function", belong to every configuration. Options
// such as algorithm exist only once something declares them, as the environment does.
TEST(Configuration, FreshConfigurationHoldsOnlyTheCommandLineFrame) {
    Configuration c;
    EXPECT_FALSE(c.get_boolean_value("version"));
    EXPECT_EQ(c.get_string_value("function"), "");
    EXPECT_EQ(error_of([&] { c.get_string_value("algorithm"); }), undefined("algorithm"));
}

// Text and list getters return references to the stored value, and a setter assigns into that same
// object. Code holding such a reference therefore sees later changes without asking again.
TEST(Configuration, StringReferenceShowsLaterWrites) {
    Environment env;
    // Bound as a reference on purpose; a copy would still read "0.01" after the write.
    const std::string& epsilon = env.configuration.get_string_value("plan-epsilon");
    const std::vector<std::string>& heuristics =
        env.configuration.get_vector_string_value("ftp-heuristic");
    EXPECT_EQ(epsilon, "0.01");
    env.configuration.set_value("plan-epsilon", "0.001");
    env.configuration.set_value("ftp-heuristic", Strings{"hff", "hmax"});
    EXPECT_EQ(epsilon, "0.001");
    EXPECT_EQ(heuristics, (Strings{"hff", "hmax"}));
}

// A reference taken early must remain valid while more options are declared, so the store may not
// move its values as it grows.
TEST(Configuration, ReferencesSurviveLaterDeclarations) {
    Configuration c;
    c.add_string_option("first", "First.", "generic", "kept", {}, 0);
    const std::string& first = c.get_string_value("first");
    // Enough declarations to make a growing container reallocate or rehash several times; one or
    // two might not show a moved value.
    for (int i = 0; i < 200; ++i) {
        c.add_string_option("s" + std::to_string(i), "More.", "generic", "x", {}, 0);
    }
    EXPECT_EQ(first, "kept");
    c.set_value("first", "changed");
    EXPECT_EQ(first, "changed");
}

// Setting from code skips the allowed values, both for an empty list and for a name outside them.
// Whoever reads the option must be ready for a value that the command line would have refused.
TEST(Configuration, EmptyListIsStoredWithoutConsultingAllowedValues) {
    Environment env;
    env.configuration.set_value("ftp-heuristic", Strings{});
    EXPECT_TRUE(env.configuration.get_vector_string_value("ftp-heuristic").empty());
    env.configuration.set_value("ftp-heuristic", Strings{"no-such-heuristic"});
    EXPECT_EQ(env.configuration.get_vector_string_value("ftp-heuristic"),
              Strings{"no-such-heuristic"});
}

// The same value takes both routes: the setter stores "foo", while the parser refuses it and names
// the option and the value.
TEST(Configuration, AlgorithmOutsideAllowedSetIsStoredButRejectedOnTheCommandLine) {
    Environment env;
    env.configuration.set_value("algorithm", "foo");
    EXPECT_EQ(env.configuration.get_string_value("algorithm"), "foo");

    // A second environment keeps the value stored above out of the parse.
    Environment other;
    auto r = parse(other.configuration, {"--algorithm", "foo"});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("--algorithm: foo not in"), std::string::npos) << r.err;
}

// The first positional argument is the action and the rest are input files, kept in the order
// given. A successful parse prints nothing on either stream.
TEST(CommandLine, ActionAndInputFilesArePositional) {
    Environment env;
    auto r = parse(env.configuration, {"solve", "problem.anml", "domain.pddl"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(env.configuration.get_string_value("function"), "solve");
    EXPECT_EQ(r.input_files, (Strings{"problem.anml", "domain.pddl"}));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(CommandLine, EveryActionNameIsAccepted) {
    for (const char* action : {"code-generate", "convert-to", "solve", "transform", "validate",
                               "trace-to-plan", "repl"}) {
        // A bare configuration is enough, since the actions are part of it and not of the
        // environment's options. It is made anew for each name because a second parse would be
        // refused.
        Configuration c;
        auto r = parse(c, {action});
        EXPECT_EQ(r.code, 0) << action << ": " << r.err;
        EXPECT_EQ(c.get_string_value("function"), action);
        EXPECT_TRUE(r.input_files.empty());
    }
}

// Asking for the version needs no action, and parsing only records the flag: the result is 0, so
// acting on it is left to the caller.
TEST(CommandLine, VersionFlagIsStored) {
    for (const char* form : {"-v", "--version"}) {
        Environment env;
        auto r = parse(env.configuration, {form});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(env.configuration.get_boolean_value("version"));
    }
}

// Help counts as an answer and not as an error: it goes to standard output, leaves standard error
// empty and returns 1, even after a valid action.
TEST(CommandLine, HelpIsPrintedToStandardOutputAndGivesOne) {
    for (const char* form : {"-h", "--help"}) {
        Environment env;
        auto r = parse(env.configuration, {"solve", form});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Positionals:"), std::string::npos);
        EXPECT_NE(r.out.find("Indicates the action to perform."), std::string::npos);
        EXPECT_NE(r.out.find("The list of input files."), std::string::npos);
        EXPECT_NE(r.out.find("-v,--version"), std::string::npos);
        EXPECT_NE(r.out.find("solve options:"), std::string::npos);
        // What the parser prints and what help_text() returns must be the same text, down to the
        // last character.
        EXPECT_EQ(r.out, env.configuration.help_text());
    }
}

// Mixes the ways of writing an option in one command line and checks that each value lands in the
// store of its type.
TEST(CommandLine, AcceptedValuesAreWrittenToTheStores) {
    Environment env;
    // -ks is two flags joined and sets both weak-equality and simultaneity. The -7 after
    // --ftp-diamond must be read as its value, although it starts like an option. Options may
    // stand before and after the positional arguments, and a repeated -B collects a list.
    auto r = parse(env.configuration,
                   {"-l", "3", "--weight=0.25", "-e", "0.001", "--ftp-diamond", "-7", "-ks",
                    "--algorithm", "smt", "solve", "p.anml", "-B", "hff", "-B", "hmax"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Configuration& c = env.configuration;
    EXPECT_EQ(c.get_integer_value("logging-level"), 3);
    EXPECT_EQ(c.get_float_value("weight"), 0.25);
    EXPECT_EQ(c.get_string_value("plan-epsilon"), "0.001");
    EXPECT_EQ(c.get_integer_value("ftp-diamond"), -7);
    EXPECT_TRUE(c.get_boolean_value("weak-equality"));
    EXPECT_TRUE(c.get_boolean_value("simultaneity"));
    // A flag that was not given stays false.
    EXPECT_FALSE(c.get_boolean_value("debug"));
    EXPECT_EQ(c.get_string_value("algorithm"), "smt");
    EXPECT_EQ(c.get_string_value("function"), "solve");
    EXPECT_EQ(c.get_vector_string_value("ftp-heuristic"), (Strings{"hff", "hmax"}));
    EXPECT_EQ(r.input_files, Strings{"p.anml"});
}

// Covers unknown names, values outside the allowed set, text that is no number and an option with
// its value missing. The message must quote the offending part, so the user can find it.
TEST(CommandLine, BadArgumentsGiveANonZeroResultAndAMessage) {
    struct Case {
        const char* what;
        Strings args;
        const char* message;
    };
    // In the two repeated-option rows the first element is valid and the second is not, which
    // shows that every element is tested and not just the first.
    const std::vector<Case> cases = {
        {"unknown option", {"--no-such-option"}, "--no-such-option"},
        {"unknown action", {"frobnicate"}, "frobnicate not in"},
        {"string outside set", {"-A", "hsize"}, "hsize not in"},
        {"one list element outside set", {"-B", "hadd", "-B", "bogus"}, "bogus not in"},
        {"transformer outside set", {"-t", "flattener", "-t", "bogus"}, "bogus not in"},
        {"target outside set", {"--target", "c++"}, "c++ not in"},
        {"not an integer", {"-l", "three"}, "three"},
        {"not a float", {"-w", "heavy"}, "heavy"},
        {"missing value", {"--algorithm"}, "--algorithm"},
    };
    for (const auto& k : cases) {
        Environment env;
        auto r = parse(env.configuration, k.args);
        // Both 0 and 1 are ruled out, since a caller would take them for success or for help.
        EXPECT_NE(r.code, 0) << k.what;
        EXPECT_NE(r.code, 1) << k.what << ": 1 means help";
        EXPECT_NE(r.err.find(k.message), std::string::npos) << k.what << ": " << r.err;
    }
}

TEST(CommandLine, ListOptionTakesOneValuePerOccurrence) {
    // A list option must not swallow the action and files that follow it.
    Environment env;
    auto r = parse(env.configuration,
                   {"-t", "flattener", "-t", "action-grounder", "transform", "p.anml"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(env.configuration.get_vector_string_value("transformer"),
              (Strings{"flattener", "action-grounder"}));
    EXPECT_EQ(env.configuration.get_string_value("function"), "transform");
    EXPECT_EQ(r.input_files, Strings{"p.anml"});

    // Now the action comes before the option, so only the file follows the list value; it must
    // still be read as a file.
    Environment env2;
    auto r2 = parse(env2.configuration, {"transform", "-t", "flattener", "p.anml"});
    ASSERT_EQ(r2.code, 0) << r2.err;
    EXPECT_EQ(env2.configuration.get_vector_string_value("transformer"), Strings{"flattener"});
    EXPECT_EQ(r2.input_files, Strings{"p.anml"});
}

// The second command line differs in option, action and file, so any part of it that leaked
// through would show in the checks below.
TEST(CommandLine, SecondParseIsRefusedWithoutChangingAnything) {
    Environment env;
    auto first = parse(env.configuration, {"-a", "iw", "solve", "p.anml"});
    ASSERT_EQ(first.code, 0) << first.err;

    auto second = parse(env.configuration, {"-a", "smt", "validate", "q.anml"});
    // The refusal has its own code, apart from 0 and 1, so callers can recognise it.
    EXPECT_EQ(second.code, Configuration::already_parsed);
    EXPECT_NE(second.code, 0);
    EXPECT_NE(second.code, 1);
    EXPECT_NE(second.err.find("already parsed"), std::string::npos) << second.err;
    // The first line break must be the last character. Empty text would pass this as well, because
    // npos equals size() - 1 when the size is 0; the check before it rules that out.
    EXPECT_EQ(second.err.find('\n'), second.err.size() - 1) << "one line";
    EXPECT_TRUE(second.input_files.empty());
    EXPECT_EQ(env.configuration.get_string_value("algorithm"), "iw");
    EXPECT_EQ(env.configuration.get_string_value("function"), "solve");
}

// A parse that fails still uses up the configuration's one attempt, so recovering from bad
// arguments takes a new configuration.
TEST(CommandLine, ParseAfterAFailedParseIsRefusedToo) {
    Environment env;
    auto first = parse(env.configuration, {"--no-such-option"});
    ASSERT_NE(first.code, 0);
    auto second = parse(env.configuration, {"solve"});
    EXPECT_EQ(second.code, Configuration::already_parsed);
}

// With a count of 0 there is not even a program name, and the only entry is the closing null
// pointer. The parse succeeds and leaves the action empty.
TEST(CommandLine, EmptyArgumentVectorIsAnEmptyCommandLine) {
    Environment env;
    std::vector<std::string> input_files;
    char* argv[] = {nullptr};
    EXPECT_EQ(env.configuration.parse_from_command_line(0, argv, input_files), 0);
    EXPECT_EQ(env.configuration.get_string_value("function"), "");
    EXPECT_TRUE(input_files.empty());
}

// Follows what the fixture declared through to the parser: the aliases work, options without an
// alias are reached by their long names, and the groups become headings in the help text.
TEST_F(SmallConfiguration, AdderGroupsAliasesAndValidatorsReachTheCommandLine) {
    auto r = parse(c, {"-f", "-n", "9", "--ratio", "1.5", "-m", "slow", "--path", "p", "-t", "b",
                       "-t", "c", "--files", "x", "--files", "y"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(c.get_boolean_value("flag"));
    EXPECT_EQ(c.get_integer_value("count"), 9);
    EXPECT_EQ(c.get_float_value("ratio"), 1.5);
    EXPECT_EQ(c.get_string_value("mode"), "slow");
    EXPECT_EQ(c.get_string_value("path"), "p");
    // The default "a" is gone: values from the command line replace the default list and do not
    // extend it.
    EXPECT_EQ(c.get_vector_string_value("tags"), (Strings{"b", "c"}));
    EXPECT_EQ(c.get_vector_string_value("files"), (Strings{"x", "y"}));

    const std::string help = c.help_text();
    auto options = help.find("Options:");
    auto solve = help.find("solve options:");
    auto transform = help.find("transform options:");
    // These checks are fatal because npos is the largest position, and comparing it with others
    // below would give meaningless results.
    ASSERT_NE(options, std::string::npos);
    ASSERT_NE(solve, std::string::npos);
    ASSERT_NE(transform, std::string::npos);
    // The generic group has no heading of its own name; its options appear under the plain
    // "Options:".
    EXPECT_EQ(help.find("generic options:"), std::string::npos);
    // Declaration order: generic first, then solve (count), then transform (mode).
    EXPECT_LT(options, help.find("-f,--flag"));
    // path and files were declared after count and mode but print before the solve heading, so
    // options are gathered by group and not listed in plain declaration order.
    EXPECT_LT(help.find("--path"), solve);
    EXPECT_LT(help.find("--files"), solve);
    EXPECT_LT(solve, help.find("-n,--count"));
    EXPECT_LT(help.find("--ratio"), transform);
    EXPECT_LT(transform, help.find("-m,--mode"));
}

// Allowed values are checked for single and for list options, and one bad element, such as z after
// a valid a, refuses the whole command line. Options declared with an empty set accept any text.
TEST_F(SmallConfiguration, ValidatorsGuardOnlyOptionsWithAllowedValues) {
    struct Case {
        Strings args;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {{"--mode", "medium"}, false},
        {{"--tags", "a", "--tags", "z"}, false},
        {{"--path", "anything"}, true},
        {{"--files", "any", "--files", "thing"}, true},
    };
    for (const auto& k : cases) {
        // Made anew for each row, since a configuration takes only one parse.
        Configuration fresh;
        fresh.add_string_option("mode", "A mode.", "generic", "fast", {"fast", "slow"}, 0);
        fresh.add_string_option("path", "A path.", "generic", "", {}, 0);
        fresh.add_vector_string_option("tags", "Tags.", "generic", {}, {"a", "b"}, 0);
        fresh.add_vector_string_option("files", "Files.", "generic", {}, {}, 0);
        auto r = parse(fresh, k.args);
        EXPECT_EQ(r.code == 0, k.accepted) << k.args[0] << ": " << r.err;
    }
}

}  // namespace
