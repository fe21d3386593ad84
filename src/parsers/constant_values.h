// The values that statements give constants while a problem is read, read to
// values before the constants are made. A value may read other constants
// (`constant integer k := j + 1;`, `k(l2) := k(l1) + 1;`, `t1.limit :=
// base;`): it reads the value given to them, wherever the statement that
// gives it is written, so that the constants made hold values alone and
// never refer to the constants as parsed, which do not outlive the reading.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/node.h"

namespace ruvel {

class Environment;

namespace model {
class ConstantImpl;
class ExpressionFactory;
class ParameterImpl;
class ProblemInstanceImpl;
class TypeBase;
}  // namespace model

// One value a statement gives a constant: the constant as parsed, the name
// of the object that owns the entry ("" for none), the entry's arguments
// (which may read constants: `k(c) := 2`), the value (constants folded,
// other constants still read as parsed), the statement, for messages, and,
// for an entry given through a constant that holds its owner (`rc.seats :=
// 3` with `constant Vehicle rc := b1;`), that constant's reference as
// parsed (then `owner` is "").
struct GivenConstantValue {
    std::shared_ptr<model::ConstantImpl> constant;
    std::string owner;
    std::vector<Node*> arguments;
    Node* value;
    Node* statement;
    Node* owner_constant = nullptr;
};

// A given value as read: the owner's name, the arguments and the value, all
// values.
struct ReadConstantValue {
    std::string owner;
    std::vector<Node*> arguments;
    Node* value;
};

// The statements that `statement`, a forall or a forall under a time
// annotation as read (names not yet resolved), stands for, written out: one
// per value of its variables and statement of its body, nested foralls
// written out too, each variable replaced by its value (an instance
// reference or a number) and the annotation put on each. So a forall that
// gives constants values (`forall(L y) { k(y) := 1; };`) gives them as the
// statements written one by one do. `type_of` gives each variable's type.
// Raises InvalidParameterError naming the statement for a variable whose
// values cannot be listed, for more values than 64 bits count, and for a
// statement with a time annotation of its own under an annotated forall.
std::vector<Node*> written_out_forall(
    Environment& env, const model::ProblemInstanceImpl& problem, Node* statement,
    const std::function<std::shared_ptr<model::TypeBase>(const model::ParameterImpl&)>& type_of);

// Raises InvalidParameterError naming `statement`, a constant
// initialisation, when `part`, its value or an argument, reads a fluent of
// `problem` (as a fluent reference, or as a name the constant phase leaves
// unresolved): a constant's value cannot change.
void refuse_fluent_reads(const model::ExpressionFactory& f, const model::ProblemInstanceImpl& problem, Node* part,
                         Node* statement);

// Each given value read, in order: its owner and arguments read to the
// objects and numbers they name (`k(c) := 2` with `constant L c := l2;` is
// the entry of k(l2), as `k(l2) := 2` is), then its value. A reference to a
// constant reads the entry its arguments find (the exact tuple, else the
// longest given prefix, as a constant's table is read), once every entry of
// that constant is known, and a member `o.c` reads the entry of owner o.
// Raises, naming the statement: InvalidParameterError when a value or
// target reads a constant given no value for its arguments ("The value of
// ... reads j, which is given no value", "The target of ..."), reads itself
// through other values ("... reads k, whose value reads it back"), or reads
// a fluent of `problem`; UnresolvedSymbolError for a name that names
// nothing; InternalError "It is forbidden to assign a value to a constant
// more than one time" when two entries read to one owner and tuple; where it
// raises, `reading`, when given, is set to the index of the given value it
// was reading. Works with an explicit stack; each value is read once, and
// once more for each value it waits for.
std::vector<ReadConstantValue> read_constant_values(Environment& env, const model::ProblemInstanceImpl& problem,
                                                    const std::vector<GivenConstantValue>& given,
                                                    std::size_t* reading = nullptr);

}  // namespace ruvel
