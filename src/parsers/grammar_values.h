// What a reader owns for the length of one parse: the values that the
// grammar's productions make and hand on through the parser's stack, the
// texts of the tokens, and the parser's stacks once they outgrow their first
// room. The generated parsers keep plain pointers to all of these, so a
// parse that fails half-way (an error is raised from inside the parser)
// leaves nothing behind: everything goes with the reader's store.
#pragma once

#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ruvel {

class Node;

// The values of one type. A value given back by the production that
// consumed it is emptied (a list keeps its room) and made again later.
template <typename T>
class ValuePool {
public:
    T* make() {
        if (free_.empty()) return &values_.emplace_back();
        T* value = free_.back();
        free_.pop_back();
        return value;
    }

    void give_back(T* value) {
        if constexpr (requires { value->clear(); }) {
            value->clear();
        } else {
            *value = T();
        }
        free_.push_back(value);
    }

private:
    std::deque<T> values_;
    std::vector<T*> free_;
};

// A value taken from the parser's stack by the production that consumes it:
// back to its pool when the action ends, unless the action hands it on as
// its own value.
template <typename T>
class Taken {
public:
    Taken(ValuePool<T>& pool, T* value) : pool_(pool), value_(value) {}
    ~Taken() {
        if (value_ != nullptr) pool_.give_back(value_);
    }
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;

    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    // Hands the value on: the caller puts it on the stack again.
    T* release() { return std::exchange(value_, nullptr); }

private:
    ValuePool<T>& pool_;
    T* value_;
};

// The parser's three stacks (states, values, locations) once they outgrow
// the room the parser starts with; each growth doubles them.
class ParserStacks {
public:
    // Moves the `used` bytes of each stack into stacks of twice `*size`
    // entries and points the parser at them.
    template <typename State, typename Value, typename Location>
    void grow(State** states, std::size_t state_bytes, Value** values, std::size_t value_bytes,
              Location** locations, std::size_t location_bytes, long* size) {
        const auto entries = static_cast<std::size_t>(*size) * 2;
        move_to(states_, entries * sizeof(State), states, state_bytes);
        move_to(values_, entries * sizeof(Value), values, value_bytes);
        move_to(locations_, entries * sizeof(Location), locations, location_bytes);
        *size = static_cast<long>(entries);
    }

    void clear() {
        states_ = Bytes();
        values_ = Bytes();
        locations_ = Bytes();
    }

private:
    // Kept as double words so that every kind of entry is aligned.
    using Bytes = std::vector<long double>;

    template <typename Entry>
    static void move_to(Bytes& storage, std::size_t bytes, Entry** stack, std::size_t used) {
        Bytes larger((bytes + sizeof(long double) - 1) / sizeof(long double));
        std::memcpy(larger.data(), *stack, used);
        storage.swap(larger);
        *stack = reinterpret_cast<Entry*>(storage.data());
    }

    Bytes states_;
    Bytes values_;
    Bytes locations_;
};

// The store of one reader: a pool per value type, the token texts (each
// distinct text kept once) and the parser's stacks.
template <typename... Ts>
class GrammarValues {
public:
    template <typename T>
    T* make() {
        return std::get<ValuePool<T>>(pools_).make();
    }
    // A value made with `content`.
    template <typename T, typename V>
    T* make(V&& content) {
        T* value = make<T>();
        *value = std::forward<V>(content);
        return value;
    }
    // A list made with one element.
    template <typename T, typename E>
    T* one(E&& element) {
        T* list = make<T>();
        list->push_back(std::forward<E>(element));
        return list;
    }
    template <typename T>
    Taken<T> take(T* value) {
        return Taken<T>(std::get<ValuePool<T>>(pools_), value);
    }
    // Token texts stay in the store: taking one hands out the text itself.
    const std::string* take(const std::string* text) { return text; }

    // The kept copy of a token's text.
    const std::string* text(const std::string& token) { return &*texts_.insert(token).first; }

    // The node that `make` gives for a kept text (see text()), asked of
    // `make` the first time only: a name used again is found by the address
    // of its text instead of the text.
    template <typename Make>
    Node* symbol(const std::string* text, Make&& make) {
        auto it = symbols_.find(text);
        if (it != symbols_.end()) return it->second;
        Node* made = make(*text);
        symbols_.emplace(text, made);
        return made;
    }

    ParserStacks& stacks() { return stacks_; }

private:
    std::tuple<ValuePool<Ts>...> pools_;
    std::unordered_set<std::string> texts_;
    std::unordered_map<const std::string*, Node*> symbols_;
    ParserStacks stacks_;
};

}  // namespace ruvel
