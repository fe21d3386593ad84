#include "export/pddl_names.h"

#include <cstring>
#include <string_view>
#include <unordered_set>

#include "model/problem_names.h"

namespace ruvel {

namespace {

const std::unordered_set<std::string_view>& pddl_words() {
    static const std::unordered_set<std::string_view> words{"and",    "at",      "define", "domain", "either",
                                                            "false",  "minimize", "not",   "or",     "problem",
                                                            "true"};
    return words;
}

}  // namespace

bool is_pddl_name(const std::string& name, bool is_parameter) {
    if (!model::is_identifier(name)) return false;
    if (is_parameter) return name != "duration";
    return pddl_words().count(name) == 0;
}

void check_pddl_names(const model::ProblemInstanceImpl& problem) {
    model::check_problem_names(
        problem, "PDDL",
        "a name is a letter or '_' followed by letters, digits and '_', and not a word of the language",
        [](const char* what, const std::string& name) {
            return is_pddl_name(name, std::strcmp(what, "parameter") == 0);
        });
}

}  // namespace ruvel
