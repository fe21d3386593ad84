// Local check only, not committed.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// Compares two judges of a plan, TTValidator and replay_compiled, on the problem named by
// RUVEL_FUZZ_FILE, and is skipped when that is not set. Plans come from a companion file ending in
// .plans and from three planner variants, whose plans are also varied by moving one step at a
// time. The lambda check runs both judges and counts where they differ. Findings are printed with
// the plan and summed up at the end; they are not asserted.
TEST(LocalFuzz, ValidatorAgainstReplay) {
    const char* file = std::getenv("RUVEL_FUZZ_FILE");
    if (file == nullptr) GTEST_SKIP();
    std::vector<std::filesystem::path> files{file};
    int unsound = 0, strict = 0, planner_bad = 0, total = 0, valid_count = 0;
    for (const auto& path : files) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        // The companion file is optional: when it can't be opened the text stays empty, no plan is
        // listed, and only the planner variants are tried.
        std::ifstream pin(path.string() + ".plans");
        std::stringstream plans_text;
        plans_text << pin.rdbuf();
        std::vector<std::string> plans;
        std::string line, current;
        while (std::getline(plans_text, line)) {
            // A separator closes the plan before it, so A, ---, B gives two plans.
            if (line == "---") {
                plans.push_back(current);
                current.clear();
            } else {
                current += line + "\n";
            }
        }
        // The last plan needs no separator after it, and a trailing one adds no empty plan.
        if (!current.empty()) plans.push_back(current);
        auto check = [&](Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                         const std::shared_ptr<TimeTriggeredPlan>& plan, const std::string& label) {
            std::ostringstream pt;
            plan->print(pt);
            std::string reason;
            bool v = false;
            try {
                v = TTValidator(env, problem).check_validity(plan, &reason);
            } catch (const std::exception& e) {
                // A validator that throws has given no verdict, so the pair is left out of total.
                std::cout << "ERRV " << path.filename() << " " << label << ": " << e.what() << "\n" << pt.str() << std::flush;
                return;
            }
            auto replay = replay_compiled(env, problem, plan);
            // When replay objects for this reason to a plan the validator accepts, it is not
            // counted as unsound; the pair still adds to total and valid_count.
            bool pddl = replay.error.find("interfering happenings") != std::string::npos;
            ++total;
            if (v) ++valid_count;
            // Unsound means accepted by the validator but failing in replay; strict is the
            // reverse, a plan that replays well but was turned down.
            if (v && !replay.ok() && !pddl) {
                ++unsound;
                std::cout << "UNSOUND " << path.filename() << " " << label << ": " << replay.error << "\n" << pt.str() << std::flush;
            } else if (!v && replay.ok()) {
                ++strict;
                std::cout << "STRICT " << path.filename() << " " << label << ": " << reason << "\n" << pt.str() << std::flush;
            }
        };
        for (std::size_t i = 0; i < plans.size(); ++i) {
            // Each listed plan gets a new environment and a new parse, and an exception ends that
            // plan only.
            Environment env;
            env.configuration.set_value("rational-precision", true);
            std::shared_ptr<model::ProblemInstanceImpl> problem;
            try {
                problem = parse_anml(env, text.str());
                check(env, problem, read_plan(env, problem, plans[i]), "listed " + std::to_string(i));
            } catch (const std::exception& e) {
                std::cout << "ERR " << path.filename() << " plan " << i << ": " << e.what() << "\n";
            }
        }
        for (const auto& variant : planner_variants()) {
            std::string name = variant.name;
            if (name != "ftp" && name != "smt" && name != "ftp -d") continue;
            Environment env;
            env.configuration.set_value("rational-precision", true);
            env.configuration.set_value("smt-max-horizon", 6L);
            // Runs after the general settings, so a variant that sets one of the same options has
            // the last word.
            variant.configure(env.configuration);
            try {
                auto problem = parse_anml(env, text.str());
                auto plan = variant.solve(env, problem);
                if (!plan) continue;
                auto tt = as_time_triggered(plan);
                std::string reason;
                bool v = TTValidator(env, problem).check_validity(tt, &reason);
                auto replay = replay_compiled(env, problem, tt);
                std::ostringstream pt;
                tt->print(pt);
                // A planner's own plan has to pass both judges. Interfering happenings are not
                // excused here as they are in check.
                if (!v || !replay.ok()) {
                    ++planner_bad;
                    std::cout << "PLANNER " << name << " " << path.filename() << ": " << reason << " | "
                              << replay.error << "\n" << pt.str() << std::flush;
                }
                // Shifted copies of the plan.
                std::vector<std::pair<rational, std::shared_ptr<TimeTriggeredStep>>> steps;
                // Steps that share a start time become separate entries, so each can be moved
                // without the others.
                for (const auto& [t, at] : tt->steps())
                    for (const auto& s : at) steps.emplace_back(t, s);
                // The fractions are formed by division and stay exact. The hundredths test a
                // slight change of order, the larger shifts a move past other steps.
                const rational shifts[] = {rational(-1), rational(-1) / rational(2), rational(-1) / rational(100),
                                           rational(1) / rational(100), rational(1) / rational(2), rational(1),
                                           rational(-3) / rational(2), rational(3) / rational(2)};
                for (std::size_t i = 0; i < steps.size(); ++i) {
                    for (const rational& sh : shifts) {
                        // A plan can't start before time zero: a step at 1/2 is not moved by -1,
                        // but -1/2 puts it at 0 and is kept.
                        if (steps[i].first + sh < rational(0)) continue;
                        auto copy = std::make_shared<TimeTriggeredPlan>(env);
                        for (std::size_t j = 0; j < steps.size(); ++j) {
                            const auto& s = steps[j].second;
                            // Only step i is moved; the others keep their times. Three steps
                            // therefore give at most 3 * 8 = 24 copies.
                            rational start = steps[j].first + (i == j ? sh : rational(0));
                            copy->add_step(std::make_shared<TimeTriggeredStep>(start, s->action(), s->parameters(),
                                                                               s->duration(), nullptr, s->instance()));
                        }
                        check(env, problem, copy, name + " shifted");
                    }
                }
            } catch (const std::exception& e) {
                std::string w = e.what();
                // Such wording is taken as a planner declining the problem, as in "does not
                // support TILs", and is passed over in silence; other errors are printed.
                if (w.find("cannot") == std::string::npos && w.find("not support") == std::string::npos)
                    std::cout << "PERR " << name << " " << path.filename() << ": " << w << "\n";
            }
        }
    }
    // The valid and total figures cover listed and shifted plans. Unshifted planner results appear
    // in the planner figure alone, and only when one of the judges refused them.
    std::cout << "valid " << valid_count << " total " << total << " unsound " << unsound << " strict " << strict << " planner " << planner_bad
              << "\n";
}

}  // namespace
}  // namespace ruvel::testing
