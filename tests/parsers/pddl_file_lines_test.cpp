// Errors in PDDL read from several files name the file and the line within
// it: the joined stream knows where each file's text starts.
#include <gtest/gtest.h>

#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/environment.h"
#include "parsers/concat_if_stream.h"
#include "parsers/pddl_test_support.h"
#include "parsers/pddlparser.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::NamedTexts;

TEST(PddlFileLines, TheJoinedStreamTellsTheFileAndLineOfAJoinedLine) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        // Joined line, file, line within it.
        std::vector<std::tuple<long, std::string, long>> places;
    };
    std::string long_first;
    for (int i = 0; i < 300; ++i) long_first += "line of the first file\n";
    const Case cases[] = {
        {"two files", {{"d", "a\nb\n"}, {"p", "c\nd\n"}}, {{1, "d", 1}, {2, "d", 2}, {3, "p", 1}, {4, "p", 2}}},
        {"a first file without a last line feed", {{"d", "a\nb"}, {"p", "c\nd"}}, {{2, "d", 2}, {3, "p", 1}, {4, "p", 2}}},
        {"an empty first file", {{"d", ""}, {"p", "c\nd\n"}}, {{1, "p", 1}, {2, "p", 2}}},
        {"an empty file between", {{"d", "a\n"}, {"e", ""}, {"p", "c\n"}}, {{1, "d", 1}, {2, "p", 1}}},
        {"a first file of several chunks", {{"d", long_first}, {"p", "c\n"}}, {{300, "d", 300}, {301, "p", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamedTexts texts(c.files);
        texts.read_all();
        for (const auto& [joined, file, line] : c.places) {
            const InputPlace place = input_place(texts.stream(), joined);
            EXPECT_EQ(place.file, file) << joined;
            EXPECT_EQ(place.line, line) << joined;
        }
    }
    std::istringstream plain("a\nb\n");
    const InputPlace place = input_place(plain, 2);
    EXPECT_EQ(place.file, "");
    EXPECT_EQ(place.line, 2);
}

const char* const kFileLinesDomain =
    "(define (domain d)\n"
    " (:requirements :durative-actions :fluents)\n"
    " (:predicates (s))\n"
    " (:functions (f))\n"
    " (:durative-action go :parameters () :duration (= ?duration 2)\n"
    "  :condition (at start (> (f) -1)) :effect (at end (s))))\n";

std::string read_error(const std::vector<std::pair<std::string, std::string>>& files) {
    Environment env;
    NamedTexts texts(files);
    PddlParser parser(env);
    return error_text([&] { parser.parse(texts.stream()); });
}

TEST(PddlFileLines, AnErrorNamesItsFileAndItsLineThere) {
    const std::string bad_problem = "(define (problem pr) (:domain d)\n (:init (= (f) +2))\n (:goal (s)))\n";
    EXPECT_EQ(read_error({{"domain.pddl", kFileLinesDomain}, {"problem.pddl", bad_problem}}),
              "ParserError: problem.pddl: syntax error at line 2");
    EXPECT_EQ(read_error({{"problem.pddl", bad_problem}, {"domain.pddl", kFileLinesDomain}}),
              "ParserError: problem.pddl: syntax error at line 2");
    EXPECT_EQ(read_error({{"domain.pddl", "(define (domain d)\n (:predicates (s))\n (:functions ((f))))\n"},
                          {"problem.pddl", bad_problem}}),
              "ParserError: domain.pddl: syntax error at line 3");
    // The scanner's refusal and the grammar's own messages are named alike.
    EXPECT_EQ(read_error({{"domain.pddl", kFileLinesDomain}, {"problem.pddl", "(define (problem pr)\n (:init $))\n"}}),
              "ParserError: problem.pddl: Unknown character '$' at line2");
    EXPECT_EQ(read_error({{"domain.pddl", kFileLinesDomain},
                          {"problem.pddl", "(define (problem pr) (:domain d)\n\n (:init (increase (f) 1)))\n"}}),
              "ParserError: problem.pddl: Numeric effect (increase f e) is not supported; write it as (= f (+ f e)) "
              "at line 3");
}

// A file that ends inside its definition, its "(define" still open, is
// named at its last token, whichever file comes after it: what the next
// file holds is no fault of that file.
TEST(PddlFileLines, AFileThatEndsInsideItsDefinitionIsNamed) {
    const std::string unclosed_domain =
        "(define (domain d)\n"
        " (:requirements :durative-actions)\n"
        " (:predicates (s))\n"
        " (:durative-action go :parameters () :duration (= ?duration 2)\n"
        "  :condition (at start (s)) :effect (at end (s))\n"
        "\n; the end\n";
    const std::string problem = "(define (problem pr) (:domain d)\n (:init (s))\n (:goal (s)))\n";
    const std::string unclosed_problem = "(define (problem pr) (:domain d)\n (:init (s))\n (:goal (s))";
    // Inside a list of predicates, the next file's "define" would stand
    // where a predicate's name does.
    const std::string domain_in_predicates = "(define (domain d)\n (:predicates (s)\n";
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        std::string error;
    };
    const Case cases[] = {
        {{{"domain.pddl", unclosed_domain}, {"problem.pddl", problem}},
         "ParserError: domain.pddl: the file ends inside (define at line 5"},
        {{{"problem.pddl", problem}, {"domain.pddl", unclosed_domain}},
         "ParserError: domain.pddl: the file ends inside (define at line 5"},
        {{{"domain.pddl", kFileLinesDomain}, {"problem.pddl", unclosed_problem}},
         "ParserError: problem.pddl: the file ends inside (define at line 3"},
        {{{"problem.pddl", unclosed_problem}, {"domain.pddl", kFileLinesDomain}},
         "ParserError: problem.pddl: the file ends inside (define at line 3"},
        {{{"domain.pddl", domain_in_predicates}, {"problem.pddl", problem}},
         "ParserError: domain.pddl: the file ends inside (define at line 2"},
        {{{"domain.pddl", unclosed_domain}, {"empty.pddl", "; nothing\n"}, {"problem.pddl", problem}},
         "ParserError: domain.pddl: the file ends inside (define at line 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front().first + " first");
        EXPECT_EQ(read_error(c.files), c.error);
    }
    // One text: its end is named, and a definition opened inside another
    // is the syntax error it was.
    Environment env;
    EXPECT_EQ(error_text([&] { testing::parse_pddl(env, kFileLinesDomain + unclosed_problem); }),
              "ParserError: the text ends inside (define at line 9");
    EXPECT_EQ(error_text([&] { testing::parse_pddl(env, unclosed_domain + problem); }),
              "ParserError: syntax error at line 8");
}

// A file cut short right after "(at", where the word would otherwise be
// refused as a predicate's name, or right after its first "(": the file
// is named as one that ends there, in either order of the files.
TEST(PddlFileLines, AFileCutAfterAWordOrItsFirstParenthesisIsNamed) {
    const std::string domain_cut_at =
        "(define (domain d)\n"
        " (:predicates (p) (q))\n"
        " (:durative-action go :parameters () :duration (= ?duration 1)\n"
        "  :condition (at";
    const std::string problem = "(define (problem pr) (:domain d)\n (:init (s))\n (:goal (s)))\n";
    const std::string problem_cut_at = "(define (problem pr) (:domain d)\n (:init (s)\n  (at";
    // "at" naming a predicate in a file that goes on is refused at its line.
    const std::string domain_at_predicate =
        "(define (domain d)\n"
        " (:predicates (p) (q))\n"
        " (:durative-action go :parameters () :duration (= ?duration 1)\n"
        "  :condition (at\n ?x)\n :effect (at end (q))))\n";
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        std::string error;
    };
    const std::string at_predicate = "The name 'at' is a word of PDDL and cannot name a predicate (rename it, e.g. to "
                                     "'at_')";
    const Case cases[] = {
        {{{"domain.pddl", domain_cut_at}, {"problem.pddl", problem}},
         "ParserError: domain.pddl: the file ends inside (define at line 4"},
        {{{"problem.pddl", problem}, {"domain.pddl", domain_cut_at}},
         "ParserError: domain.pddl: the file ends inside (define at line 4"},
        {{{"domain.pddl", domain_cut_at + " ; cut\n\n"}, {"problem.pddl", problem}},
         "ParserError: domain.pddl: the file ends inside (define at line 4"},
        {{{"domain.pddl", kFileLinesDomain}, {"problem.pddl", problem_cut_at}},
         "ParserError: problem.pddl: the file ends inside (define at line 3"},
        {{{"problem.pddl", problem_cut_at}, {"domain.pddl", kFileLinesDomain}},
         "ParserError: problem.pddl: the file ends inside (define at line 3"},
        {{{"domain.pddl", domain_at_predicate}, {"problem.pddl", problem}},
         "ParserError: domain.pddl: " + at_predicate + " at line 4"},
        {{{"problem.pddl", problem}, {"domain.pddl", domain_at_predicate}},
         "ParserError: domain.pddl: " + at_predicate + " at line 4"},
        {{{"domain.pddl", "("}, {"problem.pddl", problem}}, "ParserError: domain.pddl: the file ends inside ( at line 1"},
        {{{"domain.pddl", "; cut\n\n(\n"}, {"problem.pddl", problem}},
         "ParserError: domain.pddl: the file ends inside ( at line 3"},
        {{{"problem.pddl", problem}, {"domain.pddl", "("}}, "ParserError: domain.pddl: the file ends inside ( at line 1"},
        {{{"domain.pddl", "(define"}, {"problem.pddl", problem}},
         "ParserError: domain.pddl: the file ends inside (define at line 1"},
        // A parenthesis followed in its own file by no "define" is the
        // syntax error it is.
        {{{"domain.pddl", "((define"}, {"problem.pddl", problem}}, "ParserError: domain.pddl: syntax error at line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front().second + " | " + c.files.back().second);
        EXPECT_EQ(read_error(c.files), c.error);
    }
    Environment env;
    EXPECT_EQ(error_text([&] { testing::parse_pddl(env, "(\n"); }), "ParserError: the text ends inside ( at line 1");
}

// A problem read before its domain: the domain's refusal of a name it
// declares comes first, as it does with the domain first, though the
// problem's use of the name is refused for another cause, and whatever
// else is wrong in the problem (a file cut short, a parenthesis too many, a
// syntax error of its own).
TEST(PddlFileLines, AProblemReadFirstDefersToTheRefusalsOfItsDomain) {
    const std::string domain =
        "(define (domain d)\n"
        " (:requirements :typing :durative-actions)\n"
        " (:types place)\n"
        " (:predicates (done)\n"
        "   (WORD ?p - place))\n"
        " (:durative-action go :parameters (?p - place) :duration (= ?duration 1)\n"
        "  :condition (at start (WORD ?p)) :effect (at end (done))))\n";
    const std::string problem = "(define (problem p) (:domain d)\n (:objects home - place)\n (:init (WORD home))\n"
                                " (:goal (done)))\n";
    auto with = [](std::string text, const std::string& word) {
        for (auto at = text.find("WORD"); at != std::string::npos; at = text.find("WORD", at)) text.replace(at, 4, word);
        return text;
    };
    // The problem as given, without its last parenthesis, with one too
    // many, and with its initial values left open.
    const std::string unclosed = problem.substr(0, problem.rfind(')')) + "\n";
    const std::string extra = problem + ")\n";
    const std::string open_init = "(define (problem p) (:domain d)\n (:objects home - place)\n (:init (WORD home)\n"
                                  " (:goal (done)))\n";
    // And with characters the reader does not know after the use, which a
    // search for the domain passes over.
    std::vector<std::string> slipped;
    for (const std::string slip : {"#x", "(= (k) 1.2.3)", "~", "\xc3\xa9"}) {
        slipped.push_back("(define (problem p) (:domain d)\n (:objects home - place)\n (:init (WORD home) " + slip +
                          ")\n (:goal (done)))\n");
    }
    for (const std::string word : {"assign", "increase", "decrease", "scale-up", "scale-down", "or", "imply", "when",
                                   "at", "either", "and", "not"}) {
        SCOPED_TRACE(word);
        const std::string refusal = "ParserError: domain.pddl: The name '" + word +
                                    "' is a word of PDDL and cannot name a predicate (rename it, e.g. to '" + word +
                                    "_') at line 5";
        std::vector<std::string> texts{problem, unclosed, extra, open_init};
        texts.insert(texts.end(), slipped.begin(), slipped.end());
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            EXPECT_EQ(read_error({{"domain.pddl", with(domain, word)}, {"problem.pddl", with(text, word)}}), refusal);
            EXPECT_EQ(read_error({{"problem.pddl", with(text, word)}, {"domain.pddl", with(domain, word)}}), refusal);
        }
    }
    // Both files with a syntax error: the domain's, in either order.
    const std::string cut_domain = "(define (domain d)\n (:requirements :typing :durative-actions)\n (:types place))\n"
                                   " (:predicates (done)))\n";
    for (const auto& files : {std::vector<std::pair<std::string, std::string>>{{"domain.pddl", cut_domain},
                                                                               {"problem.pddl", open_init}},
                              std::vector<std::pair<std::string, std::string>>{{"problem.pddl", open_init},
                                                                               {"domain.pddl", cut_domain}}})
        EXPECT_EQ(read_error(files), "ParserError: domain.pddl: syntax error at line 4") << files.front().first;
    // The problem's own fault stands when the domain has none, and so does
    // a problem cut short by the next file.
    const std::string bad_problem = "(define (problem p) (:domain d)\n (:objects home - place)\n"
                                    " (:init (increase (f) 1))\n (:goal (done)))\n";
    EXPECT_EQ(read_error({{"problem.pddl", bad_problem}, {"domain.pddl", with(domain, "free")}}),
              "ParserError: problem.pddl: Numeric effect (increase f e) is not supported; write it as (= f (+ f e)) "
              "at line 3");
    EXPECT_EQ(read_error({{"problem.pddl", "(define (problem p) (:domain d)\n (:init (done)"},
                          {"domain.pddl", with(domain, "free")}}),
              "ParserError: problem.pddl: the file ends inside (define at line 2");
    EXPECT_EQ(read_error({{"problem.pddl", with(extra, "free")}, {"domain.pddl", with(domain, "free")}}),
              "ParserError: problem.pddl: syntax error at line 5");
    EXPECT_EQ(read_error({{"problem.pddl", with(slipped.front(), "free")}, {"domain.pddl", with(domain, "free")}}),
              "ParserError: problem.pddl: Unknown character '#' at line3");
}

TEST(PddlFileLines, ATextOfNoFilesCountsItsOwnLines) {
    Environment env;
    EXPECT_EQ(error_text([&] {
                  testing::parse_pddl(env, std::string(kFileLinesDomain) +
                                               "(define (problem pr) (:domain d)\n (:init (= (f) +2))\n (:goal (s)))\n");
              }),
              "ParserError: syntax error at line 8");
}

}  // namespace
}  // namespace ruvel
