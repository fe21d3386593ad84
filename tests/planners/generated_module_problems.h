// A seeded generator of small ANML problems joined from one to three
// modules, each a small task of its own around one kind of statement:
// integer and Boolean parameters and fluents with integer arguments,
// durations read from parameters, fluents and constants with arguments
// (fixed or as bounds, also after a start effect changes what they read);
// nested forall conditions and effects (two variables, over an interval,
// effect values reading the variables); object-valued fluents and a fluent
// argument that reads a fluent; set fluents (`in`, `subset`, `union`, `\`,
// literals, equality) and constant sets; several effects on one numeric
// fluent in one step, `:+=`, `:-=`, float arithmetic, two actions writing
// one counter; instantaneous actions (an end reading a start's write);
// end-relative timings and intervals between inner points; open and
// half-open windows; effect values reading fluents, `xor`, start values
// reading fluents; member actions with parameters (copies on two objects);
// constants with a `(*)` default; timed effects on numeric, object and set
// fluents and through a constant object or a fluent argument; subtypes and
// multiple inheritance in quantifiers; goals with `or` and `implies`,
// untimed and `[all]` problem conditions, timed goals, problem `[end]`
// effects, goals no plan meets and a maximize metric.
//
// Each module gives a part of the planted plan, the steps that do its task
// (some of them side by side), and may need, for its first step, the token
// the module before gives. The parts run one after the other, each after
// the timed effects of its module, so that the planted plan is valid by
// construction, or meant invalid where the problem has a statement no plan
// meets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "planners/generated_problems.h"

namespace ruvel::testing::generated {

class ModuleProblemGenerator {
public:
    explicit ModuleProblemGenerator(std::uint64_t seed) : random_(seed ^ 0x6A09E667F3BCC909ULL) {
        problem_.family = "module";
        problem_.seed = seed;
        problem_.pddl_names_steps_alike = false;
    }

    GeneratedProblem make() {
        using Module = Segment (ModuleProblemGenerator::*)(int);
        std::vector<Module> modules = {&ModuleProblemGenerator::int_parameters, &ModuleProblemGenerator::foralls,
                                       &ModuleProblemGenerator::object_fluents,  &ModuleProblemGenerator::sets,
                                       &ModuleProblemGenerator::numbers,         &ModuleProblemGenerator::fluent_durations,
                                       &ModuleProblemGenerator::instants,        &ModuleProblemGenerator::end_timings,
                                       &ModuleProblemGenerator::open_windows,    &ModuleProblemGenerator::effect_reads,
                                       &ModuleProblemGenerator::members,         &ModuleProblemGenerator::constant_tables,
                                       &ModuleProblemGenerator::aliases,         &ModuleProblemGenerator::uncertain_bounds};
        const int count = random_.pick(std::vector<int>{1, 2, 2, 3});
        std::vector<Module> chosen;
        while (static_cast<int>(chosen.size()) < count) {
            const Module m = random_.pick(modules);
            if (std::find(chosen.begin(), chosen.end(), m) == chosen.end()) chosen.push_back(m);
        }
        Micros at = 0;
        std::string token;
        std::vector<std::pair<Micros, std::string>> tokens;
        for (int i = 0; i < count; ++i) {
            link_ = token.empty() || !random_.chance(45) ? "" : "[start] " + token + ";";
            const Segment segment = (this->*chosen[static_cast<std::size_t>(i)])(i);
            const Micros start = std::max(at, segment.earliest);
            Micros end = start;
            for (const auto& step : segment.steps) {
                steps_.push_back({start + step.at, step.call, step.duration});
                end = std::max(end, start + step.at + step.duration);
            }
            if (!segment.token.empty()) {
                token = segment.token;
                tokens.push_back({start + segment.token_at, token});
            }
            at = end + kSecond / 100;
        }
        problem_level(tokens);
        return finish();
    }

private:
    struct Step {
        // From the start of the module's part of the plan, or from 0.
        Micros at;
        std::string call;
        Micros duration;
    };
    struct Segment {
        std::vector<Step> steps;
        // The part starts no earlier than this, after its timed effects.
        Micros earliest = 0;
        // The token it gives, and when, from the part's start.
        std::string token;
        Micros token_at = 0;
    };

