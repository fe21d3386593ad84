// Incremental simple temporal network.
//
// Time points are named by keys of the caller's type K (mapped to dense 32-bit
// ids by a TNInterpreter that may serve many networks) and related by
// difference constraints time(a) - time(b) <= w. Beside the constraints the
// network keeps a schedule: one label per point, the earliest time the point
// can occur when nothing occurs before 0. Adding a constraint raises only the
// labels it forces (FIFO label correcting), and a constraint closing a cycle
// no schedule satisfies is found while it propagates.
//
// The forward planner copies a network for every state it expands, so copies
// must be cheap: labels and list heads live in sorted contiguous arrays, and
// the constraint lists are immutable shared cells that grow at their head, so
// a copy shares every list with its source and copies no cell. The successors
// it only scores are tried on their parent's network instead: a trial logs
// every change and rollback() undoes them.
//
// Include this header only where networks are used: it brings in Boost's flat
// containers. The three instances the library uses are compiled once, in
// temporal_network.cpp.
#pragma once

#include <algorithm>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/flat_map.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>

#include "core/errors.h"
#include "core/numbers.h"
#include "core/pair_hash.h"
#include "model/bound.h"

namespace ruvel {

// One cell of the list of constraints leaving a time point: the constraint
// time(source) - time(to) <= value. Cells never change while they are shared
// (a trial reuses the cells it made once nothing else holds them). The count
// of their holders lives in the cell (one allocation per constraint, no
// control block), so a cell costs 32 bytes in a double network. The count is
// a plain number: networks are used by one thread at a time.
template <typename T>
struct TNNeighbors {
    using Ptr = boost::intrusive_ptr<TNNeighbors<T>>;

    unsigned to;
    bool strict;
    mutable unsigned holders = 0;
    T value;
    Ptr next;

    TNNeighbors(unsigned to_, const T& value_, bool strict_, Ptr next_)
        : to(to_), strict(strict_), value(value_), next(std::move(next_)) {}

    // Unlinks the cells only this one reaches one by one, so that dropping a
    // long list does not recurse once per cell.
    ~TNNeighbors() {
        Ptr rest = std::move(next);
        while (rest && rest->holders == 1) {
            Ptr after = std::move(rest->next);
            rest = std::move(after);
        }
    }

    TNNeighbors(const TNNeighbors&) = delete;
    TNNeighbors& operator=(const TNNeighbors&) = delete;

    friend void intrusive_ptr_add_ref(const TNNeighbors* c) { ++c->holders; }
    friend void intrusive_ptr_release(const TNNeighbors* c) {
        if (--c->holders == 0) delete c;
    }
};

// Two-way map between keys and time point ids. Ids run 0, 1, 2, ... in the
// order keys are first seen; one interpreter may name the points of many
// networks, so an id means the same key in every copy of a network. Ids are
// dense, so the key of an id is read from a vector.
template <typename K>
struct TNInterpreter {
    unsigned next_id = 0;
    std::unordered_map<K, unsigned> ids;
    std::vector<K> keys;

    unsigned get_id(const K& key) {
        auto [it, fresh] = ids.try_emplace(key, next_id);
        if (fresh) {
            keys.push_back(key);
            ++next_id;
        }
        return it->second;
    }

    // The key of an id, null when no key has that id.
    const K* key_of(unsigned id) const { return id < keys.size() ? &keys[id] : nullptr; }
};

// The violation of a constraint that a network of T lets pass. Exact
// networks let none pass, so that a duration or an offset keeps its value
// however small. A double network lets pass the rounding of its sums (a
// point placed at start + o and read back through -o may land an ulp off,
// and a cycle of such constraints would never settle): a billionth, or a
// hundredth of epsilon when that is less.
template <typename T>
T network_tolerance(const rational& eps) {
    if constexpr (std::is_same_v<T, double>) {
        return std::min(static_cast<double>(eps) / 100, 1e-9);
    } else {
        return T(0);
    }
}

// The largest time a network of T schedules to within its tolerance: a
// double's spacing grows with its magnitude, and past this bound it exceeds
// half the tolerance, so that a sum may lose what the network must tell
// apart (10^15 + 0.01 is 10^15 in a double). Exact networks have none (0).
template <typename T>
T precision_limit(const T& tolerance) {
    if constexpr (std::is_same_v<T, double>) {
        return tolerance * 0x1p51;
    } else {
        return T(0);
    }
}

template <typename K, typename T>
class TemporalNetwork {
public:
    using Cell = TNNeighbors<T>;
    using CellPtr = typename Cell::Ptr;

