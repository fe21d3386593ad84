// The SMV encoder's translator of planning expressions: AnmlToSmv with the
// encoder's own symbols. Fluent references become the encoder's variable of
// the fluent (the encoded problem is ground, so arguments are not looked
// at), objects their integer codes, and the time anchors the timing
// variables of the translator's action: start its start variable, end the
// sum of its start and duration variables, duration its duration variable.
// Without an action (problem-level statements) start is the time origin 0
// and end the end-of-time variable. The encoder's tables are read when a
// translation is made, so the encoder may fill them after making its
// translators.
#pragma once

#include <memory>

#include "export/anml_to_smv.h"

namespace ruvel::model {
class ActionImpl;
}

namespace ruvel::ltl {

class LtlEncoder;

class AnmlToLtl : public AnmlToSmv {
public:
    // `action` is empty for the problem-level translator.
    AnmlToLtl(Environment& env, LtlEncoder& encoder, std::shared_ptr<model::ActionImpl> action);
    ~AnmlToLtl() override;

    Node* walk_start(Node* n) const override;
    Node* walk_end(Node* n) const override;
    // The problem level has no duration: InternalError there.
    Node* walk_duration(Node* n) const override;
    // InternalError "Found an unknown fluent: " for a fluent the encoder has
    // no variable for.
    Node* walk_fluent_reference(Node* n) const override;
    // InternalError "Found an unknown instance: " for an object foreign to
    // the encoded problem.
    Node* walk_instance_reference(Node* n) const override;

private:
    LtlEncoder& encoder;
    std::shared_ptr<model::ActionImpl> action;
};

}  // namespace ruvel::ltl
