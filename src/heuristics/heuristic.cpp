/*
 * Looks up the default heuristic weight in the environment's configuration, uncached.
 */
#include "heuristics/heuristic.h"

#include "model/environment.h"

namespace ruvel {

double Heuristic::weight() const { return env_.configuration.get_float_value("weight"); }

}  // namespace ruvel
