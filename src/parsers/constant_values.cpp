#include "parsers/constant_values.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/numeric_constant.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/type_scope.h"
#include "model/user_type.h"

namespace ruvel {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

using EntryTable = std::unordered_map<std::vector<Node*>, std::size_t>;
// (constant as parsed, owner name) -> arguments -> the given value's index.
using Entries = std::map<std::pair<const model::ConstantImpl*, std::string>, EntryTable>;

bool is_value(const model::ExpressionFactory& f, Node* n) { return f.is_constant(n) || f.is_instance_reference(n); }

// The given value a reference to `constant` of `owner` on `arguments`
// reads: the exact tuple, else, for arguments that are all values, the
// longest given prefix; kNone when there is none.
std::size_t find_entry(const model::ExpressionFactory& f, const Entries& entries, const model::ConstantImpl* constant,
                       const std::string& owner, std::vector<Node*> arguments) {
    auto table = entries.find({constant, owner});
    if (table == entries.end()) return kNone;
    if (auto exact = table->second.find(arguments); exact != table->second.end()) return exact->second;
    if (!std::all_of(arguments.begin(), arguments.end(), [&](Node* a) { return is_value(f, a); })) return kNone;
    while (!arguments.empty()) {
        arguments.pop_back();
        if (auto prefix = table->second.find(arguments); prefix != table->second.end()) return prefix->second;
    }
    return kNone;
}

// Folds a given value, replacing each reference to a constant as parsed by
// the value given to it when that value has been read; the given values it
// still waits for are listed in `waits`.
class GivenValueReader : public model::ExpressionSimplifier {
public:
    GivenValueReader(Environment& env, const Entries& entries, const std::vector<Node*>& read,
                     std::vector<std::size_t>& waits)
        : ExpressionSimplifier(env), entries_(entries), read_(read), waits_(waits) {}

    Node* walk_constant_reference(Node* n) const override {
        model::ExpressionFactory& f = factory();
        auto constant = f.get_constant_from_reference(n);
        std::vector<Node*> arguments = rebuilt_children(n);
        if (Node* value = entry_value(*constant, "", arguments)) return value;
        return f.make_constant_reference(constant, arguments);
    }

    // o.c reads the entry that owner o gives c.
    Node* walk_dot(Node* n) const override {
        model::ExpressionFactory& f = factory();
        Node* object = child_result(n, 0);
        Node* member = n->child(1);
        if (f.is_instance_reference(object) && f.is_constant_reference(member)) {
            auto constant = f.get_constant_from_reference(member);
            if (Node* value = entry_value(*constant, f.get_instance_from_reference(object)->name(),
                                          rebuilt_children(member)))
                return value;
        }
        return ExpressionSimplifier::walk_dot(n);
    }

private:
    // The read value of the entry, null when there is none or it is not
    // read yet (then waited for).
    Node* entry_value(const model::ConstantImpl& constant, const std::string& owner,
                      const std::vector<Node*>& arguments) const {
        model::ExpressionFactory& f = factory();
        std::size_t j = find_entry(f, entries_, &constant, owner, arguments);
        if (j == kNone) return nullptr;
        if (read_[j] == nullptr) {
            waits_.push_back(j);
            return nullptr;
        }
        return model::value_of_symbol(f, constant, read_[j]);
    }

    const Entries& entries_;
    const std::vector<Node*>& read_;
    std::vector<std::size_t>& waits_;
};

// Whether `name` names a fluent of the problem or of one of its user types.
bool names_fluent(const model::ProblemInstanceImpl& problem, const std::string& name) {
    if (problem.fluents.count(name) != 0) return true;
    bool found = false;
    model::walk_nested_user_types(problem, [&](const std::shared_ptr<model::UserTypeImpl>& type, std::size_t) {
        found = found || type->fluents.count(name) != 0;
    });
    return found;
}

[[noreturn]] void refuse_fluent(Node* statement, const std::string& name) {
    throw InvalidParameterError("The initialisation ")
        << print_expression(statement) << " of a constant reads the fluent " << name
        << ": a constant's value and arguments read constants and instances only";
}

// Raises for the first node of `part` that a constant's value cannot read:
// a fluent, as a reference or by name; once the value is read (`read`), also
// a constant reference left in it (a constant without a value for its
// arguments) and a name that names nothing.
void refuse_unreadable(const model::ExpressionFactory& f, const model::ProblemInstanceImpl& problem, Node* part,
                       Node* statement, bool read) {
    std::vector<Node*> todo{part};
    std::unordered_set<Node*> seen;
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (n == nullptr || !seen.insert(n).second) continue;
        if (f.is_fluent_reference(n)) refuse_fluent(statement, f.get_fluent_from_reference(n)->name());
        if (f.is_unresolved_symbol(n)) {
            const std::string name = f.get_name_from_unresolved_symbol(n);
            if (names_fluent(problem, name)) refuse_fluent(statement, name);
            if (read) throw UnresolvedSymbolError(name) << " in expression " << print_expression(statement);
        }
        if (read && f.is_constant_reference(n)) {
            throw InvalidParameterError("The value of ")
                << print_expression(statement) << " reads " << print_expression(n) << ", which is given no value";
        }
        for (std::size_t i = n->arity; i > 0; --i) todo.push_back(n->child(i - 1));
    }
}

}  // namespace

