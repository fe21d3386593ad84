/*
 * Checks the options of an Environment against a hand-written table of names, groups, aliases,
 * defaults, allowed values and help texts. Table-driven tests walk the rows and compare them with
 * the stored defaults, the typed getters, command-line parsing and the parsed output of --help.
 * Helpers choose a getter by type index, invent a non-default setting and split the help text into
 * entries. Further tests cover literal defaults, independence between environments, direct writes
 * through set_value and the version text. Adding or changing an option means updating its row
 * here, and a change in number also affects the fixed counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/errors.h"
#include "model/command_line.h"
#include "model/environment.h"

namespace {

using ruvel::Configuration;
using ruvel::Environment;
using ruvel::testing::error_of;
using ruvel::testing::parse;
using ruvel::testing::undefined;

using Value = std::variant<bool, long, double, std::string, std::vector<std::string>>;
// The order must match the alternatives of Value, because these constants are compared with
// Value::index(). Integer is 1, for example, and long is alternative 1.
enum Kind { Boolean, Integer, Float, String, StringList };

struct OptionRow {
    const char* name;
    const char* group;
    char alias;  // 0: none
    Value def;   // its alternative is the option's type
    // Empty means the option has no fixed choices, so the tests of accepted and rejected values
    // skip the row.
    std::set<std::string> allowed;
    const char* help;
};

// The parameter type fixes the alternative to long, so an integer default cannot end up as a bool
// or a double.
Value I(long v) { return v; }
// Converts to std::string first, because under the original C++17 variant rules a bare character
// pointer could select the bool alternative.
Value S(const char* v) { return std::string(v); }
Value L(std::vector<std::string> v) { return v; }
// Shared default of the flag rows. Since it is false, sample_setting can use true as the changed
// value for any flag.
const Value B = false;

// Every option an environment declares, in declaration order.
const std::vector<OptionRow>& option_table() {
    // Built once on first use and returned by reference, so the tests can loop over it repeatedly
    // without copying. Row order is significant: the help-order test derives its expected sequence
    // from it.
    static const std::vector<OptionRow> rows = {
        {"logging-level", "generic", 'l', I(0), {},
         "The logging level in the range 0..5 with 0 being no-long and 5 being all log."},
        {"debug", "generic", 'D', B, {},
         "Enables debug mode, letting exceptions to propagate to top-level."},
        {"pddl", "generic", 'P', B, {}, "Expect a PDDL specification instead of an ANML one."},
        {"transformer", "generic", 't', L({}),
         {"flattener", "action-grounder", "full-grounder", "bounder", "empty-conditions-compiler",
          "partial-order-compiler", "temporal-uncertainty-compiler",
          "intermediate-effects-compiler", "usertype-fluents-compiler", "contains-compiler",
          "set-compiler", "constant-promoter", "free-var-params-compiler", "forall-compiler"},
         "The transformer to apply to the input problem."},
        {"showproblem", "generic", 'p', B, {}, "Print the planning problem after transforming it."},
        {"bounding-problem", "generic", 'b', S(""), {},
         "File name of the bounding problem used by the bounder."},
        {"disable-prune-actions", "generic", 'u', B, {}, "Disable actions pruning in the grounding."},
        {"output", "transform", 0, S(""), {}, "Output file name of the transformed problem."},
        {"target", "convert-to", 0, S(""), {"pddl", "ltl", "uppaal", "smv"},
         "The target format to which to convert the problem."},
        {"output-domain", "convert-to", 0, S(""), {}, "Output file name of the PDDL domain."},
        {"output-problem", "convert-to", 0, S(""), {}, "Output file name of the PDDL problem."},
        {"output-model", "convert-to", 0, S(""), {},
         "Output file name of the UPPAAL, LTL or SMV model."},
        {"output-query", "convert-to", 0, S(""), {}, "Output file name of the UPPAAL query."},
        {"input-format", "trace-to-plan", 0, S(""), {"uppaal", "smv"},
         "The format of the input trace."},
        {"trace", "trace-to-plan", 0, S(""), {}, "The trace to be converted."},
        {"output-plan", "trace-to-plan", 0, S(""), {}, "Output file name of the converted plan."},
        {"plan", "validate", 0, S(""), {}, "Name of the file containing the plan to validate."},
        {"problem-free", "code-generate", 'f', B, {}, "Generate a problem free planner."},
        {"output-planner", "code-generate", 0, S("./gplanner.cpp"), {},
         "Output file name of the generated planner."},
        {"output-simulator", "code-generate", 0, S("./gsimulator.cpp"), {},
         "Output file name of the generated simulator."},
        {"algorithm", "solve", 'a', S("ftp"), {"smt", "smt-incr", "zavudod", "ftp", "rlftp", "iw", "ctp"},
         "Name of the algorithm to be used."},
        {"plan-epsilon", "solve", 'e', S("0.01"), {},
         "The time quantum used to separate two actions in a partial-order-termoral plan."},
        {"rational-precision", "solve", 'R', B, {},
         "Forces the plan timing to have a rational precision."},
        {"time-triggered", "solve", 'T', B, {},
         "Forces the produced plan to be a time-triggered plan."},
        {"mission", "solve", 'M', B, {}, "Forces the produced plan to be a mission plan."},
        {"smt-max-horizon", "solve", 'H', I(100), {},
         "maximal number of steps in SMT-based planning."},
        {"smt-optimal", "solve", 'O', B, {}, "Finds an optimal plan"},
        {"smt-optimization-rounds", "solve", 'o', I(0), {},
         "Number of optimization steps in SMT-based planning."},
        {"weight", "solve", 'w', 0.5, {}, "Weight parameter for weighted A*, between 0 and 1."},
        {"zavudod-heuristic", "solve", 'A', S("hmax"), {"hadd", "hlandmarks", "hmax", "hff", "blind"},
         "Name of the heuristic to be used in zavudod."},
        {"zavudod-goals-serialization", "solve", 'S', B, {},
         "Enables goals serialization in zavudod."},
        {"ftp-heuristic", "solve", 'B', L({"hadd"}),
         {"hadd", "hlandmarks", "hmax", "hff", "hsize", "blind", "rlvalue", "rldistance"},
         "Name of the heuristic to be used in ftp."},
        {"ftp-deordering", "solve", 'd', B, {}, "Enables deordering in ftp planner."},
        {"ftp-deordering-plan", "solve", 'r', B, {}, "Enables plan deordering in ftp planner."},
        {"weak-equality", "solve", 'k', B, {}, "Enables weak equality in ftp and ctp planner."},
        {"simultaneity", "solve", 's', B, {},
         "Prunes simultaneous-requiring paths in ftp and ctp planner."},
        {"ftp-diamond", "solve", 'j', I(-1), {}, "Compresses the search of the ftp planner."},
        {"rlftp-model", "solve", 'm', S(""), {},
         "Name of the file containing the NN to use as heuristic."},
        {"rlftp-gamma", "solve", 0, 0.99, {}, "The gamma value used in RL."},
        {"rlftp-max-plan-size", "solve", 0, I(1200), {}, "The max plan size value."},
        {"rlftp-disable-use-fluents-as-input", "solve", 0, B, {},
         "Disables the use of fluents as input in the state vector."},
        {"rlftp-disable-use-actions-as-input", "solve", 0, B, {},
         "Disables the use of actions as input in the state vector."},
        {"rlftp-use-is-applicable-as-input", "solve", 0, B, {},
         "Enables the use of is applicable actions as input in the state vector."},
        {"rlftp-use-was-applied-as-input", "solve", 0, B, {},
         "Enables the use of applied actions as input in the state vector."},
        {"rlftp-use-will-be-applicable-as-input", "solve", 0, B, {},
         "Enables the use of possible applicable actions as input in the state vector."},
        {"rlftp-disable-use-constants-as-input", "solve", 0, B, {},
         "Disables the use of constants as input in the state vector."},
        {"rlftp-disable-use-goals-as-input", "solve", 0, B, {},
         "Disables the use of goals as input in the state vector."},
        {"rlftp-disable-use-tn-as-input", "solve", 0, B, {},
         "Disables the use of tn as input in the state vector."},
        {"rlftp-use-heuristic-as-input", "solve", 0, B, {},
         "Enables the use of heuristic as input in the state vector."},
        {"rlftp-use-makespan-as-input", "solve", 0, B, {},
         "Enables the use of makespan as input in the state vector."},
        {"subgoals-reward", "solve", 0, I(1), {},
         "Level of subgoals reward: 0 no reward, 1 once per path, 2 when it is achieved, 3 "
         "continuous reward."},
        {"disable-shell", "repl", 'x', B, {},
         "Disables the interactive shell, allowing only the execution of the input files."},
        {"iw-disable-tuple-computation-in-initial-states", "solve", 'c', B, {},
         "Disables the tuple computation in the initial states."},
    };
    return rows;
}

// The kind is passed separately from the option name so that a test can deliberately read an
// option through the wrong getter. The getter's return type then decides which alternative the
// resulting Value holds.
Value stored_value(const Configuration& c, const std::string& name, std::size_t kind) {
    switch (kind) {
        case Boolean: return c.get_boolean_value(name);
        case Integer: return c.get_integer_value(name);
        case Float: return c.get_float_value(name);
        case String: return c.get_string_value(name);
        default: return c.get_vector_string_value(name);
    }
}

// A command-line value for the option that differs from its default, and
// the value it should leave in the store.
std::pair<std::vector<std::string>, Value> sample_setting(const OptionRow& row) {
    // The copy comes from a std::set, so the choices are in alphabetical order, not in the order
    // written in the table.
    std::vector<std::string> allowed(row.allowed.begin(), row.allowed.end());
    switch (row.def.index()) {
        // A flag takes no argument, so the value list is empty and the option's presence alone
        // should store true.
        case Boolean: return {{}, true};
        // 42 differs from each integer default in the table: 0, 100, -1, 1200 and 1.
        case Integer: return {{"42"}, 42L};
        case Float: return {{"0.25"}, 0.25};
        case String: {
            std::string v = "given.txt";
            if (!allowed.empty()) {
                // Picks a choice other than the default. For algorithm the first choice is "ctp",
                // which differs from "ftp" and is used. The last choice is the fallback for a row
                // whose default sorts first.
                v = allowed.front() != std::get<std::string>(row.def) ? allowed.front()
                                                                      : allowed.back();
            }
            return {{v}, v};
        }
        default: {
            std::vector<std::string> v = {"one", "two"};
            // Needs at least two choices in a restricted list row. For ftp-heuristic this gives
            // "blind" and "hadd", so the test also shows that given values replace the default
            // list {"hadd"} instead of being appended to it.
            if (!allowed.empty()) v = {allowed[0], allowed[1]};
            return {v, v};
        }
    }
}

// Turns a value into text so that a failed comparison is readable. Flags print as 0 or 1 and a
// list prints as "[hadd;]", with "[]" for an empty one. The type is lost in the text, so callers
// read the value through the getter of the expected type.
std::string printed(const Value& v) {
    std::ostringstream os;
    std::visit(
        [&os](const auto& x) {
            // A vector has no stream operator, so this branch must be chosen at compile time; an
            // ordinary if would still compile the other branch for it and fail.
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::vector<std::string>>) {
                os << "[";
                for (const auto& s : x) os << s << ";";
                os << "]";
            } else {
                os << x;
            }
        },
        v);
    return os.str();
}

// One option line of the help text.
struct HelpEntry {
    std::string section;      // the heading it stands under, e.g. "solve options:"
    std::string form;         // e.g. "-a,--algorithm" or "--output"
    std::string name_column;  // form, type name and allowed values
    std::string description;
    // Zero-based rank among the option lines. It is kept because the map holding the entries sorts
    // them by name and loses the printed order.
    std::size_t position;
};

// Splits the help text into its option lines, keyed by long option name.
// Descriptions start at column 30, on the option's line or on the next one
// when the name column is wider.
std::map<std::string, HelpEntry> help_entries(const std::string& help) {
    std::vector<std::string> lines;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    std::map<std::string, HelpEntry> entries;
    std::string section;
    const std::string indent(30, ' ');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A heading starts in the first column and ends with a colon. It applies to the option
        // lines that follow until the next heading replaces it.
        if (!line.empty() && line[0] != ' ' && line.back() == ':') {
            section = line;
            continue;
        }
        // Only lines with two spaces and a dash begin an option. Wrapped descriptions start
        // further right, so they are skipped here after having been read together with their
        // option line.
        if (line.rfind("  -", 0) != 0) continue;
        HelpEntry e;
        e.section = section;
        // Taken before the entry is inserted, so the first option gets 0.
        e.position = entries.size();
        // The next line is a description only if it has exactly 30 leading spaces followed by
        // text. The bounds checks come first, so neither a missing line nor a short one is
        // indexed.
        bool wrapped = i + 1 < lines.size() && lines[i + 1].rfind(indent, 0) == 0 &&
                       lines[i + 1].size() > 30 && lines[i + 1][30] != ' ';
        if (wrapped) {
            // With the description on the next line, everything after the two-space indent belongs
            // to the name column.
            e.name_column = line.substr(2);
            e.description = lines[i + 1].substr(30);
        } else {
            // Takes columns 2 to 29, which is 28 characters. Shorter lines give what they have,
            // and their description is left empty.
            e.name_column = line.substr(2, 28);
            e.description = line.size() > 30 ? line.substr(30) : "";
        }
        while (!e.name_column.empty() && e.name_column.back() == ' ') e.name_column.pop_back();
        // The form ends at the first space. A flag has nothing after its form, so find returns
        // npos and the whole column is taken.
        e.form = e.name_column.substr(0, e.name_column.find(' '));
        // Skips past the double dash: in "-a,--algorithm" it is at index 3, so the name starts at
        // index 5. In "--output" it starts at index 2.
        std::string long_name = e.form.substr(e.form.find("--") + 2);
        entries[long_name] = e;
    }
    return entries;
}

std::string expected_section(const OptionRow& row) {
    // The generic group is printed under the plain "Options:" heading, while a group such as solve
    // becomes "solve options:".
    return std::string(row.group) == "generic" ? "Options:" : std::string(row.group) + " options:";
}

std::string help_of_fresh_environment() {
    Environment env;
    auto r = parse(env.configuration, {"--help"});
    // Asking for help ends parsing with code 1, not 0. The check is non-fatal because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(r.code, 1);
    return r.out;
}

TEST(OptionTable, DeclaresFiftyThreeDistinctOptions) {
    std::set<std::string> names;
    for (const auto& row : option_table()) names.insert(row.name);
    // A set drops duplicates, so a repeated name in the table would make this count too small.
    // Stopping here keeps the later comparison with the help meaningful.
    ASSERT_EQ(names.size(), 53u);
    // The help lists the table's options plus -h and -v, and nothing else.
    auto entries = help_entries(help_of_fresh_environment());
    EXPECT_EQ(entries.size(), 55u);
    EXPECT_TRUE(entries.count("help"));
    EXPECT_TRUE(entries.count("version"));
    for (const auto& name : names) EXPECT_TRUE(entries.count(name)) << name;
}

TEST(OptionTable, FreshEnvironmentHoldsEveryDefault) {
    Environment env;
    for (const auto& row : option_table()) {
        // Reads through the getter that matches the default's type, so a default registered under
        // another type fails as well as a wrong value.
        EXPECT_EQ(printed(stored_value(env.configuration, row.name, row.def.index())),
                  printed(row.def))
            << row.name;
    }
}

TEST(OptionTable, EachOptionAnswersOnlyToTheGetterOfItsType) {
    Environment env;
    const Configuration& c = env.configuration;
    for (const auto& row : option_table()) {
        // Tries the four other getters on each option. A type mismatch must give the same error as
        // an unknown name, so callers cannot tell the two apart from the message.
        for (std::size_t kind = Boolean; kind <= StringList; ++kind) {
            if (kind == row.def.index()) continue;
            EXPECT_EQ(error_of([&] { stored_value(c, row.name, kind); }), undefined(row.name))
                << row.name << " read as kind " << kind;
        }
    }
}

TEST(OptionTable, EachOptionIsSetByItsLongFormAndByItsAlias) {
    for (const auto& row : option_table()) {
        auto [values, expected] = sample_setting(row);
        // Options without an alias are tested through the long form only.
        std::vector<std::string> forms = {std::string("--") + row.name};
        if (row.alias != 0) forms.push_back(std::string("-") + row.alias);
        for (const auto& form : forms) {
            // A fresh environment for each form keeps a value set by the long form from hiding an
            // alias that does nothing.
            Environment env;
            // A list takes one value per occurrence of its option.
            std::vector<std::string> args;
            // A flag yields just its form, for example "--debug". A list yields pairs, such as
            // "--transformer action-grounder --transformer bounder".
            if (values.empty()) args.push_back(form);
            for (const auto& v : values) {
                args.push_back(form);
                args.push_back(v);
            }
            auto r = parse(env.configuration, args);
            // Fatal, since the stored value says nothing useful after a failed parse. It ends the
            // whole test, so later rows are not tried.
            ASSERT_EQ(r.code, 0) << form << ": " << r.err;
            EXPECT_EQ(printed(stored_value(env.configuration, row.name, row.def.index())),
                      printed(expected))
                << form;
        }
    }
}

TEST(OptionTable, AllowedValuesAreAcceptedAndOthersRejectedOnTheCommandLine) {
    for (const auto& row : option_table()) {
        if (row.allowed.empty()) continue;
        // Each choice is parsed alone in a new environment, so list options are checked with a
        // single value at a time.
        for (const auto& v : row.allowed) {
            Environment env;
            auto r = parse(env.configuration, {std::string("--") + row.name, v});
            EXPECT_EQ(r.code, 0) << row.name << " " << v << ": " << r.err;
        }
        Environment env;
        auto r = parse(env.configuration, {std::string("--") + row.name, "not-a-choice"});
        // Only a nonzero code is required. The message check below ties the failure to the
        // rejected choice, not to some other parsing error.
        EXPECT_NE(r.code, 0) << row.name;
        EXPECT_NE(r.err.find("not-a-choice not in"), std::string::npos) << r.err;
    }
}

TEST(OptionTable, HelpShowsFormTypeGroupAllowedValuesAndHelpText) {
    auto entries = help_entries(help_of_fresh_environment());
    // Indexed by Kind. Flags have no type name, and text and text lists share TEXT, so the
    // trailing dots checked below are what tells those two apart.
    const char* type_names[] = {"", "INT", "FLOAT", "TEXT", "TEXT"};
    for (const auto& row : option_table()) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(entries.count(row.name));
        const HelpEntry& e = entries.at(row.name);
        // An alias comes first, as in "-a,--algorithm". The char is tested against zero, the
        // table's mark for no alias.
        std::string form = row.alias ? std::string("-") + row.alias + ",--" + row.name
                                     : std::string("--") + row.name;
        EXPECT_EQ(e.form, form);
        EXPECT_EQ(e.section, expected_section(row));
        EXPECT_EQ(e.description, row.help);

        // What remains after the form is the type, the choices and the list marker, for example "
        // TEXT:{...}".
        std::string rest = e.name_column.substr(form.size());
        std::string type = type_names[row.def.index()];
        if (row.def.index() == Boolean) {
            EXPECT_EQ(rest, "");
            continue;
        }
        // rfind with position 0 can only match at the beginning, so this is a prefix test. It is
        // fatal because the checks below rely on that layout.
        ASSERT_EQ(rest.rfind(" " + type, 0), 0u) << rest;
        // The marker must appear on list options and on no others. The size test guards the
        // subtraction, which would wrap around for a text shorter than four characters.
        EXPECT_EQ(row.def.index() == StringList, rest.size() >= 4 &&
                                                     rest.substr(rest.size() - 4) == " ...")
            << rest;
        std::set<std::string> shown;
        auto open = rest.find(":{");
        if (open != std::string::npos) {
            // Cuts out the text between the braces. In " TEXT:{uppaal,smv}" the colon is at 5 and
            // the closing brace at 17, so ten characters are taken from index 7.
            std::string list = rest.substr(open + 2, rest.find('}') - open - 2);
            std::istringstream items(list);
            for (std::string item; std::getline(items, item, ',');) shown.insert(item);
        }
        // Compared as sets, so the order in which the help prints the choices does not matter.
        // Without braces the shown set stays empty and must match an unrestricted row.
        EXPECT_EQ(shown, row.allowed);
    }
}

TEST(OptionTable, HelpListsOptionsInDeclarationOrderGroupedByFirstUse) {
    std::vector<std::string> groups;
    for (const auto& row : option_table()) {
        // Records each group where it first appears, which gives the order expected of the help
        // sections.
        if (std::find(groups.begin(), groups.end(), row.group) == groups.end())
            groups.push_back(row.group);
    }
    std::vector<std::string> expected;
    // Collects the rows group by group, keeping table order inside each group. The last row
    // belongs to solve but follows the repl option, so it is expected before disable-shell in the
    // help.
    for (const auto& g : groups) {
        for (const auto& row : option_table())
            if (g == row.group) expected.push_back(row.name);
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"generic", "transform", "convert-to",
                                                "trace-to-plan", "validate", "code-generate",
                                                "solve", "repl"}));

    auto entries = help_entries(help_of_fresh_environment());
    std::vector<std::pair<std::size_t, std::string>> shown;
    // help and version are not table rows. Leaving them out makes gaps in the positions, which is
    // harmless because only the relative order is used.
    for (const auto& [name, e] : entries)
        if (name != "help" && name != "version") shown.emplace_back(e.position, name);
    // Pairs compare by their first member, so this restores the printed order that the map had
    // replaced with name order.
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> actual;
    for (const auto& p : shown) actual.push_back(p.second);
    EXPECT_EQ(actual, expected);
}

TEST(Environment, FreshEnvironmentAnswersTheDocumentedDefaults) {
    Environment env;
    const Configuration& c = env.configuration;
    // These defaults are spelled out as literals instead of being read from the table, so a
    // mistaken edit to both the table and the declarations still fails here for the options
    // listed.
    EXPECT_EQ(c.get_integer_value("logging-level"), 0);
    EXPECT_EQ(c.get_string_value("algorithm"), "ftp");
    EXPECT_EQ(c.get_string_value("plan-epsilon"), "0.01");
    EXPECT_EQ(c.get_float_value("weight"), 0.5);
    EXPECT_EQ(c.get_integer_value("ftp-diamond"), -1);
    EXPECT_EQ(c.get_integer_value("rlftp-max-plan-size"), 1200);
    EXPECT_EQ(c.get_vector_string_value("ftp-heuristic"), std::vector<std::string>{"hadd"});
    EXPECT_TRUE(c.get_vector_string_value("transformer").empty());
    EXPECT_EQ(c.get_string_value("rlftp-model"), "");
    EXPECT_FALSE(c.get_boolean_value("simultaneity"));
}

TEST(Environment, CommandLineFrameEntriesExistBesideTheTable) {
    Environment env;
    // Both entries can be read without any parsing. function has no help line either, since the 55
    // counted entries are the 53 rows plus help and version.
    EXPECT_FALSE(env.configuration.get_boolean_value("version"));
    EXPECT_EQ(env.configuration.get_string_value("function"), "");
}

TEST(Environment, OptionReadThroughAnotherTypeIsUndefined) {
    Environment env;
    // weight exists but holds a float. Reading it as an integer is an error, not a conversion that
    // would truncate 0.5 to 0.
    EXPECT_EQ(error_of([&] { env.configuration.get_integer_value("weight"); }),
              undefined("weight"));
}

TEST(Environment, TwoEnvironmentsKeepIndependentOptionValues) {
    Environment a;
    Environment b;
    // Both environments exist before the write, so values shared between them would show up in b.
    // A scalar and a list are changed to cover both kinds of storage.
    a.configuration.set_value("weight", 0.75);
    a.configuration.set_value("ftp-heuristic", std::vector<std::string>{"hff"});
    EXPECT_EQ(a.configuration.get_float_value("weight"), 0.75);
    EXPECT_EQ(b.configuration.get_float_value("weight"), 0.5);
    EXPECT_EQ(b.configuration.get_vector_string_value("ftp-heuristic"),
              std::vector<std::string>{"hadd"});
}

TEST(Environment, SetValueAcceptsATextOutsideTheAllowedValues) {
    Environment env;
    // Allowed values are enforced when the command line is parsed, not when a value is stored.
    // Code that calls set_value directly must therefore expect any text to be kept as given.
    env.configuration.set_value("algorithm", "not-an-algorithm");
    EXPECT_EQ(env.configuration.get_string_value("algorithm"), "not-an-algorithm");
}

TEST(Environment, VersionTextNeedsNoEnvironment) {
    EXPECT_STREQ(ruvel::ruvel_version_string(), "Ruvel v0.0.1");
    {
        // The version text must be the same while an environment is alive as it was before one was
        // created.
        Environment env;
        EXPECT_STREQ(ruvel::ruvel_version_string(), "Ruvel v0.0.1");
    }
    // Compares the returned pointers, not the characters, so repeated calls must hand back the
    // same storage and not a newly built string.
    EXPECT_EQ(ruvel::ruvel_version_string(), ruvel::ruvel_version_string());
}

}  // namespace
