// Iterator records behind the iterator handles. A record walks a copy of the
// container's elements taken when the iterator was made: the container may
// grow or be rearranged later (a plan given more steps, a set that rehashes)
// without the walk reading freed memory or skipping elements, and the walk
// yields exactly what the container held when the iterator was made. The
// record also holds a shared reference to the object that owns the
// container, so the host may destroy its own handle on that object before
// the walk ends. It keeps the number of the environment its elements belong
// to, so that an iterator of a destroyed environment is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "capi/capi_frame.h"

namespace ruvel::capi {

template <typename Elem>
class IteratorRecord {
public:
    IteratorRecord(std::shared_ptr<const void> owner, std::vector<Elem> elements)
        : owner_(std::move(owner)), elements_(std::move(elements)), environment_(working_environment_number()) {}

    // Writes the element at the position and advances; false at the end,
    // where the position stays. Raises the destroyed-environment error,
    // reading nothing, when the elements' environment is gone; otherwise
    // the running call works in it.
    bool next(Elem& out) {
        enter_environment_number(environment_);
        if (position_ == elements_.size()) return false;
        out = elements_[position_++];
        return true;
    }

private:
    std::shared_ptr<const void> owner_;
    std::vector<Elem> elements_;
    std::uint32_t environment_;
    std::size_t position_ = 0;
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

// A new iterator handle of kind H over the elements of `container` (the
// values of a map), in the container's own order, owned by `owner`.
template <typename H, typename Elem, typename Container>
H make_iterator(std::shared_ptr<const void> owner, const Container& container) {
    std::vector<Elem> elements;
    elements.reserve(container.size());
    for (const auto& entry : container) elements.push_back(detail::element_of(entry));
    return H{new IteratorRecord<Elem>(std::move(owner), std::move(elements))};
}

// The same over a map from key to a list of elements: every element of the
// first list, then of the next one, in the map's order.
template <typename H, typename Elem, typename Map>
H make_nested_iterator(std::shared_ptr<const void> owner, const Map& map) {
    std::vector<Elem> elements;
    for (const auto& [key, list] : map) elements.insert(elements.end(), list.begin(), list.end());
    return H{new IteratorRecord<Elem>(std::move(owner), std::move(elements))};
}

}  // namespace ruvel::capi
