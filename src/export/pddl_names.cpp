#include "export/pddl_names.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/errors.h"
#include "model/action.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/problem_names.h"

namespace ruvel {

namespace {

// The words PDDL 2.1 writes without a colon, and those the library's reader
// takes for words: a reader takes any of them for the word wherever a name
// may stand, and "object" for the root type. The section keywords
// (":objects", ":init", ...) carry their colon, so that "objects" stays a
// name, as in published domains. Words with a "-" are listed for
// completeness: no model name has one.
// Then the words other PDDL readers keep for themselves: "duration" (of
// ?duration), "whenever" (continuous effects of PDDL+ readers) and the words
// of PDDL 3's constraints and preferences, which common PDDL 2.1 readers stop
// at as at a syntax error.
const std::unordered_set<std::string_view>& pddl_words() {
    // Never destroyed: a thread may still write while the process exits.
    static const auto* const words = new std::unordered_set<std::string_view>{
        "all",       "and",      "assign",  "at",        "decrease",   "define",     "domain",
        "either",    "end",      "exists",  "false",     "forall",     "imply",      "increase",
        "maximize",  "minimize", "not",     "number",    "object",     "or",         "over",
        "problem",   "scale-down", "scale-up", "start",  "total-time", "true",       "when",
        "duration",  "whenever", "always",   "sometime", "within",     "preference", "after",      "name"};
    return *words;
}

// The names of one kind, by their folded form; raises when two differ only
// in case.
class CaseFoldedNames {
public:
    explicit CaseFoldedNames(const char* what) : what_(what) {}

    void add(const std::string& name) {
        const auto [it, added] = names_.emplace(model::case_folded(name), name);
        if (added || it->second == name) return;
        // In byte order, so that the message does not depend on which was met first.
        const auto [first, second] = std::minmax(it->second, name);
        throw InvalidParameterError("The ") << what_ << " names '" << model::shown_name(first) << "' and '"
                                            << model::shown_name(second)
                                            << "' cannot both be written in PDDL: PDDL does not tell upper from "
                                               "lower case, so they would be one name";
    }

private:
    const char* what_;
    std::unordered_map<std::string, std::string> names_;
};

template <typename Owner>
void check_parameter_cases(const Owner& owner) {
    CaseFoldedNames parameters("parameter");
    for (const auto& p : owner.parameters()) parameters.add(p->name());
}

}  // namespace

bool is_pddl_name(const std::string& name, bool is_parameter) {
    if (!model::is_identifier(name)) return false;
    const std::string word = model::case_folded(name);
    if (is_parameter) return word != "duration";
    return pddl_words().count(word) == 0;
}

void check_pddl_names(const model::ProblemInstanceImpl& problem) {
    model::check_problem_names(
        problem, "PDDL",
        "a name is a letter or '_' followed by letters, digits and '_', and not a word of the language",
        [](const char* what, const std::string& name) {
            return is_pddl_name(name, std::strcmp(what, "parameter") == 0);
        });
    // Predicates and functions share one kind: a reader would take the two
    // for one symbol.
    CaseFoldedNames types("user type");
    CaseFoldedNames fluents("fluent");
    CaseFoldedNames actions("action");
    CaseFoldedNames instances("instance");
    model::for_each_problem_name(problem, [&](const char* what, const std::string& name) {
        if (std::strcmp(what, "user type") == 0) types.add(name);
        if (std::strcmp(what, "fluent") == 0) fluents.add(name);
        if (std::strcmp(what, "action") == 0) actions.add(name);
        if (std::strcmp(what, "instance") == 0) instances.add(name);
    });
    for (const auto& [_, fluent] : problem.fluents) check_parameter_cases(*fluent);
    for (const auto& [_, action] : problem.actions) check_parameter_cases(*action);
}

std::string free_pddl_name(const model::ProblemInstanceImpl& problem, const std::string& base) {
    std::unordered_set<std::string> taken;
    model::for_each_problem_name(problem,
                                 [&](const char*, const std::string& name) { taken.insert(model::case_folded(name)); });
    std::string name = base;
    for (unsigned long i = 0; taken.count(model::case_folded(name)) != 0; ++i) name = base + std::to_string(i);
    return name;
}

}  // namespace ruvel
