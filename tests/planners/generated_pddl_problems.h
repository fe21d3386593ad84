// A seeded generator of small PDDL 2.1 problems for the generated agreement
// check: durative actions over a small map of typed objects with subtypes,
// domain constants, numeric functions read by durations and conditions,
// duration inequalities, conditional effects (also a toggle), negative and
// disjunctive conditions (also with `=` on a constant), `either`
// parameters, timed initial literals, numeric goals and goals with `or`.
// Names are declared in mixed case and written elsewhere in another case,
// as PDDL reads names in any case, and a few have a `-`, which plans name
// with a `_`. The planted plans name steps as the problem declares them, as
// the planners print them and as the problem written as ANML, whose names
// depend on case, reads them; the check reads them in other cases too.
//
// As in generated_problems.h, every problem is built around a planted plan:
// a truck drives from LocA to LocB to LocC, each drive starting
// "plan-epsilon" after the one before ends (and the timed literal that
// opens the roads), beside the steps the goals need. The planted plan says
// whether it is meant valid; beside a valid one come plans meant invalid,
// each for one cause.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "planners/generated_problems.h"

namespace ruvel::testing::generated {

class PddlProblemGenerator {
public:
    explicit PddlProblemGenerator(std::uint64_t seed) : random_(seed ^ 0x3C6EF372FE94F82BULL) {
        problem_.family = "PDDL";
        problem_.seed = seed;
        problem_.pddl_names_steps_alike = false;
    }

    GeneratedProblem make() {
        const Micros ab = random_.pick(std::vector<Micros>{kSecond, 2 * kSecond, 3 * kSecond / 2});
        const Micros bc = random_.pick(std::vector<Micros>{kSecond, 2 * kSecond, 3 * kSecond / 2});
        const int duration_form = random_.pick(std::vector<int>{0, 1, 2, 2});
        constants_ = random_.chance(40);
        plane_ = random_.chance(50);
        conditional_ = random_.chance(50);
        negative_ = random_.chance(40);
        toggle_ = random_.chance(40);
        tils_ = random_.chance(35);
        over_all_ = tils_ && random_.chance(50);
        numeric_goal_ = random_.chance(30);
        either_ = random_.chance(25);
        or_goal_ = random_.chance(20);
        unsolvable_ = random_.chance(15);
        const Micros til = tils_ ? random_.pick(std::vector<Micros>{kSecond, 2 * kSecond, 3 * kSecond}) : 0;
        const Micros window = over_all_ ? 6 * kSecond : random_.pick(std::vector<Micros>{4 * kSecond, 6 * kSecond});
        // Enough fuel for both drives, one or two to spare.
        const Micros fuel = ab + bc + random_.pick(std::vector<Micros>{kSecond, 2 * kSecond});

        // The drives' durations as the planted plan gives them.
        Micros d1 = ab, d2 = bc;
        std::string duration = "(= ?duration (Dist ?x ?y))";
        if (duration_form == 1) {
            feature("duration inequalities");
            duration = "(and (>= ?duration 1) (<= ?duration 2))";
            d1 = d2 = 3 * kSecond / 2;
        } else if (duration_form == 2) {
            feature("fixed durations");
            duration = "(= ?duration 2)";
            d1 = d2 = 2 * kSecond;
        } else {
            feature("durations from functions");
        }
        std::string domain = "(define (domain GMap)\n"
                             "  (:requirements :typing :durative-actions :fluents :negative-preconditions\n"
                             "                 :disjunctive-preconditions :conditional-effects)\n"
                             "  (:types Loc Vehicle - object Truck Plane - Vehicle)\n";
        if (constants_) {
            feature("domain constants");
            domain += "  (:constants LocA - Loc)\n";
        }
        domain += "  (:predicates (At_ ?v - Vehicle ?x - Loc) (Link ?x ?y - Loc) (Visited ?x - Loc)";
        if (toggle_) domain += " (Lamp)";
        if (tils_) domain += " (Open)";
        if (either_) domain += " (Painted ?v - Vehicle)";
        domain += ")\n  (:functions (Dist ?x ?y - Loc) (Fuel ?v - Vehicle))\n";

        // drive: its conditions at its start (and over all of it where the
        // roads close), its fuel used at its end.
        std::string conditions = "(at start (AT_ ?v ?x)) (at start (link ?x ?y)) (at start (>= (fuel ?v) (DIST ?x ?y)))";
        if (negative_) {
            feature("negative conditions");
            conditions += " (at start (not (visited ?y)))";
        }
        if (tils_) {
            feature("timed initial literals");
            conditions += over_all_ ? " (over all (Open))" : " (at start (open))";
        }
        std::string effects =
            "(at start (not (At_ ?v ?x))) (at end (At_ ?v ?y)) (at end (assign (Fuel ?v) (- (Fuel ?v) (Dist ?x ?y))))";
        if (conditional_) {
            feature("conditional effects");
            effects += " (when (at end (not (Visited ?y))) (at end (Visited ?y)))";
        } else {
            effects += " (at end (Visited ?y))";
        }
        domain += "  (:durative-action Drive\n    :parameters (?v - Vehicle ?x - Loc ?y - Loc)\n    :duration " + duration +
                  "\n    :condition (and " + conditions + ")\n    :effect (and " + effects + "))\n";
        // re-fuel: never needed by the planted plan; a disjunction, with
        // `=` on the domain's constant where it has one.
        feature("disjunctive conditions");
        const std::string somewhere =
            constants_ ? "(or (= ?x LOCA) (Visited ?x))" : "(or (Visited ?x) (Link ?x ?x))";
        domain += "  (:durative-action Re-Fuel\n    :parameters (?v - Vehicle ?x - Loc)\n    :duration (= ?duration 1)\n"
                  "    :condition (and (at start (At_ ?v ?x)) (at start " + somewhere +
                  ") (over all (At_ ?v ?x)) (at start (<= (Fuel ?v) 5)))\n"
                  "    :effect (at end (assign (Fuel ?v) (+ (Fuel ?v) 2))))\n";
        std::vector<Step> steps;
        Micros first = tils_ ? til + kSecond / 100 : 0;
        steps.push_back({first, "action_Drive(T1, LocA, LocB)", d1});
        steps.push_back({first + d1 + kSecond / 100, "action_Drive(T1, LocB, LocC)", d2});
        if (toggle_) {
            feature("conditional toggle");
            domain += "  (:durative-action Toggle\n    :parameters ()\n    :duration (= ?duration 0.5)\n"
                      "    :condition (and)\n    :effect (and (when (at end (Lamp)) (at end (not (Lamp))))\n"
                      "                 (when (at end (not (Lamp))) (at end (Lamp)))))\n";
            steps.push_back({0, "action_Toggle()", kSecond / 2});
        }
        if (either_) {
            feature("either parameters");
            domain += "  (:durative-action Paint\n    :parameters (?v - (either Truck Plane))\n"
                      "    :duration (= ?duration 1)\n    :condition (and)\n    :effect (at end (Painted ?v)))\n";
            steps.push_back({0, "action_Paint(T1)", kSecond});
        }
        domain += ")\n";

        std::string problem = "(define (problem GTrip)\n  (:domain gmap)\n  (:objects";
        if (!constants_) problem += " LocA";
        problem += " LocB LocC - Loc T1 - Truck";
        if (plane_) problem += " P1 - Plane";
        problem += ")\n  (:init";
        std::vector<std::string> vehicles = {"t1"};
        if (plane_) vehicles.push_back("p1");
        for (const auto& v : vehicles) problem += " (at_ " + v + " loca) (= (fuel " + v + ") " + decimal(fuel) + ")";
        problem += " (LINK LOCA LOCB) (LINK LOCB LOCC) (LINK LOCC LOCA)";
        if (random_.chance(50)) problem += " (Link LocB LocA)";
        const std::vector<std::string> locs = {"LocA", "LocB", "LocC"};
        for (const auto& x : locs)
            for (const auto& y : locs) {
                const Micros d = x == "LocA" && y == "LocB" ? ab : x == "LocB" && y == "LocC" ? bc : kSecond;
                problem += " (= (dist " + x + " " + y + ") " + decimal(d) + ")";
            }
        problem += " (visited loca)";
        if (tils_) problem += " (at " + decimal(til) + " (Open)) (at " + decimal(til + window) + " (not (Open)))";
        problem += ")\n  (:goal (and ";
        std::string goal = "(Visited LocC)";
        if (or_goal_) {
            feature("goals with or");
            goal = "(or (visited locc) (and (visited locb) (link locb locb)))";
        }
        goal += " (at_ t1 locc)";
        if (toggle_) goal += " (LAMP)";
        if (either_) goal += " (painted t1)";
        if (numeric_goal_) {
            feature("numeric goals");
            goal += " (>= (Fuel T1) 1)";
        }
        if (unsolvable_) {
            feature("no plan");
            // A road nothing builds.
            goal += " (link locc locc)";
        }
        problem += goal + "))\n)\n";
        problem_.pddl_domain = domain;
        problem_.pddl_problem = problem;
        planted(steps);
        // Happenings: two a step at most, the timed literals' instants, the
        // initial state and the end, and room to spare.
        problem_.horizon = static_cast<long>(2 * steps.size()) + (tils_ ? 2 : 0) + 4;
        return problem_;
    }

private:
    struct Step {
        Micros start;
        std::string call;
        Micros duration;
    };

