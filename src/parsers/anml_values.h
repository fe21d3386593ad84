// Values that the ANML grammar passes between its productions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "parsers/grammar_values.h"

namespace ruvel {

class Node;

namespace model {
class ActionImpl;
class ConstantImpl;
class FluentImpl;
class InstanceImpl;
class ParameterImpl;
class TypeBase;
class UnresolvedType;
class UserTypeImpl;
}  // namespace model

// One element of an annotation list: a string or an expression.
struct ExprOrString {
    bool is_string = false;
    Node* expression = nullptr;
    std::string text;
};

// One member of a class body or one statement of an action or quantifier
// body; exactly one field is set.
struct RuvelStatementSupport {
    std::shared_ptr<model::ActionImpl> action;
    std::shared_ptr<model::UserTypeImpl> user_type;
    std::shared_ptr<model::FluentImpl> fluent;
    std::shared_ptr<model::ConstantImpl> constant;
    Node* expression = nullptr;
    // The line of a statement.
    long line = 0;
};

// The store of the ANML reader's grammar values, one pool per kind.
struct AnmlValues
    : GrammarValues<std::shared_ptr<model::UserTypeImpl>, std::shared_ptr<model::TypeBase>,
                    std::shared_ptr<model::FluentImpl>, std::shared_ptr<model::ConstantImpl>,
                    std::shared_ptr<model::ActionImpl>, std::vector<std::shared_ptr<model::UnresolvedType>>,
                    std::vector<std::shared_ptr<model::InstanceImpl>>, std::vector<std::string>,
                    std::vector<std::shared_ptr<model::ParameterImpl>>, std::vector<ExprOrString>,
                    RuvelStatementSupport, std::vector<RuvelStatementSupport>, std::vector<Node*>> {};

}  // namespace ruvel
