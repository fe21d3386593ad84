// A list of lists of dense integer ids stored flat (compressed rows): row i
// holds items[begin[i], begin[i + 1]). The heuristics keep their condition
// indexes, added atoms and normal forms this way, so that an evaluation walks
// contiguous memory instead of node-keyed hash containers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ruvel {

using Id = std::uint32_t;

class IdLists {
public:
    IdLists() : begin_{0} {}

    void push(Id item) { items_.push_back(item); }
    // Ends the current row; the next push starts row size().
    void close_row() { begin_.push_back(static_cast<Id>(items_.size())); }

    std::size_t size() const { return begin_.size() - 1; }
    std::span<const Id> row(std::size_t i) const {
        return {items_.data() + begin_[i], items_.data() + begin_[i + 1]};
    }

private:
    std::vector<Id> begin_;
    std::vector<Id> items_;
};

}  // namespace ruvel
