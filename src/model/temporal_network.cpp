// The network instances the library uses, compiled once here.
#include "model/temporal_network.h"

namespace ruvel {

template struct TNInterpreter<std::pair<std::shared_ptr<POTStep>, bool>>;
template struct TNInterpreter<std::pair<tp::Event*, unsigned long>>;
template class TemporalNetwork<std::pair<std::shared_ptr<POTStep>, bool>, rational>;
template class TemporalNetwork<std::pair<tp::Event*, unsigned long>, double>;
template class TemporalNetwork<std::pair<tp::Event*, unsigned long>, rational>;

}  // namespace ruvel
