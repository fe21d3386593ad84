// Names for what a compiler adds to a problem. Every compiler that makes
// names seeds one FreshNames with every name of its input problem and takes
// all its names from it, so that a name it makes never equals a name of the
// input (a symbol or a parameter, at any depth of nesting) nor a name it made
// before: a problem read back from the output then means the same.
//
// Symbols (actions, fluents, constants, user types, instances, labels) share
// one space. A parameter name only has to differ from every symbol, whose
// reference it would hide inside its scope, and from the other parameters of
// its scope; a symbol name differs from every parameter name too.
//
// A compiler keeps the names it has always made (`move_s`, `_is_active_T`)
// whenever they are free; numbered names rise from a counter of the
// compiler's own, which rises only while a candidate is taken: the variants
// of move, then of pick, come out as move0, move1, pick1, pick2.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace ruvel::model {

class ParameterImpl;
class ProblemInstanceImpl;

class FreshNames {
public:
    FreshNames() = default;
    // Seeded with every name of `problem` (reserve_names_of) when first asked,
    // so that a compiler that makes no name does not gather them; `problem`
    // must outlive this object or be null.
    explicit FreshNames(const ProblemInstanceImpl* problem) : unseeded_(problem) {}

    // Marks every name of `problem` as taken: its user types, fluents,
    // constants, actions, instances and labels, the members of its user types
    // at any depth, the parameters of all of them and the variables of its
    // quantifiers.
    void reserve_names_of(const ProblemInstanceImpl& problem);
    // Marks `name` as a taken symbol name.
    void reserve(const std::string& name) { symbols_.insert(name); }

    // Whether a symbol named `name` would clash.
    bool is_taken(const std::string& name) {
        seed();
        return symbols_.count(name) != 0 || parameters_.count(name) != 0;
    }
    // Marks `name` as taken and hands it out; the reference stays valid as
    // long as this object. For a compiler's own rule of candidates, tried
    // with is_taken.
    const std::string& take(const std::string& name) {
        seed();
        return *symbols_.insert(name).first;
    }
    // `base` followed by `counter`, raised while the candidate is taken.
    const std::string& numbered(const std::string& base, unsigned long& counter);
    // `base` itself when it is free, else numbered(base, counter).
    const std::string& plain_or_numbered(const std::string& base, unsigned long& counter);

    // A name for a new parameter beside `others`: `base` when no symbol and
    // none of `others` bears it, else `base` followed by the first number from
    // 0 that is free. Later symbol names avoid it.
    std::string parameter(const std::string& base, const std::vector<std::shared_ptr<ParameterImpl>>& others);
    // The same with `base` always followed by `counter`, raised while the
    // candidate is taken.
    std::string numbered_parameter(const std::string& base, unsigned long& counter,
                                   const std::vector<std::shared_ptr<ParameterImpl>>& others);

private:
    void seed() {
        if (unseeded_ == nullptr) return;
        const ProblemInstanceImpl* problem = unseeded_;
        unseeded_ = nullptr;
        reserve_names_of(*problem);
    }
    bool is_free_parameter(const std::string& name, const std::vector<std::shared_ptr<ParameterImpl>>& others);

    const ProblemInstanceImpl* unseeded_ = nullptr;
    std::unordered_set<std::string> symbols_;
    std::unordered_set<std::string> parameters_;
};

}  // namespace ruvel::model