    // What a trial changed, so that it can be undone: the labels it wrote
    // (with their values before), the points it added, and the list heads it
    // replaced or created. The caller keeps one and reuses it, so trials
    // allocate nothing once its vectors have grown: the cells a rolled-back
    // trial made wait in `spare` for the next trial.
    struct Trial {
        std::vector<std::pair<unsigned, T>> labels;
        std::vector<unsigned> points;
        // (point, head before); a null head marks a list the trial created.
        std::vector<std::pair<unsigned, CellPtr>> heads;
        std::vector<CellPtr> spare;
        bool consistent = true;
    };

    explicit TemporalNetwork(const rational& eps);
    // A copy is an independent network, never part of the source's trial.
    // `spare_points` reserves room for that many more points and lists, so
    // that a copy made to be extended does not reallocate at once.
    TemporalNetwork(const TemporalNetwork& other, std::size_t spare_points = 0);
    TemporalNetwork(TemporalNetwork&& other) noexcept = default;
    TemporalNetwork& operator=(const TemporalNetwork& other);
    TemporalNetwork& operator=(TemporalNetwork&& other) noexcept = default;

    // From here on every change is logged in `trial` until rollback(), which
    // gives the network back exactly as it was: the forward planner tries a
    // successor's constraints on its parent's network instead of a copy.
    // Trials do not nest.
    void begin_trial(Trial& trial);
    void rollback();
    bool in_trial() const { return trial_ != nullptr; }
    // Room for `more` points and lists beyond those there, so that adding
    // them does not reallocate.
    void reserve(std::size_t more);

    // Gives `id` the label 0 unless it has one already.
    void add_time_point(unsigned id);

    // Records time(a) - time(b) <= bound unless an entry a -> b at least as
    // tight is there. True when recorded. Never moves a label.
    bool add_constraint(unsigned a, unsigned b, const Bound<T>& bound);

    // Raises the labels the constraint a -> b forces; false when propagation
    // comes back to that constraint (an unsatisfiable cycle). Labels raised
    // before the cycle was found stay raised. Call it only after
    // add_constraint returned true for the same arguments.
    bool incremental_check(unsigned a, unsigned b, const Bound<T>& bound) const;

    // Whether the network would stay consistent if time(a) - time(b) <= bound
    // were added to it (as add_le does on a copy), for two points it has.
    // Nothing changes: the labels the trial raises are put back.
    bool would_stay_consistent(unsigned a, unsigned b, const Bound<T>& bound) const;

    // States time(a) - time(b) <= c: gives both keys ids and labels and, while
    // the network is consistent, records and propagates the constraint.
    void add_le(TNInterpreter<K>& interpreter, const K& a, const K& b, const T& c);
    // The same on the ids the interpreter gave the two keys, for callers that
    // relate one point to many and look its id up once.
    void add_le(unsigned ia, unsigned ib, const T& c);
    // add_le(ia, target, bound) for every (target, bound) in order, with the
    // same result. Only the constraints ia had before the call are searched
    // for a tighter one when the targets are distinct, so relating a point to
    // many costs no search through the constraints the call itself adds.
    void add_le_from(unsigned ia, const std::vector<std::pair<unsigned, T>>& targets);

    // The earliest schedule, by key. Raises TemporalNetworkIsUnsat when the
    // network is inconsistent.
    std::unordered_map<K, T> get_min_makespan_solution(TNInterpreter<K>& interpreter) const;

    // The label of one key's point (a new key gets an id and the label 0).
    T get_value(TNInterpreter<K>& interpreter, const K& key);

