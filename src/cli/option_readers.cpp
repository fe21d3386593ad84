/*
 * Decides which command-line options the chosen action, target, algorithm or transformers make use
 * of, and refuses given ones that would have no effect. chosen() condenses the parsed
 * configuration into a Choice, and each row of kOptionUses holds a predicate over that Choice with
 * the words that end a refusal. given_options_read runs through the rows, while
 * check_given_epsilon looks up a single one with use_of, so both follow the same rule.
 * prepare_help stands apart: it changes the configuration and has to run before parsing for the
 * printed help to carry its footer.
 */
#include "cli/option_readers.h"

#include <algorithm>
#include <ostream>
#include <string_view>
#include <vector>

#include "cli/messages.h"
#include "cli/solve_action.h"
#include "core/errors.h"
#include "model/configuration.h"
#include "model/plan_epsilon.h"

namespace ruvel::cli {

namespace {

// What the command line chose.
struct Choice {
    // chosen() fills these fields by position, so their order must match its initializer. Swapping
    // two strings or the two flags would still compile and would silently make the predicates test
    // the wrong option.
    std::string action;
    std::string target;     // convert-to
    std::string algorithm;  // solve
    bool time_triggered;    // solve -T
    bool optimal;           // solve -O
    std::vector<std::string> transformers;

    // The algorithm counts only under solve: with the action validate this is false even if the
    // algorithm option holds "ftp". The comparison is between a C string and a std::string, so it
    // goes by characters and not by pointer.
    bool solving_with(std::initializer_list<const char*> algorithms) const {
        return action == "solve" && std::find(algorithms.begin(), algorithms.end(), algorithm) != algorithms.end();
    }
    bool converting_to(std::initializer_list<const char*> targets) const {
        return action == "convert-to" && std::find(targets.begin(), targets.end(), target) != targets.end();
    }
    // One match among the transformers is enough, whatever its position: "-t bounder -t
    // full-grounder" satisfies both {"bounder"} and {"full-grounder"}. With no transformers the
    // result is false.
    bool transforming_with(std::initializer_list<const char*> names) const {
        if (action != "transform") return false;
        for (const std::string& t : transformers)
            if (std::find(names.begin(), names.end(), t) != names.end()) return true;
        return false;
    }
    // The simple temporal planner and iterated width, which find
    // partial-order plans.
    bool partial_order() const { return solving_with({"zavudod", "iw"}); }
    // The plan printed is time-triggered, its times printed with or without
    // -R, and scheduled with the plan epsilon when the planner found a
    // partial-order plan.
    bool prints_time_triggered_plan() const { return solving_with({"ftp", "smt"}) || (partial_order() && time_triggered); }

