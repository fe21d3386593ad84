// Hash of a std::pair: the first member's hash combined with the second's.
// Pointers and shared pointers hash to the address they hold, a Node* to its
// serial number (see core/node.h), so pair-keyed containers of nodes are
// independent of memory addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

template <typename A, typename B>
struct std::hash<std::pair<A, B>> {
    std::size_t operator()(const std::pair<A, B>& p) const noexcept {
        std::uint64_t h = std::hash<A>{}(p.first);
        const std::uint64_t s = std::hash<B>{}(p.second);
        h ^= s + 0x9e3779b9ULL + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};