    // The separation quantum of the users; the network uses it only for the
    // tolerance.
    T epsilon;
    // The largest violation of a constraint let pass (network_tolerance).
    T tolerance;
    bool consistent = true;
    // Some label of this network, or of one it was copied from, passed the
    // precision limit (double networks only): its answers may be wrong, and
    // the caller should work in exact numbers instead. Trials do not undo it.
    mutable bool beyond_precision = false;
    // The schedule, one label per point id. A cache raised by the const
    // incremental_check.
    mutable boost::container::flat_map<unsigned, T> labels;
    // Head of the constraint list of each point with outgoing constraints.
    boost::container::flat_map<unsigned, CellPtr> neighbours;

private:
    // Whether an entry a -> b at least as tight as the bound is recorded.
    bool has_tighter_or_equal(const CellPtr& head, unsigned b, const Bound<T>& bound) const;
    // FIFO label correcting from the new constraint a -> b of weight w. With
    // `trial` the constraint is not recorded: it is read as the first cell of
    // a's list, and every label written is logged in `undo` first.
    bool propagate(unsigned a, unsigned b, const Bound<T>& bound, const Cell* trial,
                   std::vector<std::pair<unsigned, T>>* undo) const;
    // The same from the label of a (read before anything is raised) and the
    // label of b, for a caller that has found both.
    bool propagate_from(unsigned a, unsigned b, const Bound<T>& bound, T la, T& lb, const Cell* trial,
                        std::vector<std::pair<unsigned, T>>* undo) const;
    // The position of `id` in `labels`, given the label 0 when missing.
    std::size_t point_position(unsigned id);
    // The label of `id`, created as 0 when missing. The reference is valid
    // until the next insertion into `labels`.
    T& label(unsigned id) const {
        auto it = labels.lower_bound(id);
        if (it == labels.end() || it->first != id) {
            it = labels.emplace_hint(it, id, T(0));
            if (trial_) trial_->points.push_back(id);
        }
        return it->second;
    }
    // Sets beyond_precision when a raised label passes the precision limit.
    void note_precision(const T& label) const {
        if constexpr (std::is_same_v<T, double>) {
            if (label > precision_limit(tolerance)) beyond_precision = true;
        }
    }
    // The head of a's list for a new cell, logged when in a trial.
    CellPtr& head_for_change(unsigned a);
    // A new cell, one a trial left over when there is one.
    CellPtr make_cell(unsigned to, const Bound<T>& bound, CellPtr next);
    // The undo log propagation writes to: the caller's, else the trial's.
    std::vector<std::pair<unsigned, T>>* undo_log(std::vector<std::pair<unsigned, T>>* given) const {
        return given ? given : trial_ ? &trial_->labels : nullptr;
    }