    // The combination as the command line would write it.
    std::string text() const {
        // -T is shown only where it changes what the planner reads. For "solve -a ftp -T" the text
        // stays "solve -a ftp", so the refusal of -T does not name -T as part of the combination
        // that fails to read it.
        if (action == "solve") return "solve -a " + algorithm + (partial_order() && time_triggered ? " -T" : "");
        if (action == "convert-to") return "convert-to --target " + target;
        std::string written = action;
        // Repeated transformers are written in the order given, as in "transform -t bounder -t
        // full-grounder"; an action without transformers is just its name.
        for (const std::string& t : transformers) written += " -t " + t;
        return written;
    }
};

// One row of the table below: an option, its one-letter alias (0 for none), the test for whether a
// Choice reads it, and the closing words of the refusal.
struct OptionUse {
    const char* option;
    char alias;
    // A plain function pointer, so the lambdas in the table cannot capture anything; whatever a
    // rule depends on has to be a field of Choice.
    bool (*reads)(const Choice&);
    // Who does read it, ending the message.
    const char* readers;
};

// Stands in the rows of options that no combination reads, so that giving one is refused with the
// row's explanation.
bool never(const Choice&) { return false; }

// These texts follow "; " in the message, which is why they start in lower case and carry no full
// stop.
const char* const kNoReader = "no action reads it";
const char* const kSimulatorOnly = "only the simulator of the C interface reads it";
// The simulator takes what these would set as arguments.
const char* const kSimulatorArgument =
    "nothing reads it: the simulator of the C interface takes its plan size and the parts of its state as arguments "
    "of ruvel_new_simulator";
const char* const kSmt = "it is read by solve -a smt";
const char* const kFtp = "it is read by solve -a ftp";
const char* const kSimplePlanners = "it is read by solve -a zavudod or iw";

// The options that not every action reads. The others (-l, -D, -P) are read
// by every action: each reads a problem, ANML or PDDL.
const OptionUse kOptionUses[] = {
    {"transformer", 't', [](const Choice& c) { return c.action == "transform"; }, "it is read by transform"},
    {"showproblem", 'p', never, kNoReader},
    {"bounding-problem", 'b', [](const Choice& c) { return c.transforming_with({"bounder"}); },
     "it is read by transform -t bounder"},
    {"disable-prune-actions", 'u',
     [](const Choice& c) { return c.solving_with({"ftp"}) || c.transforming_with({"action-grounder", "full-grounder"}); },
     "it is read by solve -a ftp and by transform -t action-grounder or full-grounder"},
    {"output", 0, [](const Choice& c) { return c.action == "transform"; }, "it is read by transform"},
    {"target", 0, [](const Choice& c) { return c.action == "convert-to"; }, "it is read by convert-to"},
    {"output-domain", 0, [](const Choice& c) { return c.converting_to({"pddl"}); },
     "it is read by convert-to --target pddl"},
    {"output-problem", 0, [](const Choice& c) { return c.converting_to({"pddl"}); },
     "it is read by convert-to --target pddl"},
    {"output-model", 0, [](const Choice& c) { return c.converting_to({"smv", "ltl"}); },
     "it is read by convert-to --target smv or ltl"},
    {"output-query", 0, never, "it is read by convert-to --target uppaal, which is not built"},
    {"input-format", 0, never, "it is read by trace-to-plan, which is not built"},
    {"trace", 0, never, "it is read by trace-to-plan, which is not built"},
    {"output-plan", 0, never, "it is read by trace-to-plan, which is not built"},
    {"plan", 0, [](const Choice& c) { return c.action == "validate"; }, "it is read by validate"},
    {"problem-free", 'f', never, "it is read by code-generate, which is not built"},
    {"output-planner", 0, never, "it is read by code-generate, which is not built"},
    {"output-simulator", 0, never, "it is read by code-generate, which is not built"},
    {"algorithm", 'a', [](const Choice& c) { return c.action == "solve"; }, "it is read by solve"},
    {"plan-epsilon", 'e',
     [](const Choice& c) {
         // For example, "solve -a iw" does not read the epsilon but "solve -a iw -T" does.
         // check_given_epsilon consults this same row, so a change here also changes when the
         // value is checked ahead of the action.
         return c.prints_time_triggered_plan() || c.action == "validate" || c.converting_to({"pddl"}) ||
                c.transforming_with({"intermediate-effects-compiler"});
     },
     "it is read by solve -a ftp or smt, solve -a zavudod or iw with -T, validate, convert-to --target pddl and "
     "transform -t intermediate-effects-compiler"},
    {"rational-precision", 'R', [](const Choice& c) { return c.prints_time_triggered_plan(); },
     "it is read by solve -a ftp or smt and solve -a zavudod or iw with -T"},
    {"time-triggered", 'T', [](const Choice& c) { return c.partial_order(); }, kSimplePlanners},
    {"mission", 'M', never, kNoReader},
    {"smt-max-horizon", 'H', [](const Choice& c) { return c.solving_with({"smt"}); }, kSmt},
    {"smt-optimal", 'O', [](const Choice& c) { return c.solving_with({"smt"}); }, kSmt},
    {"smt-optimization-rounds", 'o', [](const Choice& c) { return c.solving_with({"smt"}) && c.optimal; },
     "it is read by solve -a smt with -O"},
    {"weight", 'w', [](const Choice& c) { return c.solving_with({"ftp", "zavudod", "iw"}); },
     "it is read by solve -a ftp, zavudod or iw"},
    {"zavudod-heuristic", 'A', [](const Choice& c) { return c.partial_order(); }, kSimplePlanners},
    {"zavudod-goals-serialization", 'S', [](const Choice& c) { return c.partial_order(); }, kSimplePlanners},
    {"ftp-heuristic", 'B', [](const Choice& c) { return c.solving_with({"ftp"}); }, kFtp},
    {"ftp-deordering", 'd', [](const Choice& c) { return c.solving_with({"ftp"}); }, kFtp},
    {"ftp-deordering-plan", 'r', [](const Choice& c) { return c.solving_with({"ftp"}); }, kFtp},
    {"weak-equality", 'k', [](const Choice& c) { return c.solving_with({"ftp"}); }, kFtp},
    {"simultaneity", 's', [](const Choice& c) { return c.solving_with({"ftp"}); }, kFtp},
    {"ftp-diamond", 'j', [](const Choice& c) { return c.solving_with({"ftp"}); }, kFtp},
    {"rlftp-model", 'm', never, kSimulatorOnly},
    {"rlftp-gamma", 0, never, kSimulatorOnly},
    {"rlftp-max-plan-size", 0, never, kSimulatorArgument},
    {"rlftp-disable-use-fluents-as-input", 0, never, kSimulatorArgument},
    {"rlftp-disable-use-actions-as-input", 0, never, kSimulatorArgument},
    {"rlftp-use-is-applicable-as-input", 0, never, kSimulatorArgument},
    {"rlftp-use-was-applied-as-input", 0, never, kSimulatorArgument},
    {"rlftp-use-will-be-applicable-as-input", 0, never, kSimulatorArgument},
    {"rlftp-disable-use-constants-as-input", 0, never, kSimulatorArgument},
    {"rlftp-disable-use-goals-as-input", 0, never, kSimulatorArgument},
    {"rlftp-disable-use-tn-as-input", 0, never, kSimulatorArgument},
    {"rlftp-use-heuristic-as-input", 0, never, kSimulatorArgument},
    {"rlftp-use-makespan-as-input", 0, never, kSimulatorArgument},
    {"subgoals-reward", 0, never, kSimulatorOnly},
    {"disable-shell", 'x', never, "it is read by repl, which is not built"},
    {"iw-disable-tuple-computation-in-initial-states", 'c', [](const Choice& c) { return c.solving_with({"iw"}); },
     "it is read by solve -a iw"},
};

// Whether the combination has an action to run; one that has none is
// reported by its action.
bool available(const Choice& c) {
    // An empty or unknown target gives false here, which leaves the message about it to
    // convert_to.
    if (c.action == "convert-to") return c.converting_to({"pddl", "smv", "ltl"});
    // Actions other than convert-to and solve pass without a look at their further options; the
    // names of transformers, for one, are not checked here.
    if (c.action != "solve") return true;
    const auto& algorithms = solve_algorithms();
    return std::any_of(algorithms.begin(), algorithms.end(),
                       [&](const SolveAlgorithm& a) { return c.algorithm == a.name; });
}

// Takes the values the options hold now, whether or not the command line gave them. Whether an
// option was given is a separate question, answered by command_line_texts.
Choice chosen(const Configuration& config) {
    return {config.get_string_value("function"), config.get_string_value("target"),
            config.get_string_value("algorithm"), config.get_boolean_value("time-triggered"),
            config.get_boolean_value("smt-optimal"), config.get_vector_string_value("transformer")};
}

// The reference is into the static table and stays valid for the whole run. An option without a
// row is an error in the program and not in the command line, hence the InternalError.
const OptionUse& use_of(const char* option) {
    for (const OptionUse& use : kOptionUses)
        if (std::string_view(use.option) == option) return use;
    throw InternalError("No readers are listed for the option ") << option;
}

}  // namespace

bool given_options_read(const Configuration& config, std::ostream& err) {
    const Choice choice = chosen(config);
    // For a combination that cannot run, "not read by" would hide the real problem, so true is
    // returned and the action gets to report it.
    if (!available(choice)) return true;
    bool all_read = true;
    // The loop does not stop at the first refusal: all given but unread options are reported in
    // one run, in table order. An option that has no row is never refused, so one that only some
    // actions read needs a row to be covered.
    for (const OptionUse& use : kOptionUses) {
        if (config.command_line_texts(use.option).empty() || use.reads(choice)) continue;
        // With "solve -a smt -w 0.5" this reports "option --weight (-w) is not read by solve -a
        // smt; it is read by solve -a ftp, zavudod or iw".
        report(err, "option " + option_name(use.option, use.alias) + " is not read by " + choice.text() + "; " +
                        use.readers);
        all_read = false;
    }
    return all_read;
}

bool given_outputs_named(const Configuration& config, std::ostream& err) {
    // Without these options the text goes to standard output; given, each
    // must name a file.
    for (const char* option : {"output", "output-domain", "output-problem", "output-model"}) {
        // An empty value alone cannot tell "not given" from "given as empty", so both are asked:
        // leaving out --output passes, while --output "" is refused. The chosen action plays no
        // part, and the first empty name ends the check.
        if (config.command_line_texts(option).empty() || !config.get_string_value(option).empty()) continue;
        report(err, "Unable to open file '' for writing!");
        return false;
    }
    return true;
}

void check_given_epsilon(const Configuration& config) {
    // The epsilon is left unchecked when it was not given or when the combination does not read
    // it, as with convert-to --target smv. The value plan_epsilon returns is dropped; the call is
    // made only for the checking it does on the way.
    if (!config.command_line_texts("plan-epsilon").empty() && use_of("plan-epsilon").reads(chosen(config)))
        plan_epsilon(config);
}

void prepare_help(Configuration& config) {
    // The text repeats by hand what the rows of kOptionUses say, so a change to an option's
    // readers there has to be carried over here. The line breaks are part of the text.
    config.set_help_footer(
        "Not built: the actions code-generate, trace-to-plan and repl, the convert-to target uppaal, the\n"
        "algorithms smt-incr, rlftp and ctp, and the transformer constant-promoter. No action reads -p\n"
        "(--showproblem) or -M (--mission), nor -m, --rlftp-gamma and --subgoals-reward, which only the\n"
        "simulator of the C interface reads. Nothing reads --rlftp-max-plan-size and the --rlftp-...-as-input\n"
        "options: the simulator takes its plan size and state parts as arguments of ruvel_new_simulator.\n"
        "-o is read by solve -a smt with -O only. An option that the chosen action, target, algorithm or\n"
        "transformers do not read is refused.\n");
}

}  // namespace ruvel::cli
