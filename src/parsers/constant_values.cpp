#include "parsers/constant_values.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/numeric_constant.h"
#include "core/plain_value.h"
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

bool is_value(const model::ExpressionFactory& f, Node* n) { return model::is_plain_value(f, n); }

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

// The given values whose owner or arguments are not read yet, for each
// constant: a lookup in that constant's table waits for them.
using UnkeyedEntries = std::unordered_map<const model::ConstantImpl*, std::vector<std::size_t>>;

// What reading a given value waits for: the target (owner and arguments) or
// the value of another.
std::size_t target_item(std::size_t i) { return 2 * i; }
std::size_t value_item(std::size_t i) { return 2 * i + 1; }

// Folds a part of a given value, replacing each reference to a constant as
// parsed by the value given to it when that value has been read; the
// targets and values it still waits for are listed in `waits`. `self` is
// the given value read, which a lookup of its own target does not wait for.
class GivenValueReader : public model::ExpressionSimplifier {
public:
    GivenValueReader(Environment& env, const Entries& entries, UnkeyedEntries& unkeyed, const std::vector<bool>& keyed,
                     const std::vector<Node*>& read, std::vector<std::size_t>& waits, std::size_t self)
        : ExpressionSimplifier(env),
          entries_(entries),
          unkeyed_(unkeyed),
          keyed_(keyed),
          read_(read),
          waits_(waits),
          self_(self) {}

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
    // read yet (then waited for), or when entries of the constant whose
    // targets are not read yet may be the one (then waited for).
    Node* entry_value(const model::ConstantImpl& constant, const std::string& owner,
                      const std::vector<Node*>& arguments) const {
        model::ExpressionFactory& f = factory();
        if (auto it = unkeyed_.find(&constant); it != unkeyed_.end()) {
            // Entries read since leave the list, so that it is walked while
            // it has entries to wait for.
            std::vector<std::size_t>& pending = it->second;
            std::size_t kept = 0;
            bool waiting = false;
            for (std::size_t j : pending) {
                if (keyed_[j]) continue;
                pending[kept++] = j;
                if (j == self_) continue;
                waits_.push_back(target_item(j));
                waiting = true;
            }
            pending.resize(kept);
            if (pending.empty()) unkeyed_.erase(it);
            if (waiting) return nullptr;
        }
        std::size_t j = find_entry(f, entries_, &constant, owner, arguments);
        if (j == kNone) return nullptr;
        if (read_[j] == nullptr) {
            waits_.push_back(value_item(j));
            return nullptr;
        }
        return model::value_of_symbol(f, constant, read_[j]);
    }

