/*
 * Casts without a check and returns the state's open_actions() count as a double.
 */
#include "planners/tp/hsize.h"

#include "planners/tp/tp_state.h"

namespace ruvel::tp {

double HSize::operator()(const ruvel::SearchState& state) {
    return static_cast<double>(static_cast<const SearchState&>(state).open_actions());
}

}  // namespace ruvel::tp
