// Iterator records behind the iterator handles. A record walks one container
// and holds a shared reference to the object that owns the container, so the
// host may destroy its own handle on that object before the walk ends.
#pragma once

#include <memory>
#include <utility>

#include "capi/capi_frame.h"

namespace ruvel::capi {

template <typename Elem>
class IteratorRecord {
public:
    virtual ~IteratorRecord() = default;
    // Writes the element at the position and advances; false at the end,
    // where the position stays.
    virtual bool next(Elem& out) = 0;
};

namespace detail {
template <typename K, typename V>
const V& element_of(const std::pair<const K, V>& entry) {
    return entry.second;
}
template <typename T>
const T& element_of(const T& element) {
    return element;
}
}  // namespace detail

// Walks a map (yielding its values), a sequence or a set in its own order.
template <typename Elem, typename Container>
class RangeIterator : public IteratorRecord<Elem> {
public:
    RangeIterator(std::shared_ptr<const void> owner, const Container& container)
        : owner_(std::move(owner)), current_(container.begin()), end_(container.end()) {}

    bool next(Elem& out) override {
        if (current_ == end_) return false;
        out = detail::element_of(*current_);
        ++current_;
        return true;
    }

private:
    std::shared_ptr<const void> owner_;
    typename Container::const_iterator current_;
    typename Container::const_iterator end_;
};

// Walks a map from key to a list of elements: every element of the first
// list, then of the next one, in the map's order.
template <typename Elem, typename Map>
class NestedRangeIterator : public IteratorRecord<Elem> {
public:
    NestedRangeIterator(std::shared_ptr<const void> owner, const Map& map)
        : owner_(std::move(owner)), outer_(map.begin()), outer_end_(map.end()) {
        skip_empty_lists();
    }

    bool next(Elem& out) override {
        if (outer_ == outer_end_) return false;
        out = *inner_;
        ++inner_;
        if (inner_ == outer_->second.end()) {
            ++outer_;
            skip_empty_lists();
        }
        return true;
    }

private:
    void skip_empty_lists() {
        while (outer_ != outer_end_ && outer_->second.empty()) ++outer_;
        if (outer_ != outer_end_) inner_ = outer_->second.begin();
    }

    std::shared_ptr<const void> owner_;
    typename Map::const_iterator outer_;
    typename Map::const_iterator outer_end_;
    typename Map::mapped_type::const_iterator inner_;
};

// A new iterator handle of kind H over `container`, owned by `owner`.
template <typename H, typename Elem, typename Container>
H make_iterator(std::shared_ptr<const void> owner, const Container& container) {
    IteratorRecord<Elem>* record = new RangeIterator<Elem, Container>(std::move(owner), container);
    return H{record};
}

template <typename H, typename Elem, typename Map>
H make_nested_iterator(std::shared_ptr<const void> owner, const Map& map) {
    IteratorRecord<Elem>* record = new NestedRangeIterator<Elem, Map>(std::move(owner), map);
    return H{record};
}

}  // namespace ruvel::capi
