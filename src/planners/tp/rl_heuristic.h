// The learned heuristic of the simulator: a value network, trained by a host
// on the simulator's state vectors, reads a state's vector and its single
// output b, a discounted value of the state, becomes a heuristic value.
//
// In value mode ("rlvalue") h = 2 - b, and the weight is 1 so that the search
// orders states by the network alone. In distance mode ("rldistance") the
// network is read as estimating gamma^k for a state k steps from a goal, and
// h = ln(b) / ln(gamma) recovers k, capped at the maximum plan size M: a
// positive b gives a distance in [0, M], b = 0 gives M, a negative b a value
// in [M, 2M], so h falls as b grows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "heuristics/heuristic.h"

namespace ruvel::tp {

class NetworkModel;

namespace ftp {
class RLSimulator;
}

class RLHeuristic : public Heuristic {
public:
    // Reads "rlftp-gamma" and loads the model (messages on standard output).
    // InvalidParameterError when gamma is not strictly between 0 and 1, when
    // the model cannot be loaded, or when its input is not the simulator's
    // state vector or its output not a single value.
    RLHeuristic(Environment& env, ftp::RLSimulator& simulator, const std::string& model_file, bool value_mode);
    ~RLHeuristic() override;

    // The state must be the base of a forward-planner state.
    double operator()(const ruvel::SearchState& state) override;
    // 1 in value mode, else the option "weight".
    double weight() const override;

    // The heuristic value of a network output, always finite: an infinite
    // output counts as the largest float of its sign, a NaN as the lowest
    // float (the worst value).
    static double value_of_output(float output, bool value_mode, double gamma, double max_plan_size);

private:
    ftp::RLSimulator& simulator_;
    std::size_t input_size_;
    double gamma_;
    std::unique_ptr<NetworkModel> model_;
    bool value_mode_;
};

}  // namespace ruvel::tp
