// Each touch of a fluent (a read or a write of one event at one time) is
// sorted by time, and a sweep keeps, of what came before, the newest touch
// and the newest touch of another owner than that one: the newest earlier
// touch of another owner than the current one's is then at hand, and it is
// the closest. Pairs are looked for per reference, per fluent where one of
// them may be any reference of it, and between simulated effects, which
// read every fluent, and writes; so the check takes time in proportion to
// the touches and their sorting, however many meet at one instant.
#include "export/interfering_happenings.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "export/validation_event.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/named_reference.h"

namespace ruvel {

namespace {

struct Touch {
    rational time;
    const void* owner = nullptr;
    // The reference as the problem names it, and whether it may be any
    // reference of its fluent.
    Node* reference = nullptr;
    bool open = false;
    bool writes = false;
    // A simulated effect, which reads every fluent.
    bool reads_all = false;
    const Event* event = nullptr;
    std::size_t order = 0;
};

// The newest touch met so far, and the newest of another owner than it.
class Newest {
public:
    void add(const Touch& t) {
        if (first_ == nullptr || first_->owner != t.owner) second_ = first_;
        first_ = &t;
    }
    // The newest touch of another owner than `owner`.
    const Touch* other_than(const void* owner) const {
        if (first_ != nullptr && first_->owner != owner) return first_;
        return second_;
    }

private:
    const Touch* first_ = nullptr;
    const Touch* second_ = nullptr;
};

using Pair = std::pair<const Touch*, const Touch*>;

// The first pair of `touches` of one fluent, sorted by time, of different
// owners closer than epsilon where one writes and one may be any reference
// of the fluent.
std::optional<Pair> first_pair_with_an_open_reference(const std::vector<const Touch*>& touches,
                                                      const rational& epsilon) {
    Newest any, writes, open_any, open_writes;
    for (const Touch* t : touches) {
        const Newest& candidates = t->open ? (t->writes ? any : writes) : (t->writes ? open_any : open_writes);
        const Touch* earlier = candidates.other_than(t->owner);
        if (earlier != nullptr && t->time - earlier->time < epsilon) return Pair{earlier, t};
        any.add(*t);
        if (t->writes) writes.add(*t);
        if (t->open) open_any.add(*t);
        if (t->open && t->writes) open_writes.add(*t);
    }
    return std::nullopt;
}

// The same for writes and simulated effects, sorted by time: a simulated
// effect and a write of another owner.
std::optional<Pair> first_pair_with_a_simulated_effect(const std::vector<const Touch*>& touches,
                                                       const rational& epsilon) {
    Newest writes, simulated;
    for (const Touch* t : touches) {
        const Touch* earlier = (t->reads_all ? writes : simulated).other_than(t->owner);
        if (earlier != nullptr && t->time - earlier->time < epsilon) return Pair{earlier, t};
        (t->reads_all ? simulated : writes).add(*t);
    }
    return std::nullopt;
}

// The same for touches of one reference, none open: any two of different
// owners where one writes.
std::optional<Pair> first_pair_on_one_reference(const std::vector<const Touch*>& touches, const rational& epsilon) {
    Newest any, writes;
    for (const Touch* t : touches) {
        const Touch* earlier = (t->writes ? any : writes).other_than(t->owner);
        if (earlier != nullptr && t->time - earlier->time < epsilon) return Pair{earlier, t};
        any.add(*t);
        if (t->writes) writes.add(*t);
    }
    return std::nullopt;
}

}  // namespace

std::string interfering_happenings(Environment& env, const std::vector<Event>& events,
                                   const rational& epsilon, const std::function<Node*(Node*)>& user,
                                   const std::function<std::string(Node*)>& printed,
                                   const std::function<std::string(const Event&)>& named,
                                   const std::function<bool(const Event&)>& own) {
    model::ExpressionFactory& f = env.expression_factory;
    model::ExpressionSimplifier simplify(env);
    std::vector<Touch> touches;
    auto touch = [&](const Event& e, const rational& time, Node* reference, bool writes) {
        const model::NamedReference n = model::named_reference(f, simplify, user(reference));
        touches.push_back({time, e.owner, n.node, n.open, writes, false, &e, touches.size()});
    };
    auto touch_all = [&](const Event& e, const rational& time, Node* statement) {
        for (const model::StatementTouch& t : model::statement_touches(f, simplify, statement, user))
            touches.push_back({time, e.owner, t.named.node, t.named.open, t.writes, false, &e, touches.size()});
    };
    // What an event touches as its statement writes it (the statement's
    // body); an effect without one writes its fluent and reads its
    // arguments and value.
    auto read_as_written = [&](const Event& e, const rational& time) {
        if (!e.is_effect || (e.as_written != nullptr && f.is_assign(f.is_temporal_expression(e.as_written)
                                                                           ? e.as_written->child(1)
                                                                           : e.as_written))) {
            touch_all(e, time, e.as_written != nullptr ? e.as_written : e.expression);
            return;
        }
        touch(e, time, e.fluent, true);
        for (Node* a : *e.fluent) touch_all(e, time, a);
        touch_all(e, time, e.expression);
    };
    for (const Event& e : events) {
        if (e.owner == nullptr || !own(e)) continue;
        const bool of_problem = e.owner == &problem_owner();
        // The problem's conditions are no happenings; its effects before 0
        // come before every step, however close.
        if (of_problem && (!e.is_effect || e.start < rational(0))) continue;
        if (e.simulated_effect) {
            touches.push_back({e.start, e.owner, nullptr, false, false, true, &e, touches.size()});
            for (Node* r : e.simulated_effect->fluents) touch(e, e.start, r, true);
            continue;
        }
        if (e.is_effect) {
            read_as_written(e, e.start);
            continue;
        }
        // An interval that holds no instant reads nothing; an open end reads
        // nothing at its instant.
        if (e.start > e.end || (e.start == e.end && !e.left_closed)) continue;
        if (e.left_closed) read_as_written(e, e.start);
        if (e.right_closed && e.end != e.start) read_as_written(e, e.end);
    }
    auto by_time = [](const Touch* a, const Touch* b) {
        if (a->time != b->time) return a->time < b->time;
        return a->order < b->order;
    };
    std::vector<Pair> found;
    // Per reference, the touches of references none of which is open.
    std::unordered_map<Node*, std::vector<const Touch*>> by_reference;
    // Per fluent, every touch of it, where one of them is open.
    std::unordered_map<const model::FluentImpl*, std::vector<const Touch*>> by_fluent;
    std::unordered_map<const model::FluentImpl*, bool> fluent_open;
    // Every write and every simulated effect.
    std::vector<const Touch*> simulated;
    bool any_simulated = false;
    for (const Touch& t : touches) {
        if (t.reads_all) {
            any_simulated = true;
            simulated.push_back(&t);
            continue;
        }
        if (t.writes) simulated.push_back(&t);
        if (!t.open) by_reference[t.reference].push_back(&t);
        const model::FluentImpl* fluent = f.get_fluent_from_reference(t.reference).get();
        by_fluent[fluent].push_back(&t);
        fluent_open[fluent] = fluent_open[fluent] || t.open;
    }
    for (auto& [reference, list] : by_reference) {
        std::sort(list.begin(), list.end(), by_time);
        if (auto pair = first_pair_on_one_reference(list, epsilon)) found.push_back(*pair);
    }
    for (auto& [fluent, list] : by_fluent) {
        if (!fluent_open.at(fluent)) continue;
        std::sort(list.begin(), list.end(), by_time);
        if (auto pair = first_pair_with_an_open_reference(list, epsilon)) found.push_back(*pair);
    }
    if (any_simulated) {
        std::sort(simulated.begin(), simulated.end(), by_time);
        if (auto pair = first_pair_with_a_simulated_effect(simulated, epsilon)) found.push_back(*pair);
    }
    if (found.empty()) return "";
    // The earliest pair, whichever fluent: failures name the first thing
    // that goes wrong.
    const Pair& first = *std::min_element(found.begin(), found.end(), [&](const Pair& a, const Pair& b) {
        if (a.second->time != b.second->time) return a.second->time < b.second->time;
        return a.second->order < b.second->order;
    });
    const Touch& earlier = *first.first;
    const Touch& later = *first.second;
    const Touch& writer = earlier.writes ? earlier : later;
    const Touch& other = &writer == &earlier ? later : earlier;
    std::ostringstream text;
    auto what = [&](const Touch& t) {
        if (t.reads_all) return std::string("reads it");
        return std::string(t.writes ? "writes " : "reads ") + (&t == &writer ? printed(t.reference) : "it");
    };
    text << named(*writer.event) << " " << what(writer) << " at time " << writer.time << ", and "
         << named(*other.event) << " " << what(other) << " at time " << other.time
         << ": interfering happenings of different steps lie at least plan-epsilon (" << epsilon << ") apart!";
    return text.str();
}

}  // namespace ruvel
