#include "compilers/uncertain_windows.h"

#include <algorithm>
#include <set>

namespace ruvel::model {

namespace {

// The number of the distinct offsets in `writes` (sorted, distinct) above
// `threshold` (at or above it when `or_equal`).
std::size_t above(const std::vector<rational>& writes, const rational& threshold, bool or_equal = false) {
    std::size_t n = 0;
    for (const rational& k : writes) n += (k > threshold || (or_equal && k == threshold)) ? 1 : 0;
    return n;
}

// One offset at which the worlds are compared: a breakpoint, or the middle
// of the open stretch between two breakpoints `before` and `after`.
struct Sample {
    rational at;
    bool point;
    rational before, after;
    bool late = false, early = false;
    // The numbers of offsets written of the states neither world shows.
    std::vector<std::size_t> between = {};
};

// The spans of the samples for which `holds` is true, stretches of
// consecutive samples joined.
template <typename Holds>
std::vector<Span> spans_of(const std::vector<Sample>& samples, Holds holds) {
    std::vector<Span> spans;
    bool open_run = false;
    for (const Sample& s : samples) {
        if (!holds(s)) {
            open_run = false;
            continue;
        }
        const rational& from = s.point ? s.at : s.before;
        const rational& to = s.point ? s.at : s.after;
        if (!open_run) spans.push_back({from, to, !s.point, !s.point});
        spans.back().to = to;
        spans.back().to_open = !s.point;
        open_run = true;
    }
    return spans;
}

}  // namespace

std::vector<Span> joined(std::vector<Span> spans) {
    spans.erase(std::remove_if(spans.begin(), spans.end(), [](const Span& s) { return s.empty(); }), spans.end());
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        if (a.from != b.from) return a.from < b.from;
        return !a.from_open && b.from_open;
    });
    std::vector<Span> out;
    for (const Span& s : spans) {
        if (!out.empty()) {
            Span& last = out.back();
            const bool meets = s.from < last.to || (s.from == last.to && !(last.to_open && s.from_open));
            if (meets) {
                if (s.to > last.to || (s.to == last.to && !s.to_open)) {
                    last.to = s.to;
                    last.to_open = s.to_open;
                }
                continue;
            }
        }
        out.push_back(s);
    }
    return out;
}

WorldSpans world_spans(const rational& shortest, const rational& longest, const RunTime& lower, bool lower_open,
                       const RunTime& upper, bool upper_open, const std::vector<rational>& all_writes) {
    std::vector<rational> writes = all_writes;
    std::sort(writes.begin(), writes.end());
    writes.erase(std::unique(writes.begin(), writes.end()), writes.end());
    WorldSpans result;
    // Every offset some duration puts inside the interval: from the lower
    // end at the shortest duration to the upper end at the longest.
    const Span reach{lower.at(shortest), upper.at(longest), lower_open, upper_open};
    if (reach.empty()) return result;

    std::vector<rational> breaks{reach.from, reach.to};
    for (const rational& d : {shortest, longest}) {
        breaks.push_back(lower.at(d));
        breaks.push_back(upper.at(d));
    }
    for (const rational& k : writes) {
        breaks.push_back(shortest - k);
        breaks.push_back(longest - k);
    }
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    breaks.erase(std::remove_if(breaks.begin(), breaks.end(),
                                [&](const rational& t) { return t < reach.from || t > reach.to; }),
                 breaks.end());
    std::vector<Sample> samples;
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        const bool excluded = (breaks[i] == reach.from && reach.from_open) || (breaks[i] == reach.to && reach.to_open);
        if (!excluded) samples.push_back({breaks[i], true, breaks[i], breaks[i]});
        if (i + 1 < breaks.size())
            samples.push_back({(breaks[i] + breaks[i + 1]) / rational(2), false, breaks[i], breaks[i + 1]});
    }

    for (Sample& s : samples) {
        const rational& t = s.at;
        // The durations that put t inside the interval: [low, high].
        rational low = shortest;
        rational high = longest;
        bool low_open = false;
        bool high_open = false;
        if (upper.from_end) {
            // t <= d - k: d >= t + k.
            const rational bound = t + upper.offset;
            if (bound > low || (bound == low && upper_open)) {
                low = bound;
                low_open = upper_open;
            }
        } else if (t > upper.offset || (t == upper.offset && upper_open)) {
            continue;
        }
        if (lower.from_end) {
            // d - k <= t: d <= t + k.
            const rational bound = t + lower.offset;
            if (bound < high || (bound == high && lower_open)) {
                high = bound;
                high_open = lower_open;
            }
        } else if (t < lower.offset || (t == lower.offset && lower_open)) {
            continue;
        }
        if (high < low || (high == low && (low_open || high_open))) continue;
        // A duration d shows the writes at end - k with d - k < t: those with
        // k > d - t. The longest duration in reach shows the fewest.
        const std::size_t fewest = above(writes, high - t, high_open);
        const std::size_t most = above(writes, low - t);
        const std::size_t late = above(writes, longest - t);
        const std::size_t early = above(writes, shortest - t);
        s.late = late == fewest;
        s.early = early == most;
        for (std::size_t n = fewest; n <= most; ++n)
            if (!(s.late && n == late) && !(s.early && n == early)) s.between.push_back(n);
    }
    result.late = spans_of(samples, [](const Sample& s) { return s.late; });
    result.early = spans_of(samples, [](const Sample& s) { return s.early; });
    std::set<std::size_t> hidden;
    for (const Sample& s : samples) hidden.insert(s.between.begin(), s.between.end());
    for (std::size_t n : hidden) {
        result.between[n] = spans_of(samples, [n](const Sample& s) {
            return std::find(s.between.begin(), s.between.end(), n) != s.between.end();
        });
    }
    return result;
}

std::vector<Span> hidden_spans(const rational& shortest, const rational& longest, std::vector<rational> writes) {
    std::sort(writes.begin(), writes.end());
    writes.erase(std::unique(writes.begin(), writes.end()), writes.end());
    std::vector<Span> spans;
    // In time order the writes run from the largest offset to the smallest:
    // the value written at end - writes[i + 1] lasts until end - writes[i].
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
        const rational& next = writes[i];
        const rational& written = writes[i + 1];
        spans.push_back({shortest - next, longest - written, true, false});
    }
    return joined(spans);
}

}  // namespace ruvel::model
