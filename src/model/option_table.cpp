// The options of an environment, declared in a fixed order. Most of them are
// for the command-line front end; the library reads the rest by name where it
// uses them.
#include "model/environment.h"

namespace ruvel {

// Each call gives the long name, the help text, the option's group, the default, for the string
// kinds the accepted values, and last the short letter; boolean options carry no default. Letters
// differ by case, as 'd' for ftp-deordering and 'D' for debug, and no letter is used twice. A name
// misspelt where it is read compiles all the same, so rename with care.
void Environment::declare_options() {
    Configuration& c = configuration;
    // Passed where other string options list their values, by options whose values cannot be
    // listed in advance, such as file names and the plan-epsilon number.
    const std::unordered_set<std::string> any;

    c.add_integer_option(
        "logging-level",
        "The logging level in the range 0..5 with 0 being no-long and 5 being all log.", "generic",
        0, 'l');
    c.add_boolean_option("debug", "Enables debug mode, letting exceptions to propagate to top-level.",
                         "generic", 'D');
    c.add_boolean_option("pddl", "Expect a PDDL specification instead of an ANML one.", "generic",
                         'P');
    // As a vector option it can hold several names. The first braces are the default, no
    // transformer at all; the second list the accepted names, where a new transformer must be
    // added.
    c.add_vector_string_option(
        "transformer", "The transformer to apply to the input problem.", "generic", {},
        {"flattener", "action-grounder", "full-grounder", "bounder", "empty-conditions-compiler",
         "partial-order-compiler", "temporal-uncertainty-compiler",
         "intermediate-effects-compiler", "usertype-fluents-compiler", "contains-compiler",
         "set-compiler", "constant-promoter", "free-var-params-compiler", "forall-compiler"},
        't');
    c.add_boolean_option("showproblem", "Print the planning problem after transforming it.",
                         "generic", 'p');
    c.add_string_option("bounding-problem", "File name of the bounding problem used by the bounder.",
                        "generic", "", any, 'b');
    c.add_boolean_option("disable-prune-actions", "Disable actions pruning in the grounding.",
                         "generic", 'u');

    c.add_string_option("output", "Output file name of the transformed problem.", "transform", "",
                        any, 0);

    // The target decides which output options below matter: pddl has a domain and a problem file,
    // uppaal a model and a query file, ltl and smv a model file alone. The empty default is not in
    // the list, so it cannot be mistaken for a chosen target.
    c.add_string_option("target", "The target format to which to convert the problem.",
                        "convert-to", "", {"pddl", "ltl", "uppaal", "smv"}, 0);
    c.add_string_option("output-domain", "Output file name of the PDDL domain.", "convert-to", "",
                        any, 0);
    c.add_string_option("output-problem", "Output file name of the PDDL problem.", "convert-to", "",
                        any, 0);
    c.add_string_option("output-model", "Output file name of the UPPAAL, LTL or SMV model.",
                        "convert-to", "", any, 0);
    c.add_string_option("output-query", "Output file name of the UPPAAL query.", "convert-to", "",
                        any, 0);

    c.add_string_option("input-format", "The format of the input trace.", "trace-to-plan", "",
                        {"uppaal", "smv"}, 0);
    c.add_string_option("trace", "The trace to be converted.", "trace-to-plan", "", any, 0);
    c.add_string_option("output-plan", "Output file name of the converted plan.", "trace-to-plan",
                        "", any, 0);

    c.add_string_option("plan", "Name of the file containing the plan to validate.", "validate", "",
                        any, 0);

    c.add_boolean_option("problem-free", "Generate a problem free planner.", "code-generate", 'f');
    // Unlike the other output names, this one and the simulator's have defaults. Both are relative
    // to the working directory, and they differ so that neither file overwrites the other.
    c.add_string_option("output-planner", "Output file name of the generated planner.",
                        "code-generate", "./gplanner.cpp", any, 0);
    c.add_string_option("output-simulator", "Output file name of the generated simulator.",
                        "code-generate", "./gsimulator.cpp", any, 0);

    // Unlike target, this option defaults to a listed value, ftp. Several later options carry the
    // algorithm they serve as a prefix: smt-, zavudod-, ftp-, rlftp- and iw-.
    c.add_string_option("algorithm", "Name of the algorithm to be used.", "solve", "ftp",
                        {"smt", "smt-incr", "zavudod", "ftp", "rlftp", "iw", "ctp"}, 'a');
    // Held as text, so the decimal can be read exactly: 0.01 is 1/100, which a binary double can
    // only approximate.
    c.add_string_option(
        "plan-epsilon",
        "The time quantum used to separate two actions in a partial-order-termoral plan.", "solve",
        "0.01", any, 'e');
    c.add_boolean_option("rational-precision", "Forces the plan timing to have a rational precision.",
                         "solve", 'R');
    c.add_boolean_option("time-triggered", "Forces the produced plan to be a time-triggered plan.",
                         "solve", 'T');
    c.add_boolean_option("mission", "Forces the produced plan to be a mission plan.", "solve", 'M');
    c.add_integer_option("smt-max-horizon", "maximal number of steps in SMT-based planning.", "solve",
                         100, 'H');
    c.add_boolean_option("smt-optimal", "Finds an optimal plan", "solve", 'O');
    c.add_integer_option("smt-optimization-rounds",
                         "Number of optimization steps in SMT-based planning.", "solve", 0, 'o');
    c.add_float_option("weight", "Weight parameter for weighted A*, between 0 and 1.", "solve", 0.5,
                       'w');
    // Holds one heuristic, where ftp-heuristic below holds a list. Its five names are all accepted
    // there too, but the defaults differ: hmax here, hadd there.
    c.add_string_option("zavudod-heuristic", "Name of the heuristic to be used in zavudod.", "solve",
                        "hmax", {"hadd", "hlandmarks", "hmax", "hff", "blind"}, 'A');
    c.add_boolean_option("zavudod-goals-serialization", "Enables goals serialization in zavudod.",
                         "solve", 'S');
    c.add_vector_string_option(
        "ftp-heuristic", "Name of the heuristic to be used in ftp.", "solve", {"hadd"},
        {"hadd", "hlandmarks", "hmax", "hff", "hsize", "blind", "rlvalue", "rldistance"}, 'B');
    c.add_boolean_option("ftp-deordering", "Enables deordering in ftp planner.", "solve", 'd');
    c.add_boolean_option("ftp-deordering-plan", "Enables plan deordering in ftp planner.", "solve",
                         'r');
    c.add_boolean_option("weak-equality", "Enables weak equality in ftp and ctp planner.", "solve",
                         'k');
    c.add_boolean_option("simultaneity",
                         "Prunes simultaneous-requiring paths in ftp and ctp planner.", "solve", 's');
    // The default is -1, so an explicit 0 can be told from an option left alone, and the value
    // must be read as signed.
    c.add_integer_option("ftp-diamond", "Compresses the search of the ftp planner.", "solve", -1,
                         'j');
    c.add_string_option("rlftp-model", "Name of the file containing the NN to use as heuristic.",
                        "solve", "", any, 'm');
    // From here down to subgoals-reward the options have 0 in place of a short letter and are
    // known by long name alone.
    c.add_float_option("rlftp-gamma", "The gamma value used in RL.", "solve", 0.99, 0);
    c.add_integer_option("rlftp-max-plan-size", "The max plan size value.", "solve", 1200, 0);
    // These switches choose what enters the state vector. Fluents, actions, constants, goals and
    // tn are taken out by a disable switch; applicability, applied actions, heuristic and makespan
    // are put in by a use switch. A network fits the input it was built for, so model file and
    // switches must agree.
    c.add_boolean_option("rlftp-disable-use-fluents-as-input",
                         "Disables the use of fluents as input in the state vector.", "solve", 0);
    c.add_boolean_option("rlftp-disable-use-actions-as-input",
                         "Disables the use of actions as input in the state vector.", "solve", 0);
    c.add_boolean_option("rlftp-use-is-applicable-as-input",
                         "Enables the use of is applicable actions as input in the state vector.",
                         "solve", 0);
    c.add_boolean_option("rlftp-use-was-applied-as-input",
                         "Enables the use of applied actions as input in the state vector.", "solve",
                         0);
    c.add_boolean_option(
        "rlftp-use-will-be-applicable-as-input",
        "Enables the use of possible applicable actions as input in the state vector.", "solve", 0);
    c.add_boolean_option("rlftp-disable-use-constants-as-input",
                         "Disables the use of constants as input in the state vector.", "solve", 0);
    c.add_boolean_option("rlftp-disable-use-goals-as-input",
                         "Disables the use of goals as input in the state vector.", "solve", 0);
    c.add_boolean_option("rlftp-disable-use-tn-as-input",
                         "Disables the use of tn as input in the state vector.", "solve", 0);
    c.add_boolean_option("rlftp-use-heuristic-as-input",
                         "Enables the use of heuristic as input in the state vector.", "solve", 0);
    c.add_boolean_option("rlftp-use-makespan-as-input",
                         "Enables the use of makespan as input in the state vector.", "solve", 0);
    // The compiler joins the pieces of the help text, so each needs its own trailing space. The
    // default, 1, rewards a subgoal once per path.
    c.add_integer_option("subgoals-reward",
                         "Level of subgoals reward: 0 no reward, 1 once per path, 2 when it is "
                         "achieved, 3 continuous reward.",
                         "solve", 1, 0);

    c.add_boolean_option(
        "disable-shell",
        "Disables the interactive shell, allowing only the execution of the input files.", "repl",
        'x');

    // The group argument, not the position, places this option under solve, although it comes
    // after the one for repl.
    c.add_boolean_option("iw-disable-tuple-computation-in-initial-states",
                         "Disables the tuple computation in the initial states.", "solve", 'c');
}

}  // namespace ruvel
