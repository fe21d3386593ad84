// Values that the ANML grammar passes between its productions.
#pragma once

#include <memory>
#include <string>

namespace ruvel {

class Node;

namespace model {
class ActionImpl;
class ConstantImpl;
class FluentImpl;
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
};

}  // namespace ruvel