    void feature(const std::string& name) { problem_.features.insert(name); }
    void declare(const std::string& line) { declarations_.push_back(line); }
    void value(const std::string& line) { values_.push_back(line); }
    void timed(Micros at, const std::string& statement) {
        timed_.push_back("[" + decimal(at) + "] " + statement + ";");
        timed_instants_.push_back(at);
    }
    void action(const std::string& name, const std::string& parameters, const std::vector<std::string>& lines) {
        std::string text = "action " + name + "(" + parameters + ") {\n";
        for (const auto& line : lines)
            if (!line.empty()) text += "  " + line + "\n";
        actions_.push_back(text + "};");
    }
    void goal(const std::string& g, bool quantified = false) { goals_.push_back({g, quantified}); }
    std::string token(int i) {
        const std::string t = "tok" + std::to_string(i);
        declare("fluent boolean " + t + " := false;");
        return t;
    }

    // The user type L of every module that needs objects: l1, l2, and
    // objects of a subtype and of a type below L and another.
    std::vector<std::string> objects() {
        if (objects_.empty()) {
            types_.push_back("type L;");
            objects_ = {"l1", "l2"};
            if (random_.chance(40)) {
                feature("subtypes in quantifiers");
                types_.push_back("type M < L;");
                instances_.push_back("instance M lm1;");
                objects_.push_back("lm1");
            }
            if (random_.chance(15)) {
                feature("multiple inheritance");
                types_.push_back("type K;");
                types_.push_back("type N < L < K;");
                instances_.push_back("instance K lk1;");
                instances_.push_back("instance N ln1;");
                objects_.push_back("ln1");
            }
            instances_.insert(instances_.begin(), "instance L l1, l2;");
        }
        return objects_;
    }

    // A fixed duration: 1, 2 or 0.5, written as an integer or a float.
    Micros fixed_duration(std::vector<std::string>& lines) {
        const Micros d = random_.pick(std::vector<Micros>{kSecond, 2 * kSecond, kSecond / 2});
        lines.insert(lines.begin(), "duration := " + (d == kSecond / 2 || random_.chance(50) ? decimal(d) + (d % kSecond ? "" : ".0") : decimal(d)) + ";");
        return d;
    }

    // setk(k) marks done(k) after k + 1, k / 2 + 1 or a bounded run, once
    // done(0) is marked where it asks for it, and adds k to n; put(v)
    // gives bb the value v.
    Segment int_parameters(int i) {
        feature("integer parameters and fluents with integer arguments");
        const std::string s = std::to_string(i);
        const int high = random_.pick(std::vector<int>{1, 2});
        const std::string range = "integer[0, " + std::to_string(high) + "]";
        declare("fluent boolean done" + s + "(" + range + " a0) := false;");
        declare("fluent integer[0, 6] n" + s + " := 0;");
        const std::string t = token(i);
        const int form = random_.below(4);
        std::vector<std::string> lines;
        if (form == 0) {
            feature("durations read from parameters");
            lines.push_back("duration := k + 1;");
        } else if (form == 1) {
            feature("durations read from parameters");
            lines.push_back("duration := k / 2 + 1;");
        } else if (form == 2) {
            feature("duration bounds read from parameters");
            lines.push_back("duration >= 1;");
            lines.push_back("duration <= k + 1;");
        } else {
            lines.push_back("duration := 1.0;");
        }
        const auto duration = [form](int k) {
            return form == 0 ? (k + 1) * kSecond : form == 1 ? (k / 2 + 1) * kSecond : kSecond;
        };
        lines.push_back("[start] not done" + s + "(k);");
        const bool first_zero = random_.chance(50);
        if (first_zero) lines.push_back("[start] k == 0 or done" + s + "(0);");
        lines.push_back(link_);
        lines.push_back("[end] done" + s + "(k) := true;");
        if (random_.chance(50)) {
            feature("increase by a parameter");
            lines.push_back("[end] n" + s + " :+= k;");
        } else {
            lines.push_back("[end] n" + s + " := n" + s + " + k;");
        }
        lines.push_back("[end] " + t + " := true;");
        action("setk" + s, range + " k", lines);
        Segment segment;
        Micros at = 0;
        if (first_zero) {
            segment.steps.push_back({0, "setk" + s + "(0)", duration(0)});
            at = duration(0) + kSecond / 100;
        }
        segment.steps.push_back({at, "setk" + s + "(" + std::to_string(high) + ")", duration(high)});
        segment.token = t;
        segment.token_at = segment.steps.front().at + segment.steps.front().duration;
        goal("done" + s + "(" + std::to_string(high) + ")");
        if (random_.chance(60)) goal("n" + s + " >= " + std::to_string(high));
        if (random_.chance(30)) {
            feature("Boolean parameters");
            declare("fluent boolean bb" + s + " := false;");
            action("put" + s, "boolean v", {"duration := 0.5;", "[start] bb" + s + " != v;", "[end] bb" + s + " := v;"});
            segment.steps.push_back({0, "put" + s + "(true)", kSecond / 2});
            goal("bb" + s);
        }
        return segment;
    }

