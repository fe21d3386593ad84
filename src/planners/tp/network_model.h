// A fully connected feed-forward network read from a JSON model file, the
// value network a host trains on the simulator's state vectors.
//
// The file is the JSON conversion of a Keras model: "architecture" holds the
// model's own description (a Sequential or a functional model whose layers
// form one chain), "trainable_params" the weights of every layer by layer
// name, and "tests" input/output pairs that the converter computed with the
// original model. Loading rebuilds the network and runs every stored test, so
// that a file whose weights were mangled or whose layers we would evaluate
// differently is refused at load time and not used with wrong values.
//
// Only what a dense value network needs is read: input layers, dense layers,
// activation layers and dropout (the identity when predicting). Any other
// layer type, a branching graph or an unknown activation is refused with
// InvalidParameterError naming it. Float arrays are accepted as JSON numbers
// or as base64 strings of little-endian 32-bit floats (the converter's
// compact form, possibly split into several strings); a value that is no
// finite float is refused. So is a file nesting deeper than max_nesting, one
// larger than max_file_bytes, and one holding a byte that JSON text cannot
// hold (a control character), which ends the reading of a stream without end.
//
// Arithmetic is in single precision, as in the model's own training.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace ruvel::tp {

class NetworkModel {
public:
    // The largest difference a stored test output may have from ours.
    static constexpr float default_tolerance = 0.0001f;
    // The deepest nesting of arrays and objects a model file may have; a
    // converted model needs about a dozen levels.
    static constexpr std::size_t max_nesting = 128;
    // The largest model file read: a converted value network takes a few
    // megabytes, and its parsed form takes several times its text.
    static constexpr std::size_t max_file_bytes = std::size_t{256} << 20;

    // Reads the file at `path`, builds the network and runs its stored tests,
    // writing one progress line per stage to `messages`. InvalidParameterError
    // when the file cannot be read, is no valid model, uses what we do not
    // support, or fails a test.
    static std::unique_ptr<NetworkModel> load(const std::string& path, std::ostream& messages,
                                              float tolerance = default_tolerance);
    // The same from the text of a model; `source` names it in messages.
    static std::unique_ptr<NetworkModel> from_text(const std::string& text, const std::string& source,
                                                   std::ostream& messages, float tolerance = default_tolerance);

    ~NetworkModel();
    NetworkModel(const NetworkModel&) = delete;
    NetworkModel& operator=(const NetworkModel&) = delete;

    std::size_t input_size() const { return input_size_; }
    std::size_t output_size() const { return output_size_; }
    std::size_t layer_count() const;

    // The network's output for one input vector. InvalidParameterError when
    // the input's length is not input_size().
    std::vector<float> predict(const std::vector<float>& input) const;

    struct Layer;

private:
    NetworkModel();

    std::size_t input_size_ = 0;
    std::size_t output_size_ = 0;
    std::vector<Layer> layers_;
};

}  // namespace ruvel::tp