void refuse_fluent_reads(const model::ExpressionFactory& f, const model::ProblemInstanceImpl& problem, Node* part,
                         Node* statement) {
    refuse_unreadable(f, problem, part, statement, false);
}

std::vector<Node*> written_out_forall(
    Environment& env, const model::ProblemInstanceImpl& problem, Node* statement,
    const std::function<std::shared_ptr<model::TypeBase>(const model::ParameterImpl&)>& type_of) {
    model::ExpressionFactory& f = env.expression_factory;
    using Bindings = std::unordered_map<Node*, Node*>;
    // A part of the statement still to write out, with the values of the
    // variables around it and the annotation it takes (null for none).
    struct Part {
        Node* node;
        std::shared_ptr<const Bindings> bound;
        Node* interval;
    };
    auto refuse = [&](const char* why) {
        return InvalidParameterError("The forall ") << print_expression(statement) << " cannot be written out: " << why;
    };
    model::DomainCache domains;
    std::vector<Node*> out;
    std::vector<Part> todo{{statement, std::make_shared<const Bindings>(), nullptr}};
    while (!todo.empty()) {
        Part part = std::move(todo.back());
        todo.pop_back();
        Node* n = part.node;
        if (f.is_temporal_expression(n) && f.is_forall(n->child(1))) {
            if (part.interval != nullptr) throw refuse("a statement under it has a time of its own");
            todo.push_back({n->child(1), part.bound, n->child(0)});
            continue;
        }
        if (f.is_forall(n)) {
            const auto& variables = f.get_parameters_from_forall(n);
            std::vector<std::shared_ptr<model::TypeBase>> types;
            for (const auto& variable : variables) {
                auto type = type_of(*variable);
                if (!type->is_finite_domain() || type->kind() == model::TypeBase::SET)
                    throw refuse("the values of a variable cannot be listed");
                types.push_back(std::move(type));
            }
            // Made in order and pushed back to front, so that the statements
            // come out in the order of the values and of the body.
            std::vector<Part> made;
            const bool counted = model::for_each_value_tuple(
                env, problem.instance_map, domains, types, [&](const std::vector<Node*>& values) {
                    auto bound = std::make_shared<Bindings>(*part.bound);
                    for (std::size_t k = 0; k < variables.size(); ++k)
                        (*bound)[f.make_unresolved_symbol(variables[k]->name(), {})] = values[k];
                    for (Node* body : *n) made.push_back({body, bound, part.interval});
                });
            if (!counted) throw refuse("it has more values than can be counted");
            for (auto it = made.rbegin(); it != made.rend(); ++it) todo.push_back(std::move(*it));
            continue;
        }
        Node* e = n;
        if (!part.bound->empty()) e = model::ExpressionSubstituter(env, *part.bound, {}, false)(n);
        if (part.interval != nullptr) {
            if (f.is_temporal_expression(e)) throw refuse("a statement under it has a time of its own");
            e = f.make_temporal_expression(part.interval, e);
        }
        out.push_back(e);
    }
    return out;
}

std::vector<Node*> read_constant_values(Environment& env, const model::ProblemInstanceImpl& problem,
                                        const std::vector<GivenConstantValue>& given) {
    model::ExpressionFactory& f = env.expression_factory;
    const std::size_t n = given.size();
    Entries entries;
    std::vector<Node*> read(n, nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        entries[{given[i].constant.get(), given[i].owner}].emplace(given[i].arguments, i);
        if (is_value(f, given[i].value)) read[i] = given[i].value;
    }

    // A given value is new, queued on the stack, open (waiting there for the
    // values it reads: one that reads an open value reads itself), or read.
    enum class Mark : std::uint8_t { New, Queued, Open, Read };
    std::vector<Mark> mark(n, Mark::New);
    for (std::size_t i = 0; i < n; ++i)
        if (read[i] != nullptr) mark[i] = Mark::Read;
    std::vector<std::size_t> stack;
    std::vector<std::size_t> waits;
    for (std::size_t root = 0; root < n; ++root) {
        if (mark[root] != Mark::New) continue;
        stack.push_back(root);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            if (mark[i] == Mark::Read) {
                stack.pop_back();  // queued again, and read since
                continue;
            }
            mark[i] = Mark::Open;
            waits.clear();
            Node* value = GivenValueReader(env, entries, read, waits)(given[i].value);
            bool queued = false;
            for (std::size_t j : waits) {
                if (mark[j] == Mark::Open) {
                    throw InvalidParameterError("The value of ")
                        << print_expression(given[i].statement) << " reads " << given[j].constant->name()
                        << ", whose value reads it back";
                }
                if (mark[j] == Mark::Read) continue;
                mark[j] = Mark::Queued;
                stack.push_back(j);
                queued = true;
            }
            if (queued) continue;
            refuse_unreadable(f, problem, value, given[i].statement, true);
            read[i] = value;
            mark[i] = Mark::Read;
            stack.pop_back();
        }
    }
    return read;
}

}  // namespace ruvel