    // sweep() sets r(x, y) to x == y for every pair, under a nested forall
    // condition; link(x) makes r(x, y) true for every y.
    Segment foralls(int i) {
        objects();
        feature("nested forall conditions and effects");
        const std::string s = std::to_string(i);
        declare("fluent boolean r" + s + "(L a0, L a1) := false;");
        declare("fluent boolean h" + s + "(L a0) := false;");
        const std::string t = token(i);
        std::vector<std::string> link = {"[start] forall(L y) { not r" + s + "(x, y); };",
                                         "[end] forall(L y) { r" + s + "(x, y) := true; };"};
        if (random_.chance(40)) link.push_back("[start] h" + s + "(x) := true;");
        fixed_duration(link);
        action("link" + s, "L x", link);
        std::vector<std::string> sweep;
        if (random_.chance(50)) {
            sweep.push_back("[start] forall(L x) { forall(L y) { r" + s + "(x, y) implies h" + s + "(x); }; };");
        } else {
            feature("forall with two variables over an interval");
            sweep.push_back("[all] forall(L x, L y) { not r" + s + "(x, y) or r" + s + "(y, x) or x != y; };");
        }
        sweep.push_back(link_);
        feature("forall effect values reading the variables");
        sweep.push_back("[end] forall(L x) { forall(L y) { r" + s + "(x, y) := x == y; }; };");
        sweep.push_back("[end] " + t + " := true;");
        const Micros d = fixed_duration(sweep);
        action("sweep" + s, "", sweep);
        goal(t);
        if (random_.chance(50)) goal("forall(L x) { r" + s + "(x, x); }", true);
        return {{{0, "sweep" + s + "()", d}}, 0, t, d};
    }

    // move(a, b) takes pos from a to b; mark() marks seen(pos), read and
    // written through pos. A timed effect may move pos to l2.
    Segment object_fluents(int i) {
        const auto objs = objects();
        feature("object-valued fluents and fluent arguments that read fluents");
        const std::string s = std::to_string(i);
        declare("fluent L pos" + s + ";");
        value("[start] pos" + s + " := l1;");
        declare("fluent boolean seen" + s + "(L a0) := false;");
        const std::string t = token(i);
        std::vector<std::string> move = {"[start] pos" + s + " == a;", "[start] a != b;", "[end] pos" + s + " := b;"};
        const Micros d = fixed_duration(move);
        action("move" + s, "L a, L b", move);
        std::vector<std::string> mark = {"duration := 0.5;", "[start] not seen" + s + "(pos" + s + ");", link_,
                                         "[end] seen" + s + "(pos" + s + ") := true;", "[end] " + t + " := true;"};
        if (random_.chance(40)) mark.push_back(random_.chance(30) ? "(start, end] pos" + s + " != l1;" : "(start, end] pos" + s + " == pos" + s + ";");
        action("mark" + s, "", mark);
        goal("seen" + s + "(l2)");
        Segment segment;
        std::string at = "l1";
        if (random_.chance(30)) {
            feature("timed effects on object fluents");
            const Micros when = random_.pick(std::vector<Micros>{3 * kSecond, 5 * kSecond});
            timed(when, "pos" + s + " := l2");
            segment.earliest = when + kSecond / 100;
            at = "l2";
        }
        Micros now = 0;
        if (at == "l1") {
            segment.steps.push_back({0, "move" + s + "(l1, l2)", d});
            now = d + kSecond / 100;
        }
        segment.steps.push_back({now, "mark" + s + "()", kSecond / 2});
        segment.token = t;
        segment.token_at = now + kSecond / 2;
        now += kSecond / 2 + kSecond / 100;
        if (random_.chance(50)) {
            const std::string where = random_.pick(objs);
            goal("pos" + s + " == " + where);
            if (where != "l2") segment.steps.push_back({now, "move" + s + "(l2, " + where + ")", d});
        }
        return segment;
    }

