/*
 * Supplies the symbols that the general translation lacks by asking the encoder for them at each
 * walk. An empty action selects the problem level, which has a start and an end but no duration.
 */
#include "export/anml_to_ltl.h"

#include "core/errors.h"
#include "core/expression_factory.h"
#include "export/ltl_encoder.h"
#include "export/ltl_expression_factory.h"
#include "model/action.h"
#include "model/fluent.h"
#include "model/instance.h"

namespace ruvel::ltl {

AnmlToLtl::AnmlToLtl(Environment& env, LtlEncoder& encoder_, std::shared_ptr<model::ActionImpl> action_)
    : AnmlToSmv(env, encoder_.ltl_factory()), encoder(encoder_), action(std::move(action_)) {}

AnmlToLtl::~AnmlToLtl() = default;

Node* AnmlToLtl::walk_start(Node*) const {
    if (!action) return ltl.make_rational_constant(rational(0));
    return encoder.start_variable(action);
}

Node* AnmlToLtl::walk_end(Node*) const {
    if (!action) return encoder.end_of_time();
    return ltl.make_plus(encoder.start_variable(action), encoder.duration_variable(action));
}

Node* AnmlToLtl::walk_duration(Node*) const {
    if (!action) throw InternalError("Found a duration outside an action");
    return encoder.duration_variable(action);
}

Node* AnmlToLtl::walk_fluent_reference(Node* n) const {
    // Only the name is passed on, so references to one fluent with different arguments ask for the
    // same variable; the problem must be ground before it gets here.
    return encoder.fluent_variable(expressions.get_fluent_from_reference(n)->name());
}

Node* AnmlToLtl::walk_instance_reference(Node* n) const {
    return encoder.instance_constant(expressions.get_instance_from_reference(n));
}

}  // namespace ruvel::ltl
