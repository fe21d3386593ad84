// Removes finite sets from a problem. Every fluent and constant whose type is
// set(T) is replaced by a boolean fluent or constant of the same name with an
// extra element parameter of type T ("_st", last, for a fluent; "st", first,
// for a constant) that holds exactly for the members of the set. Every
// expression of the problem is rewritten over the replacements and every
// action rebuilt around its rewritten expressions; a set assignment becomes
// one boolean effect per element.
//
// Plans map back with their post conditions regrouped into set equalities,
// and time-triggered plans map forward.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "compilers/basic_transformer.h"

namespace ruvel::model {

class FluentImpl;

class SetCompiler : public BasicTransformer {
public:
    // How the caller writes an expression and an action of the compiler's
    // input, which compilers before it may have rewritten (`_R_home(cur)` is
    // `cur.home`): a refusal names the statement, the refused expression
    // and the action so. Unset, they are named as the input writes them.
    struct CallerNames {
        std::function<Node*(Node*)> expression;
        std::function<std::string(const std::shared_ptr<ActionImpl>&)> action;
    };

    explicit SetCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem, CallerNames names = {});
    ~SetCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    ActionTuple map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                         std::vector<Node*> params) const override;
    std::vector<ActionImage> map_forward(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                                         std::vector<Node*> params) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // The statement of the input that a timed statement of the result was
    // compiled from (`[3] held(l2)` from `[3] (c in held)`), for messages;
    // any other expression as it is.
    Node* in_input_terms(Node* statement) const;

private:
    CallerNames names_;

    // A post condition over replacement fluents, regrouped into equalities
    // between set fluent references and set literals.
    Node* map_back_post_condition(Node* post_condition) const;

    // Result action -> the input action it was built from.
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> action_back_map;
    // Input action -> the action built from it.
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> action_forward_map;
    // Timed result statement -> the input statement it was compiled from.
    std::unordered_map<Node*, Node*> statement_back_map;
    // Replacement fluent -> the set fluent it stands for.
    std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>> fluent_back_map;
};

}  // namespace ruvel::model
