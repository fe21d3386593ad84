/*
 * Decides whether a problem's names can stand unchanged in an SMV model, and refuses the problem
 * when one cannot. A name passes when model::is_identifier accepts it and a fixed word set does
 * not hold it; check_smv_names hands that test to model::check_problem_names as a callback, along
 * with the text of the rule. The word set is built at the first lookup and only read after that.
 */
#include "export/smv_names.h"

#include <cstring>
#include <string_view>
#include <unordered_set>

#include "model/problem_names.h"

namespace ruvel {

namespace {

// The reserved words of the NuSMV and nuXmv input languages: sections,
// types, temporal operators of CTL, LTL and PSL, and built-in functions.
const std::unordered_set<std::string_view>& smv_words() {
    // Never destroyed: a thread may still write while the process exits.
    static const auto* const words = new std::unordered_set<std::string_view>{
        "A",          "ABF",       "ABG",       "abs",       "acos",       "AF",         "AG",
        "array",      "asin",      "ASSIGN",    "atan",      "AX",         "bool",       "boolean",
        "BU",         "case",      "clock",     "COMPASSION", "COMPUTE",   "COMPWFF",    "CONSTANTS",
        "CONSTRAINT", "cos",       "count",     "CTLSPEC",   "CTLWFF",     "DEFINE",     "E",
        "EBF",        "EBG",       "EF",        "EG",        "esac",       "EX",         "exp",
        "extend",     "F",         "FAIRNESS",  "FALSE",     "floor",      "FROZENVAR",  "FUN",
        "G",          "H",         "IN",        "in",        "INIT",       "init",       "integer",
        "Integer",    "INVAR",     "INVARSPEC", "ISA",       "ITYPE",      "IVAR",       "JUSTICE",
        "ln",         "LTLSPEC",   "LTLWFF",    "MAX",       "max",        "MDEFINE",    "MIN",
        "min",        "MIRROR",    "mod",       "MODULE",    "NAME",       "next",       "NEXTWFF",
        "noncontinuous", "O",      "of",        "PARSYNTH",  "pi",         "pow",        "PRED",
        "PREDICATES", "process",   "PSLSPEC",   "PSLWFF",    "real",       "Real",       "resize",
        "S",          "self",      "signed",    "SIMPWFF",   "sin",        "sizeof",     "SPEC",
        "swconst",    "T",         "tan",       "time",      "TIME_DOMAIN", "toint",     "TRANS",
        "TRUE",       "typeof",    "U",         "union",     "unsigned",   "URGENT",     "uwconst",
        "V",          "VAR",       "word",      "word1",     "X",          "xnor",       "xor",
        "Y",          "Z"};
    return *words;
}

}  // namespace

// The lookup matches whole names and their case: X is refused while x passes, and next is refused
// while next_1 passes. It runs only on names that are already identifiers.
bool is_smv_name(const std::string& name) { return model::is_identifier(name) && smv_words().count(name) == 0; }

void check_smv_names(const model::ProblemInstanceImpl& problem) {
    model::check_problem_names(
        problem, "SMV",
        "a name is a letter or '_' followed by letters, digits and '_', and not a word of the language",
        [](const char* what, const std::string& name) {
            // The kind arrives as a C string, so it is compared by content, not by pointer. Kinds
            // other than these two pass whatever the name is.
            const bool written = std::strcmp(what, "fluent") == 0 || std::strcmp(what, "action") == 0;
            return !written || is_smv_name(name);
        });
}

}  // namespace ruvel
