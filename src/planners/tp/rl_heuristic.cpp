#include "planners/tp/rl_heuristic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <iostream>

#include "core/errors.h"
#include "model/environment.h"
#include "planners/tp/ftp/rl_simulator.h"
#include "planners/tp/network_model.h"

namespace ruvel::tp {

RLHeuristic::RLHeuristic(Environment& env, ftp::RLSimulator& simulator, const std::string& model_file,
                         bool value_mode)
    : Heuristic(env),
      simulator_(simulator),
      input_size_(simulator.get_state_size()),
      gamma_(env.configuration.get_float_value("rlftp-gamma")),
      value_mode_(value_mode) {
    // Outside (0, 1) the logarithm of gamma is zero or gives distances of the
    // wrong sign.
    if (!(gamma_ > 0 && gamma_ < 1)) {
        throw InvalidParameterError("The option rlftp-gamma must lie strictly between 0 and 1, not ") << gamma_;
    }
    model_ = NetworkModel::load(model_file, std::cout);
    if (model_->input_size() != input_size_ || model_->output_size() != 1) {
        throw InvalidParameterError("The network model '")
            << model_file << "' maps " << model_->input_size() << " inputs to " << model_->output_size()
            << " outputs; the simulator's state vector has " << input_size_ << " values and needs one output";
    }
}

RLHeuristic::~RLHeuristic() = default;

double RLHeuristic::operator()(const ruvel::SearchState& state) {
    // The simulator's state vectors read networks of doubles; a search whose
    // times outgrow them has exact ones.
    const auto* temporal = dynamic_cast<const ftp::SearchState<double>*>(&static_cast<const tp::SearchState&>(state));
    if (temporal == nullptr)
        throw InternalError("The learned heuristic (rlftp) reads states whose times are doubles: the times of this "
                            "problem need exact ones, which the search used instead");
    const std::vector<float> output = model_->predict(simulator_.get_state_as_float_vec(temporal));
    return value_of_output(output.at(0), value_mode_, gamma_, static_cast<double>(simulator_.max_plan_size()));
}

double RLHeuristic::weight() const { return value_mode_ ? 1.0 : Heuristic::weight(); }

double RLHeuristic::value_of_output(float output, bool value_mode, double gamma, double max_plan_size) {
    // A network with finite weights may still overflow. An infinity is read
    // as the largest float of its sign and a NaN, which says nothing of the
    // state, as the worst output, so that the search never sees a NaN or an
    // infinity and never drops the state.
    constexpr double top = std::numeric_limits<float>::max();
    const double b = std::isnan(output) ? -top : std::clamp<double>(output, -top, top);
    if (value_mode) return 2 - b;
    if (b == 0) return max_plan_size;
    const double c = b < 0 ? (b > -1 ? -b : 1.0) : (b < 1 ? b : 1.0);
    const double d = std::log(c) / std::log(gamma);
    const double capped = d < max_plan_size ? d : max_plan_size;
    return b < 0 ? 2 * max_plan_size - capped : capped;
}

}  // namespace ruvel::tp
