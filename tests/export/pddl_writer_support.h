// Writing a problem as PDDL in the writer tests: every domain and problem
// written is read back by the library's PDDL reader, and checked for what
// other PDDL 2.1 readers refuse though ours would take it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "export/export_test_support.h"
#include "export/pddl21.h"
#include "model/environment.h"
#include "model/problem_instance.h"

namespace ruvel::testing {

struct PddlTexts {
    std::string domain;
    std::string problem;
};

// Whether `text` holds `word` as a word of its own (not inside a name).
inline bool has_pddl_word(const std::string& text, const std::string& word) {
    auto is_name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '?';
    };
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at > 0 && is_name_char(text[at - 1]);
        const bool after = at + word.size() < text.size() && is_name_char(text[at + word.size()]);
        if (!before && !after) return true;
    }
    return false;
}

// Checks the forms PDDL 2.1 allows that our reader is lenient about: no
// constant formula (`(at start true)`), and the requirement for the
// disjunctions and implications written.
inline void expect_pddl21_forms(const PddlTexts& texts) {
    for (const char* constant : {"true", "false"}) {
        EXPECT_FALSE(has_pddl_word(texts.domain, constant)) << texts.domain;
        EXPECT_FALSE(has_pddl_word(texts.problem, constant)) << texts.problem;
    }
    bool disjunctive = false;
    for (const std::string* text : {&texts.domain, &texts.problem})
        disjunctive = disjunctive || has_pddl_word(*text, "or") || has_pddl_word(*text, "imply");
    EXPECT_EQ(texts.domain.find(":disjunctive-preconditions") != std::string::npos, disjunctive) << texts.domain;
}

// The texts `printer` writes, read back by the PDDL reader in an environment
// of its own (a failure to read them fails the test) and checked as above.
inline PddlTexts printed_and_read_back(const PddlPrinter& printer) {
    std::ostringstream domain;
    std::ostringstream problem;
    printer.print_domain(domain);
    printer.print_problem(problem);
    PddlTexts texts{domain.str(), problem.str()};
    Environment fresh;
    EXPECT_NO_THROW(read_pddl_texts(fresh, texts.domain, texts.problem))
        << "the written PDDL does not read back:\n"
        << texts.domain << texts.problem;
    expect_pddl21_forms(texts);
    return texts;
}

}  // namespace ruvel::testing