    // take(x) adds x to held, drop(x) takes it out; the goal asks for both
    // of l1 and l2, for l2 alone, or for l1 without l2. A timed effect may
    // set held to {l2}.
    Segment sets(int i) {
        objects();
        feature("set fluents");
        const std::string s = std::to_string(i);
        const std::string held = "held" + s;
        declare("fluent set(L) " + held + " := {};");
        const std::string t = token(i);
        std::vector<std::string> take = {"[start] not (x in " + held + ");", link_,
                                         "[end] " + held + " := " + held + " union {x};", "[end] " + t + " := true;"};
        const Micros d = fixed_duration(take);
        action("take" + s, "L x", take);
        std::vector<std::string> drop = {"[start] x in " + held + ";", "[end] " + held + " := " + held + " \\ {x};"};
        const Micros drop_duration = fixed_duration(drop);
        action("drop" + s, "L x", drop);
        const int form = random_.below(3);
        if (form == 0) goal("{l1, l2} subset " + held);
        if (form == 1) goal(held + " == {l2}");
        if (form == 2) goal("l1 in " + held + " and not (l2 in " + held + ")");
        Segment segment;
        bool l2_held = false;
        if (random_.chance(30)) {
            feature("timed effects on set fluents");
            const Micros when = random_.pick(std::vector<Micros>{2 * kSecond, 4 * kSecond});
            timed(when, held + " := {l2}");
            segment.earliest = when + kSecond / 100;
            l2_held = true;
        }
        Micros now = 0;
        const auto step = [&](const std::string& call, Micros length) {
            segment.steps.push_back({now, call, length});
            now += length + kSecond / 100;
        };
        if (form == 2 && l2_held) step("drop" + s + "(l2)", drop_duration);
        if (form != 1) step("take" + s + "(l1)", d);
        if (form != 2 && !l2_held) step("take" + s + "(l2)", d);
        if (!segment.steps.empty() && segment.steps.back().call.rfind("take", 0) == 0) {
            segment.token = t;
            segment.token_at = now - kSecond / 100;
        }
        return segment;
    }

    // pump() takes 1 from c at its start and gives 2 at its end, and may
    // raise x by half at start + 1; drain() takes 1 from c. A timed effect
    // may set c.
    Segment numbers(int i) {
        feature("several effects on one numeric fluent in one step");
        const std::string s = std::to_string(i);
        const std::string c = "c" + s, x = "x" + s;
        declare("fluent integer[0, 5] " + c + " := 1;");
        const std::string t = token(i);
        std::vector<std::string> pump = {"duration := 2;", "[start] " + c + " >= 1;", link_};
        if (random_.chance(50)) {
            feature("decrease effects");
            pump.push_back("[start] " + c + " :-= 1;");
        } else {
            pump.push_back("[start] " + c + " := " + c + " - 1;");
        }
        pump.push_back(random_.chance(50) ? "[end] " + c + " :+= 2;" : "[end] " + c + " := " + c + " + 2;");
        const bool floats = random_.chance(50);
        if (floats) {
            feature("float arithmetic effects");
            declare("fluent float[0.0, 10.0] " + x + " := 1.0;");
            pump.push_back("[start + 1] " + x + " := " + x + " * 3.0 / 2.0;");
        }
        pump.push_back("[end] " + t + " := true;");
        action("pump" + s, "", pump);
        const int wanted = random_.pick(std::vector<int>{2, 3});
        goal(c + " >= " + std::to_string(wanted));
        if (floats) goal(x + " >= 1.5");
        if (random_.chance(40)) {
            feature("two actions writing one counter");
            action("drain" + s, "", {"duration := 0.5;", "[start] " + c + " > 0;", "[end] " + c + " := " + c + " - 1;"});
        }
        Segment segment;
        int pumps = wanted - 1;
        if (random_.chance(30)) {
            feature("timed effects on numeric fluents");
            const Micros when = random_.pick(std::vector<Micros>{kSecond, 3 * kSecond, 5 * kSecond / 2});
            const int set = random_.pick(std::vector<int>{2, 4});
            timed(when, c + " := " + std::to_string(set));
            segment.earliest = when + kSecond / 100;
            pumps = 1;
        }
        for (int k = 0; k < pumps; ++k) segment.steps.push_back({k * (2 * kSecond + kSecond / 100), "pump" + s + "()", 2 * kSecond});
        segment.token = t;
        segment.token_at = pumps * (2 * kSecond + kSecond / 100) - kSecond / 100;
        return segment;
    }

