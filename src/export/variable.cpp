/*
 * Stores an SMV variable's name and shared type; distinct variables with the same name print
 * alike.
 */
#include "export/variable.h"

#include <ostream>

#include "model/builtin_types.h"

namespace ruvel::ltl {

Variable::Variable(const std::string& name, std::shared_ptr<model::TypeBase> type)
    : name_(name), type_(std::move(type)) {}

Variable::~Variable() = default;

std::ostream& operator<<(std::ostream& out, const Variable& variable) { return out << variable.name(); }

}  // namespace ruvel::ltl
