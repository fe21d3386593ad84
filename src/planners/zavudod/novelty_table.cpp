#include "planners/zavudod/novelty_table.h"

#include <algorithm>
#include <unordered_set>

#include "core/interruption.h"
#include "core/numbers.h"

namespace ruvel::zavudod {

namespace {

// Packed keys hold atom + 1 in fields of this many bits, 0 marking no atom.
constexpr unsigned kFieldBits = 21;
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kFieldBits) - 1;
constexpr std::size_t kNarrowFields = 3;
constexpr std::size_t kWideFields = 6;
// How many keys are hashed and prefetched before they are looked up.
constexpr std::size_t kBatch = 16;
// How many keys a move to a bigger array or another layout carries, or how
// many empty slots a new array gets, between two questions to the
// interruption check: moving a table of a hundred million tuples takes
// seconds.
constexpr unsigned kKeysPerPoll = 1u << 14;

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185ULL;
    h ^= h >> 27;
    h *= 0x81dadef4bc2dd44dULL;
    h ^= h >> 33;
    return h;
}

std::uint64_t hash_key(std::uint64_t key) { return mix(key); }
std::uint64_t hash_key(unsigned __int128 key) {
    return mix(static_cast<std::uint64_t>(key) ^ mix(static_cast<std::uint64_t>(key >> 64)));
}

template <typename Key>
Key pack(const NoveltyTable::Atom* atoms, std::size_t size) {
    Key key = 0;
    for (std::size_t i = size; i > 0; --i) key = (key << kFieldBits) | (Key{atoms[i - 1]} + 1);
    return key;
}

template <typename Key>
std::vector<NoveltyTable::Atom> unpack(Key key) {
    std::vector<NoveltyTable::Atom> atoms;
    for (; key != 0; key >>= kFieldBits) atoms.push_back(static_cast<NoveltyTable::Atom>(key & kFieldMask) - 1);
    return atoms;
}

}  // namespace

std::size_t NoveltyTable::PairHash::operator()(const std::pair<std::size_t, Node*>& p) const {
    return hash_combine(p.first, reinterpret_cast<std::uintptr_t>(p.second));
}

// An open-addressing set of non-zero keys with linear probing, never more
// than half full.
template <typename Key>
class NoveltyTable::FlatSet {
public:
    FlatSet() : slots_(kInitialSlots, 0) {}

    // Room for `more` keys without growing.
    void reserve_for(std::size_t more) {
        while (2 * (size_ + more) > slots_.size()) grow();
    }
    std::size_t home(Key key) const { return hash_key(key) & (slots_.size() - 1); }
    void prefetch(std::size_t slot) const { __builtin_prefetch(&slots_[slot]); }
    // Inserts the key, whose probe starts at `slot`; true when it is new.
    // Needs room (reserve_for).
    bool insert_at(Key key, std::size_t slot) {
        const std::size_t mask = slots_.size() - 1;
        for (;; slot = (slot + 1) & mask) {
            if (slots_[slot] == key) return false;
            if (slots_[slot] == 0) {
                slots_[slot] = key;
                ++size_;
                return true;
            }
        }
    }
    template <typename Visit>
    void for_each(Visit visit) const {
        for (Key key : slots_) {
            if (key != 0) visit(key);
        }
    }
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t kInitialSlots = 1024;

    // The keys move into an array twice as big, which replaces the old one
    // once it holds them all: an interruption on the way leaves the set as
    // it was.
    void grow() {
        std::vector<Key> bigger = zeroed(slots_.size() * 2);
        const std::size_t mask = bigger.size() - 1;
        InterruptionPoll poll(kKeysPerPoll);
        for (Key key : slots_) {
            poll();
            if (key == 0) continue;
            std::size_t slot = hash_key(key) & mask;
            while (bigger[slot] != 0) slot = (slot + 1) & mask;
            bigger[slot] = key;
        }
        slots_.swap(bigger);
    }

    // An array of `size` empty slots, emptied a part at a time: the first
    // write to the pages of a large array is slow, and the check is asked
    // between parts.
    static std::vector<Key> zeroed(std::size_t size) {
        std::vector<Key> slots;
        slots.reserve(size);
        while (slots.size() < size) {
            if (!slots.empty()) stop_if_interrupted();
            slots.resize(std::min(size, slots.size() + kKeysPerPoll), 0);
        }
        return slots;
    }

    std::vector<Key> slots_;
    std::size_t size_ = 0;
};

class NoveltyTable::GeneralSet {
public:
    bool insert(std::vector<Atom> atoms) { return tuples_.insert(std::move(atoms)).second; }
    std::size_t size() const { return tuples_.size(); }

private:
    struct Hash {
        std::size_t operator()(const std::vector<Atom>& atoms) const {
            std::uint64_t seed = atoms.size();
            for (Atom a : atoms) seed = hash_combine(seed, a);
            return seed;
        }
    };
    std::unordered_set<std::vector<Atom>, Hash> tuples_;
};

