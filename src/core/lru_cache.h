// A map of bounded size that forgets its least recently used entry first.
// Entries live in a list, most recently used first, and a hash index finds an
// entry's list node, so a lookup and an insertion cost one hash each.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace ruvel {

template <typename K, typename V, typename Hash = std::hash<K>, typename Equal = std::equal_to<K>>
class LRUCache {
public:
    explicit LRUCache(std::size_t capacity) : capacity_(capacity) {}

    // The value stored for the key, made the most recently used; null when the
    // key is absent. The pointer is valid until the entry is replaced or
    // evicted.
    V* find(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        if (it->second != entries_.begin()) entries_.splice(entries_.begin(), entries_, it->second);
        return &it->second->second;
    }

    // Stores the value as the most recently used entry, replacing the key's
    // old entry. When that makes one entry too many, the least recently used
    // one goes; with capacity 0 that is the new entry itself.
    void put(const K& key, const V& value) {
        entries_.emplace_front(key, value);
        auto it = index_.find(key);
        if (it != index_.end()) {
            entries_.erase(it->second);
            index_.erase(it);
        }
        index_.emplace(key, entries_.begin());
        if (index_.size() > capacity_) {
            index_.erase(entries_.back().first);
            entries_.pop_back();
        }
    }

    std::size_t size() const { return index_.size(); }
    std::size_t capacity() const { return capacity_; }

private:
    using Entries = std::list<std::pair<K, V>>;

    Entries entries_;
    std::unordered_map<K, typename Entries::iterator, Hash, Equal> index_;
    std::size_t capacity_;
};

}  // namespace ruvel
