// A registry of live objects kept unique by content, holding them weakly.
//
// Lookup goes by the content hash and equality of the family; removal goes by
// the object's address through a separate index, so that withdrawing a dying
// object costs no walk over the registry and never applies the content
// functors to it (two registered objects may become equal after registration,
// for example when the types they compared by have both died).
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ruvel::model {

template <typename T, typename Hash, typename Equality>
class WeakRegistry {
public:
    // The live registered object equal to `probe`, or an empty pointer.
    std::shared_ptr<T> find(const T* probe) const {
        auto bucket = buckets_.find(Hash{}(probe));
        if (bucket == buckets_.end()) return nullptr;
        for (const T* candidate : bucket->second) {
            if (!Equality{}(candidate, probe)) continue;
            if (auto live = index_.at(candidate).second.lock()) return live;
        }
        return nullptr;
    }

    // Enters a live object; the caller has checked that no equal one exists.
    void insert(const std::shared_ptr<T>& object) {
        const T* key = object.get();
        std::size_t h = Hash{}(key);
        auto& bucket = buckets_[h];
        bucket.push_back(key);
        try {
            index_.emplace(key, Entry{h, object});
        } catch (...) {
            bucket.pop_back();
            if (bucket.empty()) buckets_.erase(h);
            throw;
        }
    }

    // Withdraws the entry of exactly this object; an unknown address changes nothing.
    void remove(const T* key) {
        auto it = index_.find(key);
        if (it == index_.end()) return;
        auto bucket = buckets_.find(it->second.first);
        if (bucket != buckets_.end()) {
            auto& v = bucket->second;
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (v[i] == key) {
                    v[i] = v.back();
                    v.pop_back();
                    break;
                }
            }
            if (v.empty()) buckets_.erase(bucket);
        }
        index_.erase(it);
    }

    std::size_t size() const { return index_.size(); }
    bool contains(const T* key) const { return index_.count(key) != 0; }

private:
    using Entry = std::pair<std::size_t, std::weak_ptr<T>>;
    // Content hash -> the registered objects with that hash.
    std::unordered_map<std::size_t, std::vector<const T*>> buckets_;
    // Address -> (content hash at registration, weak reference).
    std::unordered_map<const T*, Entry> index_;
};

}  // namespace ruvel::model