NoveltyTable::NoveltyTable() { clear(); }

NoveltyTable::~NoveltyTable() = default;

NoveltyTable::Atom NoveltyTable::atom(std::size_t position, Node* value) {
    const auto [it, made] = atoms_.emplace(std::make_pair(position, value), static_cast<Atom>(atoms_.size()));
    if (made && value != past_cap()) {
        if (values_.size() <= position) values_.resize(position + 1, 0);
        ++values_[position];
    }
    return it->second;
}

NoveltyTable::Atom NoveltyTable::atom(std::size_t position, Node* value, std::size_t most) {
    if (auto it = atoms_.find(std::make_pair(position, value)); it != atoms_.end()) return it->second;
    if (position < values_.size() && values_[position] >= most) return atom(position, past_cap());
    return atom(position, value);
}

Node* NoveltyTable::past_cap() {
    // A mark that is no node: it is only compared and hashed.
    static char mark = 0;
    return reinterpret_cast<Node*>(&mark);
}

bool NoveltyTable::fits(Layout layout, std::size_t size) const {
    const bool small_atoms = atoms_.size() < kFieldMask;
    switch (layout) {
        case Layout::Narrow:
            return small_atoms && size <= kNarrowFields;
        case Layout::Wide:
            return small_atoms && size <= kWideFields;
        case Layout::General:
            return true;
    }
    return true;
}

// The tuples move into the new layout's set, which replaces the old ones
// once it holds them all: an interruption on the way leaves the table as it
// was.
void NoveltyTable::widen(std::size_t size) {
    InterruptionPoll poll(kKeysPerPoll);
    std::vector<std::vector<Atom>> held;
    if (narrow_) narrow_->for_each([&](std::uint64_t key) {
        poll();
        held.push_back(unpack(key));
    });
    if (wide_) wide_->for_each([&](unsigned __int128 key) {
        poll();
        held.push_back(unpack(key));
    });
    std::size_t longest = size;
    for (const auto& tuple : held) longest = std::max(longest, tuple.size());
    const Layout layout = fits(Layout::Wide, longest) ? Layout::Wide : Layout::General;
    if (layout == Layout::Wide) {
        auto wide = std::make_unique<FlatSet<unsigned __int128>>();
        wide->reserve_for(held.size());
        for (const auto& tuple : held) {
            poll();
            const auto key = pack<unsigned __int128>(tuple.data(), tuple.size());
            wide->insert_at(key, wide->home(key));
        }
        wide_ = std::move(wide);
    } else {
        auto general = std::make_unique<GeneralSet>();
        for (auto& tuple : held) {
            poll();
            general->insert(std::move(tuple));
        }
        general_ = std::move(general);
    }
    layout_ = layout;
    if (layout_ != Layout::Narrow) narrow_.reset();
    if (layout_ != Layout::Wide) wide_.reset();
}

bool NoveltyTable::insert(const Atom* atoms, std::size_t size, std::size_t count) {
    if (count == 0) return false;
    if (size == 0) {
        const bool fresh = !empty_tuple_;
        empty_tuple_ = true;
        return fresh;
    }
    if (!fits(layout_, size)) widen(size);
    bool added = false;
    // Hashes and prefetches a batch of keys, then looks them up, so that
    // their cache misses overlap.
    auto insert_packed = [&](auto& set, auto tag) {
        using Key = decltype(tag);
        set.reserve_for(count);
        Key keys[kBatch];
        std::size_t slots[kBatch];
        for (std::size_t first = 0; first < count; first += kBatch) {
            const std::size_t n = std::min(kBatch, count - first);
            for (std::size_t i = 0; i < n; ++i) {
                keys[i] = pack<Key>(atoms + (first + i) * size, size);
                slots[i] = set.home(keys[i]);
                set.prefetch(slots[i]);
            }
            for (std::size_t i = 0; i < n; ++i) added = set.insert_at(keys[i], slots[i]) || added;
        }
    };
    switch (layout_) {
        case Layout::Narrow:
            insert_packed(*narrow_, std::uint64_t{});
            break;
        case Layout::Wide:
            insert_packed(*wide_, static_cast<unsigned __int128>(0));
            break;
        case Layout::General:
            for (std::size_t i = 0; i < count; ++i)
                added = general_->insert(std::vector<Atom>(atoms + i * size, atoms + (i + 1) * size)) || added;
            break;
    }
    return added;
}

void NoveltyTable::clear() {
    layout_ = Layout::Narrow;
    narrow_ = std::make_unique<FlatSet<std::uint64_t>>();
    wide_.reset();
    general_.reset();
    empty_tuple_ = false;
}

std::size_t NoveltyTable::size() const {
    const std::size_t held = narrow_ ? narrow_->size() : wide_ ? wide_->size() : general_ ? general_->size() : 0;
    return held + (empty_tuple_ ? 1 : 0);
}

}  // namespace ruvel::zavudod