    // slow() runs for d, read at its start, once speed() has brought d down
    // to its bound; its start may set d again.
    Segment fluent_durations(int i) {
        feature("durations read from fluents");
        const std::string s = std::to_string(i);
        const std::string d = "d" + s, g = "g" + s;
        const int first = random_.pick(std::vector<int>{2, 3});
        declare("fluent integer[1, 3] " + d + " := " + std::to_string(first) + ";");
        declare("fluent boolean " + g + " := false;");
        const std::string t = token(i);
        const int bound = random_.pick(std::vector<int>{1, 2});
        std::vector<std::string> slow;
        if (random_.chance(60)) {
            slow.push_back("duration := " + d + ";");
        } else {
            feature("duration bounds read from fluents");
            slow.push_back("duration >= " + d + ";");
            slow.push_back("duration <= " + d + " + 1;");
        }
        slow.insert(slow.end(), {"[start] " + d + " <= " + std::to_string(bound) + ";", link_, "[end] " + g + " := true;",
                                 "[end] " + t + " := true;"});
        if (random_.chance(40)) {
            feature("start effects on what durations read");
            slow.push_back("[start] " + d + " := 3;");
        }
        action("slow" + s, "", slow);
        std::vector<std::string> speed = {"[end] " + d + " := " + d + " - 1;", "[start] " + d + " > 1;"};
        const Micros speed_duration = fixed_duration(speed);
        action("speed" + s, "", speed);
        goal(g);
        Segment segment;
        Micros now = 0;
        for (int k = first; k > bound; --k) {
            segment.steps.push_back({now, "speed" + s + "()", speed_duration});
            now += speed_duration + kSecond / 100;
        }
        segment.steps.push_back({now, "slow" + s + "()", bound * kSecond});
        segment.token = t;
        segment.token_at = now + bound * kSecond;
        return segment;
    }

    // zap() of duration 0 sets q at its start and w at its end, from q as
    // its start found it; confirm() needs q.
    Segment instants(int i) {
        feature("instantaneous actions");
        const std::string s = std::to_string(i);
        const std::string p = "p" + s, q = "q" + s, w = "w" + s;
        declare("fluent boolean " + p + " := true;");
        declare("fluent boolean " + q + " := false;");
        declare("fluent boolean " + w + " := false;");
        const std::string t = token(i);
        std::string end = "[end] " + w + " := true;";
        if (random_.chance(50)) {
            feature("an end reading its start's write at one instant");
            end = "[end] " + w + " := " + q + ";";
        }
        action("zap" + s, "", {"duration := 0;", "[start] " + p + ";", link_, "[start] " + q + " := true;", end});
        action("confirm" + s, "", {"duration := 0.5;", "[start] " + q + ";", "[end] " + w + " := true;", "[end] " + t + " := true;"});
        goal(w);
        goal(q);
        return {{{0, "zap" + s + "()", 0}, {kSecond / 100, "confirm" + s + "()", kSecond / 2}}, 0, t,
                kSecond / 100 + kSecond / 2};
    }

    // late() writes e half a second before its end and reads it a quarter
    // before; it may need s between its inner points, which prep() gives.
    Segment end_timings(int i) {
        feature("end-relative timings");
        const std::string s = std::to_string(i);
        const std::string e = "e" + s, sig = "s" + s;
        declare("fluent boolean " + e + " := false;");
        declare("fluent boolean " + sig + " := false;");
        const std::string t = token(i);
        std::vector<std::string> late = {"duration := 2;", link_, "[end - 0.5] " + e + " := true;", "[end - 0.25] " + e + ";",
                                         "[end] " + t + " := true;"};
        Segment segment;
        Micros now = 0;
        if (random_.chance(50)) {
            feature("intervals between inner points");
            const std::string open = random_.pick(std::vector<std::string>{"[", "("});
            const std::string close = random_.pick(std::vector<std::string>{"]", ")"});
            late.push_back(open + "start + 0.5, end - 0.25" + close + " " + sig + ";");
            std::vector<std::string> prep = {"[end] " + sig + " := true;"};
            const Micros d = random_.pick(std::vector<Micros>{kSecond, kSecond / 2});
            prep.insert(prep.begin(), "duration := " + decimal(d) + ";");
            action("prep" + s, "", prep);
            segment.steps.push_back({0, "prep" + s + "()", d});
            now = d + kSecond / 100;
        }
        action("late" + s, "", late);
        segment.steps.push_back({now, "late" + s + "()", 2 * kSecond});
        goal(e);
        segment.token = t;
        segment.token_at = now + 2 * kSecond;
        return segment;
    }

