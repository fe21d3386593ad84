// Names the PDDL writer cannot write because a PDDL reader takes them for a
// word of the language: every word of PDDL 2.1, and the words other readers
// keep (duration, whenever, PDDL 3's always, within, ...), in any case, of every kind
// of name, is refused when the writer is made; names of different kinds
// that share their letters are written and read back apart.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "export/pddl21.h"
#include "export/pddl_writer_support.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::parse_anml;

// The words PDDL 2.1 writes without a colon, those the library's reader
// takes for words, and those other readers keep: duration (of ?duration),
// whenever (PDDL+ continuous effects) and the words of PDDL 3's constraints
// and preferences.
const std::vector<std::string> kPddlWords = {
    "all",     "and",    "assign", "at",     "decrease", "define", "domain", "either",  "end",  "exists",
    "false",   "forall", "imply",  "increase", "maximize", "minimize", "not", "number", "object", "or",
    "over",    "problem", "start", "true",   "when",     "duration", "whenever", "always", "sometime", "within",
    "preference", "after", "name"};

// Words of ANML cannot be written in ANML in lower case.
const std::vector<std::string> kAnmlWords = {"all",   "and", "duration", "end",  "false",
                                             "forall", "not", "or",      "start", "true"};

bool is_anml_word(const std::string& name) {
    for (const std::string& w : kAnmlWords)
        if (w == name) return true;
    return false;
}

std::string capitalised(std::string word) {
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

std::string upper(std::string word) {
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return word;
}

// A small problem with one name of the kind given set to `name`.
std::string problem_naming(const std::string& kind, const std::string& name) {
    const std::string type = kind == "user type" ? name : "T";
    const std::string instance = kind == "instance" ? name : "o";
    const std::string fluent = kind == "fluent" ? name : "p";
    const std::string action = kind == "action" ? name : "go";
    return "type " + type + ";\ninstance " + type + " " + instance + ";\nfluent boolean " + fluent + "(" + type +
           " x);\n[start] " + fluent + "(" + instance + ") := false;\naction " + action + "(" + type +
           " x) { duration := 1; [end] " + fluent + "(x) := true; };\ngoal [end] " + fluent + "(" + instance + ");\n";
}

TEST(PddlWriterKeywordNames, EveryWordOfPddlIsRefusedInAnyCase) {
    for (const std::string& word : kPddlWords) {
        for (const std::string& name : {word, capitalised(word), upper(word)}) {
            if (is_anml_word(name)) continue;
            for (const std::string kind : {"user type", "instance", "fluent", "action"}) {
                // ANML reads a type named object as its own object type.
                if (kind == "user type" && name == "object") continue;
                Environment env;
                auto problem = parse_anml(env, problem_naming(kind, name));
                EXPECT_EQ(error_text([&] { PddlPrinter printer(problem, "pddldomain", "pddlproblem"); }),
                          "InvalidParameterError: The " + kind + " name '" + name +
                              "' cannot be written in PDDL: a name is a letter or '_' followed by letters, digits "
                              "and '_', and not a word of the language")
                    << kind << " " << name;
            }
        }
    }
}

// A parameter is written after "?", where only ?duration is a word.
TEST(PddlWriterKeywordNames, ParametersMayBeWordsButDuration) {
    Environment env;
    auto problem = parse_anml(env, problem_naming("fluent", "p") +
                                       "action move(T when, T Exists, T Whenever) { duration := 1; "
                                       "[end] p(when) := true; };\n");
    testing::expect_writes_with_the_same_answer(problem, "parameters named by words");
}

// Names that hold a word, or are one with a digit or "_" more, are names,
// and so are the section keywords without their colon (a published domain
// has a type objects) and the PDDL 3 words written with a "-".
TEST(PddlWriterKeywordNames, NamesThatHoldAWordAreWritten) {
    for (const std::string name : {"whenever2", "when_ever", "at_start", "overall", "Number1", "_end", "objects",
                                   "init", "Goal", "metric", "types", "effect", "Condition", "length", "durations",
                                   "names", "at_most_once", "sometime_after", "always_within", "preferences", "constraints"}) {
        for (const std::string kind : {"user type", "instance", "fluent", "action"}) {
            Environment env;
            testing::expect_writes_with_the_same_answer(parse_anml(env, problem_naming(kind, name)),
                                                        kind + " " + name);
        }
    }
}

// PDDL keeps types, predicates and functions, actions and objects apart:
// names of different kinds may share their letters in any case, while two
// names of one kind that differ only in case are one name to a PDDL reader.
TEST(PddlWriterNameKinds, AreWrittenApartAndReadBack) {
    struct Case {
        const char* name;
        std::string problem;
    };
    const Case cases[] = {
        {"a type, an object, a predicate and an action",
         "type Place;\ninstance Place place;\nfluent boolean PLACE(Place x);\n[start] PLACE(place) := false;\n"
         "action pLace(Place x) { duration := 1; [end] PLACE(x) := true; };\ngoal [end] PLACE(place);\n"},
        {"a function and an action",
         "fluent float Level := 0;\nfluent boolean done := false;\n"
         "action level() { duration := 1; [end] Level := Level + 1; [end] done := true; };\n"
         "goal [end] done and Level > 0;\n"},
        {"a parameter named like the predicate it is an argument of",
         "type T;\ninstance T o;\nfluent boolean p(T x);\n[start] p(o) := false;\n"
         "action go(T P) { duration := 1; [end] p(P) := true; };\ngoal [end] p(o);\n"},
    };
    for (const Case& c : cases) {
        Environment env;
        testing::expect_writes_with_the_same_answer(parse_anml(env, c.problem), c.name);
    }
    const std::string tail =
        "' cannot both be written in PDDL: PDDL does not tell upper from lower case, so they would be one name";
    struct Refused {
        std::string problem;
        std::string error;
    };
    const Refused refused[] = {
        {"type Place;\ninstance Place place, PLACE;\n", "InvalidParameterError: The instance names 'PLACE' and 'place" + tail},
        {"fluent boolean place := false;\nfluent float PLACE := 1;\n",
         "InvalidParameterError: The fluent names 'PLACE' and 'place" + tail},
    };
    for (const Refused& r : refused) EXPECT_EQ(testing::pddl_writer_error(r.problem), r.error) << r.problem;
}

}  // namespace
}  // namespace ruvel