    void feature(const std::string& name) { problem_.features.insert(name); }

    static std::string plan_text(const std::vector<Step>& steps) {
        std::string text;
        for (const auto& step : steps)
            text += decimal(step.start) + ": " + step.call + " [" + decimal(step.duration) + "]\n";
        return text;
    }

    // The planted plan, and beside a valid one: the second drive started
    // where the first ends, reading what it writes; the first drive half as
    // long as its action allows; the first drive twice, the truck no
    // longer at LocA for the second.
    void planted(const std::vector<Step>& steps) {
        const Meant meant = unsolvable_ ? Meant::Invalid : Meant::Valid;
        problem_.planted_plans.push_back({plan_text(steps), meant});
        if (meant != Meant::Valid) return;
        std::vector<Step> at_once = steps;
        at_once[1].start -= kSecond / 100;
        problem_.planted_plans.push_back({plan_text(at_once), Meant::Invalid});
        std::vector<Step> short_drive = steps;
        short_drive[0].duration /= 2;
        short_drive[1].start = short_drive[0].start + short_drive[0].duration + kSecond / 100;
        problem_.planted_plans.push_back({plan_text(short_drive), Meant::Invalid});
        std::vector<Step> twice = steps;
        twice.push_back(steps[1]);
        twice.back().start += steps[1].duration + kSecond / 100;
        twice.back().call = "action_Drive(T1, LocA, LocB)";
        problem_.planted_plans.push_back({plan_text(twice), Meant::Invalid});
    }

    Random random_;
    GeneratedProblem problem_;
    bool constants_ = false, plane_ = false, conditional_ = false, negative_ = false;
    bool toggle_ = false, tils_ = false, over_all_ = false, numeric_goal_ = false, either_ = false;
    bool or_goal_ = false, unsolvable_ = false;
};

inline GeneratedProblem generate_pddl_problem(std::uint64_t seed) { return PddlProblemGenerator(seed).make(); }

}  // namespace ruvel::testing::generated
