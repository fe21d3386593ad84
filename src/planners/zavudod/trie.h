// A prefix tree over sequences of keys, used to remember which tuples of
// (position, value) pairs some search state has already made true. A
// registered sequence ends at a node whose `is_end` is set; sequences share
// their common prefixes.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace ruvel {

template <typename T>
struct Trie {
    Trie() = default;
    Trie(const Trie&) = delete;
    Trie& operator=(const Trie&) = delete;
    // Releases the subtree with an explicit stack: a trie is as deep as its
    // longest sequence, which the caller chooses.
    ~Trie() { release_children(); }

    // The child for `key`, made empty when there is none.
    Trie& child(const T& key) {
        auto& slot = children[key];
        if (!slot) slot = std::make_shared<Trie>();
        return *slot;
    }

    // Forgets every registered sequence.
    void clear() {
        release_children();
        is_end = false;
    }

    std::map<T, std::shared_ptr<Trie>> children;
    bool is_end = false;

private:
    void release_children() {
        std::vector<std::shared_ptr<Trie>> pending;
        for (auto& entry : children) pending.push_back(std::move(entry.second));
        children.clear();
        while (!pending.empty()) {
            std::shared_ptr<Trie> node = std::move(pending.back());
            pending.pop_back();
            if (node.use_count() != 1) continue;  // still shared elsewhere
            for (auto& entry : node->children) pending.push_back(std::move(entry.second));
            node->children.clear();
        }
    }
};

}  // namespace ruvel
