// Names for what a compiler adds to a problem. A name is handed out at most
// once and never equals a name reserved before (the input's own names, where
// the compiler must not clash with them). Numbered names take one counter,
// shared by every base, that rises only while a candidate is taken: the
// parts of move, then of pick, come out as move0, move1, pick1, pick2.
#pragma once

#include <string>
#include <unordered_set>

namespace ruvel::model {

class ProblemInstanceImpl;

class FreshNames {
public:
    explicit FreshNames(unsigned long first_number = 0) : counter_(first_number) {}

    // Marks `name` as taken.
    void reserve(const std::string& name) { used_.insert(name); }
    // Marks every top-level name of `problem` as taken: its actions,
    // fluents, constants, user types, instances and labels.
    void reserve_names_of(const ProblemInstanceImpl& problem);

    // `base` immediately followed by the counter. The reference stays valid
    // as long as this object.
    const std::string& numbered(const std::string& base);
    // `base` itself when it is free, else numbered(base).
    const std::string& plain_or_numbered(const std::string& base);

private:
    unsigned long counter_;
    std::unordered_set<std::string> used_;
};

}  // namespace ruvel::model