    const Entries& entries_;
    UnkeyedEntries& unkeyed_;
    const std::vector<bool>& keyed_;
    const std::vector<Node*>& read_;
    std::vector<std::size_t>& waits_;
    std::size_t self_;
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
// arguments) and a name that names nothing. `part_name` says what `part` is
// of the statement: its "value" or its "target".
void refuse_unreadable(const model::ExpressionFactory& f, const model::ProblemInstanceImpl& problem, Node* part,
                       Node* statement, bool read, const char* part_name = "value") {
    for_each_distinct_node(part, [&](Node* n) {
        if (f.is_fluent_reference(n)) refuse_fluent(statement, f.get_fluent_from_reference(n)->name());
        if (f.is_unresolved_symbol(n)) {
            const std::string name = f.get_name_from_unresolved_symbol(n);
            if (names_fluent(problem, name)) refuse_fluent(statement, name);
            if (read) throw UnresolvedSymbolError(name) << " in expression " << print_expression(statement);
        }
        if (read && f.is_constant_reference(n)) {
            throw InvalidParameterError("The ")
                << part_name << " of " << print_expression(statement) << " reads " << print_expression(n)
                << ", which is given no value";
        }
        return NodeVisit::Descend;
    });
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

namespace {

// read_constant_values, with `at` the given value being read.
std::vector<ReadConstantValue> read_values(Environment& env, const model::ProblemInstanceImpl& problem,
                                           const std::vector<GivenConstantValue>& given, std::size_t& at) {
    model::ExpressionFactory& f = env.expression_factory;
    const std::size_t n = given.size();
    std::vector<ReadConstantValue> result(n);
    Entries entries;
    UnkeyedEntries unkeyed;
    std::vector<bool> keyed(n, false);
    std::vector<Node*> read(n, nullptr);
    // Enters the read target of a given value in its constant's table.
    auto enter = [&](std::size_t i) {
        const auto [at, fresh] =
            entries[{given[i].constant.get(), result[i].owner}].emplace(result[i].arguments, i);
        if (!fresh) throw InternalError("It is forbidden to assign a value") << " to a constant more than one time";
        keyed[i] = true;
    };
    for (std::size_t i = 0; i < n; ++i) {
        at = i;
        const auto& arguments = given[i].arguments;
        if (given[i].owner_constant == nullptr &&
            std::all_of(arguments.begin(), arguments.end(), [&](Node* a) { return is_value(f, a); })) {
            result[i].owner = given[i].owner;
            result[i].arguments = arguments;
            enter(i);
        } else {
            unkeyed[given[i].constant.get()].push_back(i);
        }
        if (is_value(f, given[i].value)) read[i] = given[i].value;
    }
    // The owner and arguments of a given value, once read, are objects and
    // numbers.
    auto refuse_target = [&](std::size_t i, Node* part) {
        refuse_unreadable(f, problem, part, given[i].statement, true, "target");
        throw InvalidParameterError("The target of ")
            << print_expression(given[i].statement) << " reads to " << print_expression(part)
            << ", which names no object or number";
    };

    // The target and the value of each given value are read apart, the
    // target first, so that a lookup that needs a target waits for it only,
    // not for the value. Each is new, queued on the stack, open (waiting
    // there for what it reads: one that reads an open one reads itself), or
    // read.
    enum class Mark : std::uint8_t { New, Queued, Open, Read };
    std::vector<Mark> mark(2 * n, Mark::New);
    for (std::size_t i = 0; i < n; ++i) {
        if (keyed[i]) mark[target_item(i)] = Mark::Read;
        if (read[i] != nullptr) mark[value_item(i)] = Mark::Read;
    }
    std::vector<std::size_t> stack;
    std::vector<std::size_t> waits;
    for (std::size_t root = 0; root < 2 * n; ++root) {
        if (mark[root] != Mark::New) continue;
        stack.push_back(root);
        while (!stack.empty()) {
            const std::size_t item = stack.back();
            if (mark[item] == Mark::Read) {
                stack.pop_back();  // queued again, and read since
                continue;
            }
            const std::size_t i = item / 2;
            at = i;
            const bool target = item == target_item(i);
            mark[item] = Mark::Open;
            waits.clear();
            GivenValueReader reader(env, entries, unkeyed, keyed, read, waits, i);
            std::vector<Node*> arguments;
            Node* owner = nullptr;
            Node* value = nullptr;
            if (target) {
                for (Node* a : given[i].arguments) arguments.push_back(reader(a));
                if (given[i].owner_constant != nullptr) owner = reader(given[i].owner_constant);
            } else {
                value = reader(given[i].value);
            }
            bool queued = false;
            for (std::size_t w : waits) {
                if (mark[w] == Mark::Open) {
                    throw InvalidParameterError(target ? "The target of " : "The value of ")
                        << print_expression(given[i].statement) << " reads " << given[w / 2].constant->name()
                        << ", whose value reads it back";
                }
                if (mark[w] == Mark::Read) continue;
                mark[w] = Mark::Queued;
                stack.push_back(w);
                queued = true;
            }
            if (queued) continue;
            if (target) {
                for (Node* a : arguments)
                    if (!is_value(f, a)) refuse_target(i, a);
                if (owner != nullptr) {
                    if (!f.is_instance_reference(owner)) refuse_target(i, owner);
                    result[i].owner = f.get_instance_from_reference(owner)->name();
                } else {
                    result[i].owner = given[i].owner;
                }
                result[i].arguments = std::move(arguments);
                enter(i);
            } else {
                refuse_unreadable(f, problem, value, given[i].statement, true);
                read[i] = value;
            }
            mark[item] = Mark::Read;
            stack.pop_back();
        }
    }
    for (std::size_t i = 0; i < n; ++i) result[i].value = read[i];
    return result;
}

}  // namespace

std::vector<ReadConstantValue> read_constant_values(Environment& env, const model::ProblemInstanceImpl& problem,
                                                    const std::vector<GivenConstantValue>& given,
                                                    std::size_t* reading) {
    std::size_t at = 0;
    try {
        return read_values(env, problem, given, at);
    } catch (...) {
        if (reading != nullptr) *reading = at;
        throw;
    }
}

}  // namespace ruvel