    // inside() needs open over a window of its run, open or half-open,
    // which only wrap() around it gives.
    Segment open_windows(int i) {
        feature("open and half-open windows");
        const std::string s = std::to_string(i);
        const std::string open = "open" + s, done = "dn" + s;
        declare("fluent boolean " + open + " := false;");
        declare("fluent boolean " + done + " := false;");
        const std::string t = token(i);
        const Micros wrap = random_.pick(std::vector<Micros>{3 * kSecond, 4 * kSecond});
        action("wrap" + s, "", {"duration := " + decimal(wrap) + ";", link_, "[start] " + open + " := true;",
                                "[end] " + open + " := false;"});
        const std::string window =
            random_.pick(std::vector<std::string>{"(start, end)", "[start, end)", "(start, end]", "[start + 0.5, end]"});
        action("inside" + s, "", {"duration := 1;", window + " " + open + ";", "[end] " + done + " := true;",
                                  "[end] " + t + " := true;"});
        goal(done);
        if (random_.chance(50)) goal("not " + open);
        return {{{0, "wrap" + s + "()", wrap}, {kSecond / 100, "inside" + s + "()", kSecond}}, 0, t,
                kSecond / 100 + kSecond};
    }

    // copy() sets b to a and not b and doubles m at its start; toggle()
    // flips a; the start values may read fluents.
    Segment effect_reads(int i) {
        feature("effect values reading fluents");
        const std::string s = std::to_string(i);
        const std::string a = "a" + s, b = "b" + s, m = "m" + s;
        declare("fluent boolean " + a + " := true;");
        declare("fluent boolean " + b + ";");
        declare("fluent integer[0, 8] " + m + ";");
        if (random_.chance(50)) {
            feature("start values reading fluents");
            value("[start] " + b + " := not " + a + ";");
        } else {
            value("[start] " + b + " := false;");
        }
        value("[start] " + m + " := 1;");
        const std::string t = token(i);
        std::vector<std::string> copy = {link_, "[end] " + b + " := " + a + " and not " + b + ";",
                                         "[start] " + m + " := " + m + " * 2;", "[end] " + t + " := true;"};
        const Micros d = fixed_duration(copy);
        action("copy" + s, "", copy);
        feature("xor in effects");
        action("toggle" + s, "", {"duration := 0.5;", "[end] " + a + " := " + a + " xor true;"});
        goal(b);
        const int wanted = random_.pick(std::vector<int>{2, 4});
        goal(m + " >= " + std::to_string(wanted));
        // b turns true, false, true; m doubles each time.
        const int copies = wanted == 2 ? 1 : 3;
        Segment segment;
        for (int k = 0; k < copies; ++k) segment.steps.push_back({k * (d + kSecond / 100), "copy" + s + "()", d});
        segment.token = t;
        segment.token_at = copies * (d + kSecond / 100) - kSecond / 100;
        return segment;
    }

    // serve(x), an action of each robot, serves x, the robot busy
    // meanwhile; two robots may serve side by side.
    Segment members(int i) {
        objects();
        feature("member actions with parameters");
        const std::string s = std::to_string(i);
        const std::string type = "R" + s, served = "served" + s;
        const std::string first = "r" + s + "a", second = "r" + s + "b";
        const bool two = random_.chance(50);
        const std::string t = token(i);
        declare("fluent boolean " + served + "(L a0) := false;");
        std::vector<std::string> serve = {"[start] not busy;", link_, "[start] busy := true;", "[end] busy := false;",
                                          "[end] " + served + "(x) := true;", "[end] " + t + " := true;"};
        if (random_.chance(40)) serve.push_back("(start, end] busy;");
        const Micros d = random_.pick(std::vector<Micros>{kSecond, 2 * kSecond});
        serve.insert(serve.begin(), "duration := " + decimal(d) + ";");
        std::string text = "type " + type + " with {\n  fluent boolean busy;\n  action serve(L x) {\n";
        for (const auto& line : serve)
            if (!line.empty()) text += "    " + line + "\n";
        types_.push_back(text + "  };\n};");
        instances_.push_back("instance " + type + " " + first + (two ? ", " + second : "") + ";");
        value("[start] " + first + ".busy := false;");
        if (two) value("[start] " + second + ".busy := false;");
        goal(served + "(l1)");
        Segment segment;
        segment.steps.push_back({0, first + ".serve(l1)", d});
        if (random_.chance(60)) {
            feature("member action copies on two objects");
            goal(served + "(l2)");
            if (two)
                segment.steps.push_back({kSecond / 100, second + ".serve(l2)", d});
            else
                segment.steps.push_back({d + kSecond / 100, first + ".serve(l2)", d});
        }
        if (random_.chance(30)) goal("not " + first + ".busy");
        segment.token = t;
        for (const auto& step : segment.steps) segment.token_at = std::max(segment.token_at, step.at + step.duration);
        return segment;
    }

