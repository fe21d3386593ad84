// Options that the chosen action, target, algorithm or transformers never
// read are refused; those they read are accepted.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_runner.h"

namespace {

using cli_test::Outcome;
using cli_test::run_ruvel;

using cli_test::kMatchAndFuse;

// Shared tail of each expected refusal of -e in the table below. It carries no newline, because in
// one row a second refusal follows it and in the others the text ends there, so each row adds its
// own. As a plain char pointer it has to be wrapped in std::string before a literal can be joined
// to it. When a choice starts or stops reading -e, this text changes together with the choices
// listed in the two tests of accepted and unusable epsilons.
const char* const kEpsilonReaders =
    "it is read by solve -a ftp or smt, solve -a zavudod or iw with -T, validate, convert-to --target pddl and "
    "transform -t intermediate-effects-compiler";

// Runs each command line and compares the whole error text, so a row fixes the number, wording and
// order of the refusals as well as their presence. Every unread option gets its own line; the run
// does not stop at the first one.
TEST(OptionReaders, AnOptionTheChoiceDoesNotReadIsRefusedNamingItsReaders) {
    struct Case {
        std::string args;
        std::string err;
    };
    // The err texts leave out the first "ruvel: ", which the loop adds, while a second or third
    // refusal spells it out after the newline. The order of refusals is not that of the command
    // line: "-B hff -k -u" reports -u first. A solve without -a is named "solve -a ftp", and -T is
    // part of the named choice only where it is read, as in "solve -a zavudod -T". An unread
    // option is refused whatever its value: "-e abc" gets no complaint about abc, and a round
    // count of 0 still counts as given.
    const Case cases[] = {
        {"solve --output-plan p.txt",
         "option --output-plan is not read by solve -a ftp; it is read by trace-to-plan, which is not built\n"},
        {"solve --output-model m.smv",
         "option --output-model is not read by solve -a ftp; it is read by convert-to --target smv or ltl\n"},
        {"convert-to --target smv --output-domain d.pddl --output-problem p.pddl",
         "option --output-domain is not read by convert-to --target smv; it is read by convert-to --target pddl\n"
         "ruvel: option --output-problem is not read by convert-to --target smv; it is read by convert-to --target "
         "pddl\n"},
        {"convert-to --target pddl --output-model m.smv",
         "option --output-model is not read by convert-to --target pddl; it is read by convert-to --target smv or "
         "ltl\n"},
        {"convert-to --target ltl -e 0.5",
         "option --plan-epsilon (-e) is not read by convert-to --target ltl; " + std::string(kEpsilonReaders) + "\n"},
        {"solve -a zavudod -e abc",
         "option --plan-epsilon (-e) is not read by solve -a zavudod; " + std::string(kEpsilonReaders) + "\n"},
        {"solve -a iw -e 0.5 -R",
         "option --plan-epsilon (-e) is not read by solve -a iw; " + std::string(kEpsilonReaders) +
             "\nruvel: option --rational-precision (-R) is not read by solve -a iw; it is read by solve -a ftp or "
             "smt and solve -a zavudod or iw with -T\n"},
        {"solve -T", "option --time-triggered (-T) is not read by solve -a ftp; it is read by solve -a zavudod or iw\n"},
        {"solve -a smt -T -w 0.5",
         "option --time-triggered (-T) is not read by solve -a smt; it is read by solve -a zavudod or iw\n"
         "ruvel: option --weight (-w) is not read by solve -a smt; it is read by solve -a ftp, zavudod or iw\n"},
        {"solve -a zavudod -T -H 5 -O -o 2",
         "option --smt-max-horizon (-H) is not read by solve -a zavudod -T; it is read by solve -a smt\n"
         "ruvel: option --smt-optimal (-O) is not read by solve -a zavudod -T; it is read by solve -a smt\n"
         "ruvel: option --smt-optimization-rounds (-o) is not read by solve -a zavudod -T; it is read by solve -a "
         "smt with -O\n"},
        // -o counts rounds of the optimisation that -O asks for.
        {"solve -a smt -o 2",
         "option --smt-optimization-rounds (-o) is not read by solve -a smt; it is read by solve -a smt with -O\n"},
        {"solve -a smt -H 5 --smt-optimization-rounds=0",
         "option --smt-optimization-rounds (-o) is not read by solve -a smt; it is read by solve -a smt with -O\n"},
        {"solve -o 1", "option --smt-optimization-rounds (-o) is not read by solve -a ftp; it is read by solve -a smt "
                       "with -O\n"},
        {"solve -a zavudod -c",
         "option --iw-disable-tuple-computation-in-initial-states (-c) is not read by solve -a zavudod; it is read by "
         "solve -a iw\n"},
        {"solve -a smt -B hff -k -u",
         "option --disable-prune-actions (-u) is not read by solve -a smt; it is read by solve -a ftp and by "
         "transform -t action-grounder or full-grounder\n"
         "ruvel: option --ftp-heuristic (-B) is not read by solve -a smt; it is read by solve -a ftp\n"
         "ruvel: option --weak-equality (-k) is not read by solve -a smt; it is read by solve -a ftp\n"},
        {"solve -A hadd -S", "option --zavudod-heuristic (-A) is not read by solve -a ftp; it is read by solve -a "
                             "zavudod or iw\nruvel: option --zavudod-goals-serialization (-S) is not read by solve -a "
                             "ftp; it is read by solve -a zavudod or iw\n"},
        {"solve -m model.json --subgoals-reward 2 --rlftp-gamma 0.5",
         "option --rlftp-model (-m) is not read by solve -a ftp; only the simulator of the C interface reads it\n"
         "ruvel: option --rlftp-gamma is not read by solve -a ftp; only the simulator of the C interface reads it\n"
         "ruvel: option --subgoals-reward is not read by solve -a ftp; only the simulator of the C interface reads "
         "it\n"},
        {"-p -M solve",
         "option --showproblem (-p) is not read by solve -a ftp; no action reads it\n"
         "ruvel: option --mission (-M) is not read by solve -a ftp; no action reads it\n"},
        {"solve -t flattener --target pddl",
         "option --transformer (-t) is not read by solve -a ftp; it is read by transform\n"
         "ruvel: option --target is not read by solve -a ftp; it is read by convert-to\n"},
        {"transform -t flattener -u -e 1 -b other.anml",
         "option --bounding-problem (-b) is not read by transform -t flattener; it is read by transform -t bounder\n"
         "ruvel: option --disable-prune-actions (-u) is not read by transform -t flattener; it is read by solve -a "
         "ftp and by transform -t action-grounder or full-grounder\n"
         "ruvel: option --plan-epsilon (-e) is not read by transform -t flattener; " +
             std::string(kEpsilonReaders) + "\n"},
        {"validate --plan p.txt -R --output o.anml",
         "option --output is not read by validate; it is read by transform\n"
         "ruvel: option --rational-precision (-R) is not read by validate; it is read by solve -a ftp or smt and "
         "solve -a zavudod or iw with -T\n"},
        {"convert-to --target pddl --output-query q -x -f",
         "option --output-query is not read by convert-to --target pddl; it is read by convert-to --target uppaal, "
         "which is not built\n"
         "ruvel: option --problem-free (-f) is not read by convert-to --target pddl; it is read by code-generate, "
         "which is not built\n"
         "ruvel: option --disable-shell (-x) is not read by convert-to --target pddl; it is read by repl, which is "
         "not built\n"},
    };
    // The checks are EXPECT, not ASSERT, so a failing row does not hide the later ones, and the
    // streamed arguments tell which row failed.
    for (const Case& c : cases) {
        Outcome r = run_ruvel(c.args + " " + kMatchAndFuse);
        EXPECT_EQ(r.status, 2) << c.args;
        // Equality, not a search: an extra refusal, a missing one or a changed order fails the
        // row.
        EXPECT_EQ(r.err, "ruvel: " + c.err) << c.args;
        // The refusal comes before any result is printed, so standard output has to stay empty.
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// The simulator takes its plan size and the parts of its state vector as
// arguments: the options of those names are read by nothing, and say so
// (the help text too, below).
TEST(OptionReaders, TheSimulatorOptionsThatNothingReadsSaySo) {
    // Takes the place of the "it is read by ..." part, and differs from the "no action reads it"
    // of -p and -M in the table above. The closing newline is included, so nothing may follow it
    // in the expected text.
    const std::string nothing =
        "nothing reads it: the simulator of the C interface takes its plan size and the parts of its state as "
        "arguments of ruvel_new_simulator\n";
    // Eleven options, each tried with three choices, which makes 33 runs. Only the first carries a
    // value; the others are given as bare flags.
    for (const char* option :
         {"--rlftp-max-plan-size 5", "--rlftp-disable-use-fluents-as-input", "--rlftp-disable-use-actions-as-input",
          "--rlftp-use-is-applicable-as-input", "--rlftp-use-was-applied-as-input",
          "--rlftp-use-will-be-applicable-as-input", "--rlftp-disable-use-constants-as-input",
          "--rlftp-disable-use-goals-as-input", "--rlftp-disable-use-tn-as-input", "--rlftp-use-heuristic-as-input",
          "--rlftp-use-makespan-as-input"}) {
        // The refusal names the option without its value, so the text is cut at the first space:
        // "--rlftp-max-plan-size 5" is cut at position 21. For a flag without a space, find gives
        // npos and substr keeps the whole string.
        const std::string name = std::string(option).substr(0, std::string(option).find(' '));
        for (const char* choice : {"solve", "solve -a smt", "validate --plan p.txt"}) {
            Outcome r = run_ruvel(std::string(choice) + " " + option + " " + kMatchAndFuse);
            EXPECT_EQ(r.status, 2) << option;
            // Maps the command line to the name the refusal uses for it: a bare solve becomes
            // "solve -a ftp", its default, and validate loses its --plan argument. A choice added
            // to the loop above needs its own branch here, or it would be expected to be called
            // "validate".
            const std::string reader = std::string(choice) == "solve" ? "solve -a ftp"
                                       : std::string(choice) == "solve -a smt" ? "solve -a smt"
                                                                               : "validate";
            EXPECT_EQ(r.err, "ruvel: option " + name + " is not read by " + reader + "; " + nothing) << option;
        }
    }
}

// Each option with a choice that reads it gets past the check to the input,
// which does not exist.
TEST(OptionReaders, AnOptionTheChoiceReadsIsAccepted) {
    // The values must be usable ones, since any other complaint would replace the expected
    // message. Options may stand before the action, as in "-l 0 -D solve", and -B and -t may be
    // repeated. With several transformers one reader is enough: -u is refused for flattener alone
    // in the first test, but accepted here beside full-grounder.
    const char* const cases[] = {
        "-l 0 -D solve",
        "solve -a ftp -e 0.5 -R -w 0.5 -B hff -B hadd -d -r -k -s -j 2 -u",
        "solve -a smt -e 0.5 -R -H 3 -O -o 1",
        "solve -a zavudod -T -e 0.5 -R -A hadd -S -w 0.5",
        "solve -a iw -T -e 0.5 -R -A blind -S -w 0.5 -c",
        "transform -t intermediate-effects-compiler -e 0.5 --output out.anml",
        "transform -t action-grounder -u",
        "transform -t flattener -t full-grounder -u",
        "transform -t bounder -b bound.anml",
        "convert-to --target pddl -e 0.5 --output-domain d.pddl --output-problem p.pddl",
        "convert-to --target smv --output-model m.smv",
        "convert-to --target ltl --output-model m.smv",
        "validate --plan p.txt",
        "validate --plan p.txt -e 0.001",
    };
    // The missing input serves as a marker: its message shows that the run got past the option
    // check, and no row has to solve or convert anything.
    for (const char* args : cases) {
        Outcome r = run_ruvel(std::string(args) + " /nonexistent/missing.anml");
        EXPECT_EQ(r.status, 2) << args;
        // A refused option also gives status 2, so only this text tells the two outcomes apart.
        EXPECT_EQ(r.err, "ruvel: File '/nonexistent/missing.anml' does not exist!\n") << args;
    }
    // With -P two input paths are given and both are missing. The test does not fix which one is
    // reported, or how; it only requires that the message is not about an unread option.
    Outcome pddl = run_ruvel("-P solve -a iw -c /nonexistent/d.pddl /nonexistent/p.pddl");
    EXPECT_EQ(pddl.status, 2);
    EXPECT_EQ(pddl.err.find("is not read"), std::string::npos) << pddl.err;
}

// A plan epsilon is read by some choices only when they need it (a plan of
// the simple planners with -T, intermediate effects of a problem written as
// PDDL); a value they could not use is refused all the same, before any
// work.
TEST(OptionReaders, APlanEpsilonThatCannotBeUsedIsRefusedByEveryReader) {
    // These are the seven choices that kEpsilonReaders names. The simple planners appear with -T
    // because without it -e itself is refused as unread, which would hide the check of its value.
    for (const char* choice : {"solve -a zavudod -T", "solve -a iw -T", "solve -a ftp", "solve -a smt",
                               "convert-to --target pddl", "transform -t intermediate-effects-compiler",
                               "validate --plan p.txt"}) {
        // Three kinds of unusable value: text that is no number, zero, and a fraction with a zero
        // denominator.
        for (const char* epsilon : {"abc", "0", "1/0"}) {
            Outcome r = run_ruvel(std::string(choice) + " -e " + epsilon + " " + kMatchAndFuse);
            EXPECT_EQ(r.status, 2) << choice << " -e " << epsilon;
            EXPECT_EQ(r.out, "") << choice << " -e " << epsilon;
            // The wording may differ between readers, so only the presence of the given value is
            // required.
            EXPECT_NE(r.err.find(epsilon), std::string::npos) << r.err;
            // Keeps this refusal apart from that of an unread option, which has the same status 2.
            EXPECT_EQ(r.err.find("is not read"), std::string::npos) << r.err;
        }
    }
}

// What the help lists but is not built, or that no action reads, is marked
// so at its end, and is refused as not available; such a choice reports
// itself before any option.
TEST(OptionReaders, TheHelpMarksWhatIsNotBuiltOrNotRead) {
    // Compared character for character, line breaks included, so rewrapping the help text means
    // rewrapping this literal too.
    const std::string footer =
        "Not built: the actions code-generate, trace-to-plan and repl, the convert-to target uppaal, the\n"
        "algorithms smt-incr, rlftp and ctp, and the transformer constant-promoter. No action reads -p\n"
        "(--showproblem) or -M (--mission), nor -m, --rlftp-gamma and --subgoals-reward, which only the\n"
        "simulator of the C interface reads. Nothing reads --rlftp-max-plan-size and the --rlftp-...-as-input\n"
        "options: the simulator takes its plan size and state parts as arguments of ruvel_new_simulator.\n"
        "-o is read by solve -a smt with -O only. An option that the chosen action, target, algorithm or\n"
        "transformers do not read is refused.\n";
    // The help ends with the footer and an empty line.
    const auto ends_with_footer = [&](const std::string& text) {
        // The size test comes first because the subtraction is unsigned and would wrap round for a
        // short text. The tail is one longer than the footer, for the empty line: with a footer of
        // 10 characters, a text of 11 is the shortest accepted and is compared from position 0.
        return text.size() > footer.size() && text.substr(text.size() - footer.size() - 1) == footer + "\n";
    };
    // Asked for, the help goes to standard output with status 0; a run without arguments writes it
    // to standard error, hence the .err checked below.
    Outcome help = run_ruvel("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(ends_with_footer(help.out)) << help.out;
    EXPECT_TRUE(ends_with_footer(run_ruvel("").err));
    // The option descriptions are the option table's own texts, word for word.
    EXPECT_NE(help.out.find("with 0 being no-long and 5 being all log."), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("in a partial-order-termoral plan."), std::string::npos) << help.out;

    struct Case {
        std::string args;
        std::string err;
    };
    // Several rows add an option that would be refused if options were checked first: -H is read
    // by solve -a smt only, yet "solve -a smt-incr -H 3" must report just the algorithm. A
    // convert-to without a target likewise reports the missing target, not --output-model.
    const Case cases[] = {
        {"code-generate -f", "action 'code-generate' is not supported\n"},
        {"trace-to-plan --trace t", "action 'trace-to-plan' is not supported\n"},
        {"repl -x", "action 'repl' is not supported\n"},
        {"convert-to --target uppaal --output-query q", "convert-to: target 'uppaal' is not available\n"},
        {"convert-to --output-model m.smv", "convert-to: no target given (--target pddl or smv)\n"},
        {"solve -a smt-incr -H 3", "solve: algorithm 'smt-incr' is not available yet\n"},
        {"solve -a rlftp -m model.json", "solve: algorithm 'rlftp' is not available yet\n"},
        {"solve -a ctp -k -s", "solve: algorithm 'ctp' is not available yet\n"},
        {"transform -t constant-promoter", "transform: transformer 'constant-promoter' is not available yet\n"},
    };
    for (const Case& c : cases) {
        Outcome r = run_ruvel(c.args + " " + kMatchAndFuse);
        EXPECT_EQ(r.status, 2) << c.args;
        // The exact comparison proves the order of the checks: a refusal of the option, before or
        // after this line, would fail it.
        EXPECT_EQ(r.err, "ruvel: " + c.err) << c.args;
    }
}

}  // namespace
