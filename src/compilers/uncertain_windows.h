// Where the statements of an action of uncertain duration may happen, read
// with numbers. The action runs for some duration d from `shortest` (l) to
// `longest` (u); times are offsets from its start. A statement at end - k
// happens somewhere in its window [l - k, u - k].
//
// The uncertainty compiler runs such an action for u and keeps a second copy
// (the sigma fluent) of each fluent its end-anchored effects write: the real
// fluents show the action ending at u (the late world), the copies show it
// ending at l (the early world), its writes at end - k landing at l - k. A
// state of the action's own run at offset t, for a duration d, holds its own
// end-anchored writes made before t, those at end - k with d - k < t; the
// late world shows the writes with u - k < t, the early one those with
// l - k < t. This file finds where each world shows a state some duration
// gives, so that a condition of the action is read in the worlds that stand
// for its possible states and nowhere else.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "core/numbers.h"

namespace ruvel::model {

// A set of offsets from the action's start: from `from` to `to`, each end
// left out when open. Empty when from > to, or from == to with an open end.
struct Span {
    rational from, to;
    bool from_open = false;
    bool to_open = false;

    bool empty() const { return to < from || (to == from && (from_open || to_open)); }
    bool operator==(const Span& other) const = default;
};

// A time of the action: start + offset, or end - offset when `from_end`.
struct RunTime {
    bool from_end;
    rational offset;

    // Its offset from the start when the action runs for `duration`.
    rational at(const rational& duration) const { return from_end ? duration - offset : offset; }
};

// The spans sorted by their start, those that overlap or touch joined.
std::vector<Span> joined(std::vector<Span> spans);

// Where a condition of the action over [lower, upper] (a point when the two
// are equal, each end left out when open) is read in each world: every
// offset t that some duration puts inside the interval, where the world
// shows the state that a duration putting t there gives. `writes` are the
// offsets k (from the end) of the action's end-anchored writes of the fluents
// the condition reads. Where a state a duration gives is shown by neither
// world (two or more of the writes may lie on either side of t), `between`
// names it by the number n of the distinct offsets written, the largest
// ones: it holds the action's writes at those n offsets and none of the
// others.
struct WorldSpans {
    std::vector<Span> late, early;
    std::map<std::size_t, std::vector<Span>> between;
};
WorldSpans world_spans(const rational& shortest, const rational& longest, const RunTime& lower, bool lower_open,
                       const RunTime& upper, bool upper_open, const std::vector<rational>& writes);

// Where one fluent reference, written by the action at end - k for each k of
// `writes`, may hold a value that neither world shows: a value written at
// end - k_i and overwritten at end - k_j (the next write) while the late
// world still shows an older value and the early world a newer one, from
// just after l - k_j up to u - k_i. Joined.
std::vector<Span> hidden_spans(const rational& shortest, const rational& longest, std::vector<rational> writes);

}  // namespace ruvel::model