    // fill(x) runs for cap(x), a constant with a (*) default, and may need x
    // in a constant set.
    Segment constant_tables(int i) {
        objects();
        feature("constants with a (*) default");
        const std::string s = std::to_string(i);
        const std::string cap = "cap" + s, filled = "filled" + s;
        declare("constant integer " + cap + "(L a0);");
        value(cap + "(*) := 2;");
        value(cap + "(l1) := 1;");
        declare("fluent boolean " + filled + "(L a0) := false;");
        const std::string t = token(i);
        feature("durations read from constants with arguments");
        std::vector<std::string> fill = {"duration := " + cap + "(x);", "[start] " + cap + "(x) >= 1;", link_,
                                         "[end] " + filled + "(x) := true;", "[end] " + t + " := true;"};
        if (random_.chance(50)) {
            feature("constant sets");
            declare("constant set(L) spare" + s + " := {l2};");
            fill.push_back("[start] x in spare" + s + " or x == l1;");
        }
        action("fill" + s, "L x", fill);
        goal(filled + "(l2)");
        goal(filled + "(l1)");
        return {{{0, "fill" + s + "(l1)", kSecond}, {kSecond + kSecond / 100, "fill" + s + "(l2)", 2 * kSecond}}, 0, t,
                3 * kSecond + kSecond / 100};
    }

    // A timed effect marks sa(l2), named through a constant object, a
    // fluent argument or directly; need() waits for it.
    Segment aliases(int i) {
        objects();
        const std::string s = std::to_string(i);
        const std::string seen = "sa" + s, g = "ga" + s;
        declare("fluent boolean " + seen + "(L a0) := false;");
        declare("fluent boolean " + g + " := false;");
        std::string target;
        const int form = random_.below(3);
        if (form == 0) {
            feature("timed effects through constant objects");
            declare("constant L ca" + s + " := l2;");
            target = "ca" + s;
        } else if (form == 1) {
            feature("timed effects through fluent arguments");
            declare("fluent L pa" + s + ";");
            value("[start] pa" + s + " := l2;");
            target = "pa" + s;
        } else {
            feature("timed effects on objects named directly");
            target = "l2";
        }
        const Micros when = random_.pick(std::vector<Micros>{kSecond, 2 * kSecond, 5 * kSecond / 2});
        timed(when, seen + "(" + target + ") := true");
        const std::string t = token(i);
        const Micros d = random_.pick(std::vector<Micros>{kSecond, kSecond / 2});
        action("need" + s, "", {"duration := " + decimal(d) + ";", "[start] " + seen + "(l2);", link_,
                                "[end] " + g + " := true;", "[end] " + t + " := true;"});
        goal(g);
        Segment segment{{{0, "need" + s + "()", d}}, when + kSecond / 100, t, d};
        return segment;
    }

    // watch(n) runs for n to 4, n of a type from 1 to 3, with a condition
    // at 0.5 inside every run; or at 2.5, after the end of a run of 1, the
    // least n, so that every planner refuses the problem ("cannot run for
    // every duration it may take") and `validate` every plan that runs it.
    Segment uncertain_bounds(int i) {
        feature("uncertain durations bounded by parameters");
        const std::string s = std::to_string(i);
        declare("fluent boolean ready" + s + " := true;");
        const std::string t = token(i);
        const bool refused = random_.chance(50);
        if (refused) {
            feature("uncertain runs too short for their statements");
            invalid_ = true;
        }
        action("watch" + s, "integer[1, 3] n", {"duration :in [n, 4];", "[start] n == 2;", link_,
                                                 std::string("[start + ") + (refused ? "2.5" : "0.5") + "] ready" + s + ";",
                                                 "[end] " + t + " := true;"});
        goal(t);
        return {{{0, "watch" + s + "(2)", 4 * kSecond}}, 0, t, 4 * kSecond};
    }

