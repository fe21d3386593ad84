// Training data for reinforcement learning gathered by the simulator: for
// each visited state its feature vector and, for every move offered there,
// the move's reward and the successor's feature vector.
#pragma once

#include <iosfwd>
#include <utility>
#include <vector>

namespace ruvel::tp::ftp {

using FeatureVector = std::vector<float>;
// (reward, successor's features); the features are empty for a move without
// a successor.
using SuccessorEntry = std::pair<double, FeatureVector>;
using MemorySample = std::pair<FeatureVector, std::vector<SuccessorEntry>>;
using TrainingMemory = std::vector<MemorySample>;

// One line per sample: "[f1,f2,...];" for the state, then for each entry the
// reward, ":" and "[...];" or "None;" for an entry without successor. Numbers
// are written as doubles with the stream's settings, so a fresh stream gives
// 6 significant digits ("0.333333", "1e-05").
void dump_memory(std::ostream& out, const TrainingMemory& memory);

}  // namespace ruvel::tp::ftp
