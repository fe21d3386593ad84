// Compiles away contains statements: a problem-level statement that asks a
// condition E to hold at some moment within a window. Each becomes an
// open-window fluent and an achieved fluent, timed effects opening and
// closing the window (one open to the plan's end stays open), a goal on the
// achieved fluent and an auxiliary action of duration 1 that may start while
// the window is open, checks E and sets the achieved fluent. Conditions
// bounded by a label and label orderings are rewritten over the achieved
// fluents. A contains condition of an action is compiled the same way, with
// the window opened and closed by the action itself and checked at its
// window's end (see do_computation). A window of one instant, of the
// problem or of an action, becomes the condition at that instant; so does a
// window of an action at the one duration where it holds one instant, for
// which the action gets a variant when it may also run for others (one that
// starts where constraints that read a parameter or the state allow that
// duration), or, for an uncertain duration, throughout when that duration
// ends its interval. Every name
// made avoids the input's names. A contains with a duration, which no
// planner reads, is refused. Plans map back by dropping the steps of the
// auxiliary actions and giving rebuilt actions back their own.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/limited_transformer.h"

namespace ruvel::model {

class ContainsCompiler : public LimitedTransformer {
public:
    explicit ContainsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~ContainsCompiler() override;

    using LimitedTransformer::map_back;
    // Steps of the auxiliary actions leave the plan (the orderings through
    // them are kept between the remaining steps); conjuncts over the added
    // fluents leave the post conditions.
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    void do_computation() override;

    const std::unordered_set<std::shared_ptr<ActionImpl>>& get_contains_actions() const { return contains_actions; }
    const std::unordered_set<Node*>& get_contains_fluents() const { return contains_fluents; }

private:
    // Every auxiliary action made.
    std::unordered_set<std::shared_ptr<ActionImpl>> contains_actions;
    // The argument-free references of every fluent added.
    std::unordered_set<Node*> contains_fluents;
    // Every action rebuilt without its contains conditions, and every
    // variant of one -> the action.
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> rebuilt_actions;

    Node* filter_post_condition(Node* post_condition) const;
    // Whether plans of the result problem may hold a step of `action`.
    void check_known(const std::shared_ptr<ActionImpl>& action) const;
};

}  // namespace ruvel::model
