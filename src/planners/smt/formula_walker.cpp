/*
 * Throws the walker's internal errors from ordinary functions, so that the templates in the header
 * need only their declarations.
 */
#include "planners/smt/formula_walker.h"

#include "core/errors.h"

namespace ruvel::smt::walker_detail {

void throw_unexplored() { throw InternalError("Unexplored formula queried to 'memoized_value'"); }

void throw_unknown_kind(std::int32_t kind) {
    throw InternalError(
        "Unknown node type encountered in SMT formula  walking (bug in walker.template). The node type is: ")
        << kind;
}

}  // namespace ruvel::smt::walker_detail