    Trial* trial_ = nullptr;
};

template <typename K, typename T>
TemporalNetwork<K, T>::TemporalNetwork(const TemporalNetwork& other, std::size_t spare_points)
    : epsilon(other.epsilon),
      tolerance(other.tolerance),
      consistent(other.consistent),
      beyond_precision(other.beyond_precision) {
    labels.reserve(other.labels.size() + spare_points);
    labels.insert(boost::container::ordered_unique_range, other.labels.begin(), other.labels.end());
    neighbours.reserve(other.neighbours.size() + spare_points);
    neighbours.insert(boost::container::ordered_unique_range, other.neighbours.begin(), other.neighbours.end());
}

template <typename K, typename T>
TemporalNetwork<K, T>& TemporalNetwork<K, T>::operator=(const TemporalNetwork& other) {
    if (this == &other) return *this;
    epsilon = other.epsilon;
    tolerance = other.tolerance;
    consistent = other.consistent;
    beyond_precision = other.beyond_precision;
    labels = other.labels;
    neighbours = other.neighbours;
    trial_ = nullptr;
    return *this;
}

template <typename K, typename T>
void TemporalNetwork<K, T>::begin_trial(Trial& trial) {
    if (trial_) throw InternalError("A temporal network trial is already running");
    trial.labels.clear();
    trial.points.clear();
    trial.heads.clear();
    trial.consistent = consistent;
    trial_ = &trial;
}

template <typename K, typename T>
void TemporalNetwork<K, T>::rollback() {
    Trial* trial = trial_;
    if (!trial) return;
    trial_ = nullptr;
    for (auto u = trial->labels.rbegin(); u != trial->labels.rend(); ++u) labels.find(u->first)->second = u->second;
    for (auto p = trial->points.rbegin(); p != trial->points.rend(); ++p) labels.erase(*p);
    // Undone newest first, a list's head is the cell its entry made; a cell
    // nothing else holds (no copy was made during the trial) is kept for reuse.
    for (auto h = trial->heads.rbegin(); h != trial->heads.rend(); ++h) {
        auto it = neighbours.find(h->first);
        CellPtr made = std::move(it->second);
        if (h->second)
            it->second = std::move(h->second);
        else
            neighbours.erase(it);
        if (made->holders == 1) {
            made->next.reset();
            trial->spare.push_back(std::move(made));
        }
    }
    trial->heads.clear();
    consistent = trial->consistent;
}

template <typename K, typename T>
void TemporalNetwork<K, T>::reserve(std::size_t more) {
    labels.reserve(labels.size() + more);
    neighbours.reserve(neighbours.size() + more);
}

template <typename K, typename T>
typename TemporalNetwork<K, T>::CellPtr TemporalNetwork<K, T>::make_cell(unsigned to, const Bound<T>& bound,
                                                                        CellPtr next) {
    if (!trial_ || trial_->spare.empty()) return CellPtr(new Cell(to, bound.value, bound.strict, std::move(next)));
    CellPtr cell = std::move(trial_->spare.back());
    trial_->spare.pop_back();
    cell->to = to;
    cell->value = bound.value;
    cell->strict = bound.strict;
    cell->next = std::move(next);
    return cell;
}

template <typename K, typename T>
typename TemporalNetwork<K, T>::CellPtr& TemporalNetwork<K, T>::head_for_change(unsigned a) {
    auto it = neighbours.lower_bound(a);
    if (it == neighbours.end() || it->first != a) {
        it = neighbours.emplace_hint(it, a, CellPtr());
        if (trial_) trial_->heads.emplace_back(a, CellPtr());
    } else if (trial_) {
        trial_->heads.emplace_back(a, it->second);
    }
    return it->second;
}

template <typename K, typename T>
TemporalNetwork<K, T>::TemporalNetwork(const rational& eps)
    : epsilon(static_cast<T>(eps)), tolerance(network_tolerance<T>(eps)) {}

template <typename K, typename T>
void TemporalNetwork<K, T>::add_time_point(unsigned id) {
    label(id);
}

template <typename K, typename T>
bool TemporalNetwork<K, T>::has_tighter_or_equal(const CellPtr& head, unsigned b, const Bound<T>& bound) const {
    // The first cell towards b is the latest and tightest constraint a -> b:
    // looser ones are never prepended.
    for (const Cell* c = head.get(); c != nullptr; c = c->next.get()) {
        if (c->to != b) continue;
        if (c->value < bound.value) return true;
        return c->value == bound.value && (c->strict || !bound.strict);
    }
    return false;
}

template <typename K, typename T>
bool TemporalNetwork<K, T>::add_constraint(unsigned a, unsigned b, const Bound<T>& bound) {
    auto it = neighbours.find(a);
    if (it != neighbours.end() && has_tighter_or_equal(it->second, b, bound)) return false;
    CellPtr& head = head_for_change(a);
    head = make_cell(b, bound, std::move(head));
    return true;
}

template <typename K, typename T>
bool TemporalNetwork<K, T>::incremental_check(unsigned a, unsigned b, const Bound<T>& bound) const {
    return propagate(a, b, bound, nullptr, undo_log(nullptr));
}

template <typename K, typename T>
bool TemporalNetwork<K, T>::would_stay_consistent(unsigned a, unsigned b, const Bound<T>& bound) const {
    if (!consistent) return false;
    auto it = neighbours.find(a);
    if (it != neighbours.end() && has_tighter_or_equal(it->second, b, bound)) return true;
    const Cell trial(b, bound.value, bound.strict, nullptr);
    thread_local std::vector<std::pair<unsigned, T>> undo;
    undo.clear();
    const bool ok = propagate(a, b, bound, &trial, &undo);
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) labels.find(u->first)->second = u->second;
    return ok;
}

template <typename K, typename T>
bool TemporalNetwork<K, T>::propagate(unsigned a, unsigned b, const Bound<T>& bound, const Cell* trial,
                                      std::vector<std::pair<unsigned, T>>* undo) const {
    label(b);  // create both labels first: later reads hold no stale reference
    const T la = label(a);
    return propagate_from(a, b, bound, la, label(b), trial, undo);
}

template <typename K, typename T>
bool TemporalNetwork<K, T>::propagate_from(unsigned a, unsigned b, const Bound<T>& bound, T la, T& lb,
                                           const Cell* trial, std::vector<std::pair<unsigned, T>>* undo) const {
    const T& w = bound.value;
    T raised = std::move(la);
    raised -= w;
    if (!((raised - lb) > tolerance)) return true;
    if (undo) undo->emplace_back(b, lb);
    lb = raised;
    note_precision(lb);

    // FIFO label correcting. The queue buffer is reused between calls to keep
    // the hot path free of allocations.
    thread_local std::vector<unsigned> queue;
    queue.clear();
    queue.push_back(b);
    T candidate = T(0);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const unsigned u = queue[head];
        auto nit = neighbours.find(u);
        const Cell* first = nit == neighbours.end() ? nullptr : nit->second.get();
        const bool with_trial = trial != nullptr && u == a;
        if (first == nullptr && !with_trial) continue;
        const T* lu = &label(u);
        for (const Cell* c = with_trial ? trial : first; c != nullptr;
             c = (c == trial && with_trial) ? first : c->next.get()) {
            auto vit = labels.find(c->to);
            if (vit == labels.end()) {
                // Only a caller that skipped add_time_point gets here.
                vit = labels.emplace(c->to, T(0)).first;
                if (trial_) trial_->points.push_back(c->to);
                lu = &labels.find(u)->second;
            }
            candidate = *lu;  // re-read: a self-loop may have raised it
            candidate -= c->value;
            if ((candidate - vit->second) > tolerance) {
                if (u == a && c->to == b && c->value == w) return false;
                if (undo) undo->emplace_back(c->to, vit->second);
                vit->second = candidate;
                note_precision(candidate);
                queue.push_back(c->to);
            }
        }
    }
    return true;
}