    // Goals joined with or and implies, conditions of the problem untimed,
    // over all of it and at a time, an effect at its end, a goal no plan
    // meets.
    void problem_level(const std::vector<std::pair<Micros, std::string>>& tokens) {
        std::vector<std::string> plain;
        for (const auto& [g, quantified] : goals_)
            if (!quantified) plain.push_back(g);
        const int form = random_.below(6);
        if (form == 0 && plain.size() >= 2) {
            feature("goals with or");
            statements_.push_back("goal [end] (" + plain[0] + ") or ((" + plain[1] + ") and (" + plain[0] + "));");
        } else if (form == 1 && plain.size() >= 2) {
            feature("goals with implies");
            statements_.push_back("goal [end] (" + plain[1] + ") implies (" + plain[0] + ");");
        }
        if (!tokens.empty() && random_.chance(20)) {
            feature("untimed conditions of the problem");
            statements_.push_back("not " + tokens.front().second + ";");
        }
        if (random_.chance(15)) {
            feature("[all] conditions of the problem with or");
            declare("fluent boolean safe := true;");
            statements_.push_back("[all] safe" + (tokens.empty() ? std::string() : " or " + tokens.front().second) + ";");
        }
        if (!tokens.empty() && random_.chance(15)) {
            feature("goals at times");
            const Micros at = tokens.front().first + kSecond / 4;
            statements_.push_back("[" + decimal(at) + "] " + tokens.front().second + ";");
            timed_instants_.push_back(at);
        }
        if (random_.chance(6)) {
            // Refused by every planner and `validate` ("Unsupported timing").
            feature("effects of the problem at its end");
            declare("fluent boolean zz := false;");
            statements_.push_back("[end] zz := true;");
            invalid_ = true;
        }
        if (!plain.empty() && random_.chance(25)) {
            // Only a plan that has met every goal can raise score, so the
            // plan of the fewest steps has the least score, and each step
            // of inc() more takes an instant of its own.
            feature("maximize metrics");
            declare("fluent integer[0, 30] score := 0;");
            std::string goals;
            for (const auto& g : plain) goals += (goals.empty() ? "(" : " and (") + g + ")";
            action("inc", "", {"duration := 1;", "[start] " + goals + ";", "[start] score <= 29;",
                               "[start] score := score + 1;"});
            statements_.push_back("::(\"metric\", \"maximize\", score);");
            problem_.improving_step = "inc() [1]";
        }
        if (random_.chance(10)) {
            feature("no plan");
            declare("fluent boolean never := false;");
            goal("never");
            invalid_ = true;
        }
    }

    GeneratedProblem finish() {
        std::string text;
        for (const auto& line : types_) text += line + "\n";
        for (const auto& line : instances_) text += line + "\n";
        for (const auto& line : declarations_) text += line + "\n";
        for (const auto& line : values_) text += line + "\n";
        for (const auto& line : timed_) text += line + "\n";
        for (const auto& line : actions_) text += line + "\n";
        for (const auto& line : statements_) text += line + "\n";
        for (const auto& [g, quantified] : goals_) text += "goal [end] " + g + ";\n";
        problem_.anml = text;
        std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
        std::string plan;
        for (const auto& step : steps_)
            plan += decimal(step.at) + ": " + step.call + " [" + decimal(step.duration) + "]\n";
        problem_.planted_plans.push_back({plan, invalid_ ? Meant::Invalid : Meant::Valid});
        // Two happenings a step, an instant a timed statement, the initial
        // state and the end, and room to spare.
        problem_.horizon = static_cast<long>(2 * steps_.size() + timed_instants_.size()) + 6;
        return problem_;
    }

    Random random_;
    GeneratedProblem problem_;
    // The condition on the token of the module before, for the next
    // module's first step; empty for none.
    std::string link_;
    std::vector<std::string> objects_;
    std::vector<std::string> types_, instances_, declarations_, values_, timed_, actions_, statements_;
    // The goals, and whether each is a forall, which no operator takes.
    std::vector<std::pair<std::string, bool>> goals_;
    std::vector<Micros> timed_instants_;
    std::vector<Step> steps_;
    bool invalid_ = false;
};

inline GeneratedProblem generate_module_problem(std::uint64_t seed) { return ModuleProblemGenerator(seed).make(); }

}  // namespace ruvel::testing::generated
