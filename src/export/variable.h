// A state variable of an SMV model: a name and the model type that decides
// its SMV declaration (boolean, integer or real). A variable is identified by
// its address: two variables may carry the same name.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace ruvel::model {
class TypeBase;
}

namespace ruvel::ltl {

class Variable {
public:
    Variable(const std::string& name, std::shared_ptr<model::TypeBase> type);
    Variable(const Variable& other) = default;
    virtual ~Variable();

    const std::string& name() const { return name_; }
    std::shared_ptr<model::TypeBase> type() const { return type_; }
    void change_type(std::shared_ptr<model::TypeBase> type) { type_ = std::move(type); }

private:
    std::string name_;
    std::shared_ptr<model::TypeBase> type_;
};

// Writes the name and nothing else.
std::ostream& operator<<(std::ostream& out, const Variable& variable);

}  // namespace ruvel::ltl