template <typename K, typename T>
void TemporalNetwork<K, T>::add_le(TNInterpreter<K>& interpreter, const K& a, const K& b, const T& c) {
    const unsigned ia = interpreter.get_id(a);
    const unsigned ib = interpreter.get_id(b);
    add_le(ia, ib, c);
}

template <typename K, typename T>
std::size_t TemporalNetwork<K, T>::point_position(unsigned id) {
    auto it = labels.lower_bound(id);
    if (it == labels.end() || it->first != id) {
        it = labels.emplace_hint(it, id, T(0));
        if (trial_) trial_->points.push_back(id);
    }
    return static_cast<std::size_t>(it - labels.begin());
}

template <typename K, typename T>
void TemporalNetwork<K, T>::add_le(unsigned ia, unsigned ib, const T& c) {
    // Both points are found once: a point inserted before a's position moves it.
    std::size_t pa = point_position(ia);
    const std::size_t points = labels.size();
    const std::size_t pb = point_position(ib);
    if (labels.size() != points && ib < ia) ++pa;
    const Bound<T> bound{c, false};
    if (consistent && add_constraint(ia, ib, bound))
        consistent = propagate_from(ia, ib, bound, labels.nth(pa)->second, labels.nth(pb)->second, nullptr,
                                    undo_log(nullptr));
}

template <typename K, typename T>
void TemporalNetwork<K, T>::add_le_from(unsigned ia, const std::vector<std::pair<unsigned, T>>& targets) {
    thread_local std::vector<unsigned> sorted;
    sorted.clear();
    for (const auto& t : targets) sorted.push_back(t.first);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        for (const auto& [ib, c] : targets) add_le(ia, ib, c);
        return;
    }
    point_position(ia);
    auto found = neighbours.find(ia);
    // The list before the call: the cells this call prepends lead to distinct
    // targets, so only these can hold a constraint towards a later target.
    const CellPtr before = found == neighbours.end() ? CellPtr() : found->second;
    for (const auto& [ib, c] : targets) {
        std::size_t pa = point_position(ia);
        const std::size_t points = labels.size();
        const std::size_t pb = point_position(ib);
        if (labels.size() != points && ib < ia) ++pa;
        const Bound<T> bound{c, false};
        if (!consistent || has_tighter_or_equal(before, ib, bound)) continue;
        CellPtr& head = head_for_change(ia);
        head = make_cell(ib, bound, std::move(head));
        consistent = propagate_from(ia, ib, bound, labels.nth(pa)->second, labels.nth(pb)->second, nullptr,
                                    undo_log(nullptr));
    }
}

template <typename K, typename T>
std::unordered_map<K, T> TemporalNetwork<K, T>::get_min_makespan_solution(
    TNInterpreter<K>& interpreter) const {
    if (!consistent) throw TemporalNetworkIsUnsat("");
    std::unordered_map<K, T> solution;
    for (const auto& [id, value] : labels) {
        const K* key = interpreter.key_of(id);
        if (key == nullptr)
            throw InternalError("The interpreter has no key for time point ") << id << " of the temporal network";
        solution.emplace(*key, value);
    }
    return solution;
}

template <typename K, typename T>
T TemporalNetwork<K, T>::get_value(TNInterpreter<K>& interpreter, const K& key) {
    if (!consistent) throw TemporalNetworkIsUnsat("");
    return label(interpreter.get_id(key));
}

class POTStep;
namespace tp {
class Event;
}

extern template struct TNInterpreter<std::pair<std::shared_ptr<POTStep>, bool>>;
extern template struct TNInterpreter<std::pair<tp::Event*, unsigned long>>;
extern template class TemporalNetwork<std::pair<std::shared_ptr<POTStep>, bool>, rational>;
extern template class TemporalNetwork<std::pair<tp::Event*, unsigned long>, double>;
extern template class TemporalNetwork<std::pair<tp::Event*, unsigned long>, rational>;

}  // namespace ruvel
