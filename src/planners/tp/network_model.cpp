/*
 * Builds a feed-forward network from a Keras-style JSON text and evaluates it on float vectors.
 * load reads the file in checked blocks and hands the text to from_text, which bounds the nesting,
 * parses, walks the layers once while carrying the current width, and finally runs the model's own
 * tests through predict. Sizes and finite weights are settled while loading, so predict checks
 * only the length of its input. A model that breaks a rule is refused by an exception naming its
 * source, and no partly built network is returned.
 */
#include "planners/tp/network_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "parsers/input_file.h"

namespace ruvel::tp {

using nlohmann::json;

// A layer's activation function; a member of every layer, so not local to
// this file.
enum class Activation { LINEAR, RELU, SIGMOID, TANH, SOFTMAX, SOFTPLUS, SOFTSIGN, ELU, SELU, EXPONENTIAL, SWISH };

namespace {

// "0x00": a byte as the messages show it.
std::string hex_byte(unsigned char byte) {
    // The high four bits pick the first digit and the low four the second: byte 27 has 1 and 11,
    // which gives "0x1b".
    const char* digits = "0123456789abcdef";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

// Every error of reading a model names the model it comes from.
InvalidParameterError model_error(const std::string& source) {
    // Returned with its text unfinished: callers stream the rest of the message onto it inside the
    // throw expression.
    return InvalidParameterError("Network model '") << source << "': ";
}

// Names are compared exactly, case included, so "ReLU" is refused. "swish" and "silu" lead to the
// same activation.
Activation activation_from_name(const std::string& name, const std::string& source) {
    static const std::pair<const char*, Activation> names[] = {
        {"linear", Activation::LINEAR},     {"relu", Activation::RELU},
        {"sigmoid", Activation::SIGMOID},   {"tanh", Activation::TANH},
        {"softmax", Activation::SOFTMAX},   {"softplus", Activation::SOFTPLUS},
        {"softsign", Activation::SOFTSIGN}, {"elu", Activation::ELU},
        {"selu", Activation::SELU},         {"exponential", Activation::EXPONENTIAL},
        {"swish", Activation::SWISH},       {"silu", Activation::SWISH},
    };
    for (const auto& [text, activation] : names) {
        if (name == text) return activation;
    }
    throw model_error(source) << "unsupported activation '" << name << "'";
}

// Far below zero exp(-x) overflows to infinity and the quotient becomes 0, so a finite x still
// gives a value from 0 to 1.
float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Works in place and keeps the vector's length, so the width tracked while loading still holds
// after an activation. Softmax is the one case where an entry's result depends on the others.
void activate(Activation activation, Eigen::VectorXf& v) {
    switch (activation) {
    case Activation::LINEAR:
        return;
    case Activation::RELU:
        v = v.cwiseMax(0.0f);
        return;
    case Activation::SIGMOID:
        v = v.unaryExpr(&sigmoid);
        return;
    case Activation::TANH:
        v = v.array().tanh().matrix();
        return;
    case Activation::SOFTMAX: {
        // Shifted by the largest entry so that exp never overflows.
        float top = v.size() > 0 ? v.maxCoeff() : 0.0f;
        // Entries 1000 and 1000 become exp(0) = 1 each and then 0.5 each; unshifted, both
        // exponentials would be infinite and their quotient NaN.
        v = (v.array() - top).exp().matrix();
        float sum = v.sum();
        // With finite entries the largest contributes exp(0) = 1, so the sum is at least 1. The
        // test leaves an empty vector, whose sum is 0, undivided.
        if (sum > 0) v /= sum;
        return;
    }
    case Activation::SOFTPLUS:
        // Equals log(1 + exp(x)) but never takes exp of a positive number: x = 100 gives
        // log1p(exp(-100)) + 100 = 100, where exp(100) would overflow a float.
        v = v.unaryExpr([](float x) { return std::log1p(std::exp(-std::abs(x))) + std::max(x, 0.0f); });
        return;
    case Activation::SOFTSIGN:
        v = v.unaryExpr([](float x) { return x / (1.0f + std::abs(x)); });
        return;
    case Activation::ELU:
        // expm1 keeps the digits that exp(x) - 1 would lose for x close to zero.
        v = v.unaryExpr([](float x) { return x > 0 ? x : std::expm1(x); });
        return;
    case Activation::SELU: {
        // Being constexpr, both constants can be used in the lambda without a capture. For x = -1
        // the result is 1.0507 * 1.6733 * (exp(-1) - 1), about -1.111.
        constexpr float alpha = 1.6732632423543772f;
        constexpr float scale = 1.0507009873554805f;
        v = v.unaryExpr([](float x) { return scale * (x > 0 ? x : alpha * std::expm1(x)); });
        return;
    }
    case Activation::EXPONENTIAL:
        v = v.array().exp().matrix();
        return;
    case Activation::SWISH:
        v = v.unaryExpr([](float x) { return x * sigmoid(x); });
        return;
    }
}

// The result refers into the given object, so it is valid only as long as the document it belongs
// to. A value that is no object and an object without the key get different messages.
const json& member(const json& object, const char* key, const std::string& where, const std::string& source) {
    if (!object.is_object()) throw model_error(source) << where << " is not an object";
    auto it = object.find(key);
    if (it == object.end()) throw model_error(source) << where << " has no \"" << key << "\"";
    return *it;
}

// The type is tested first because get would otherwise throw the JSON library's own exception,
// which does not name the model.
std::string string_member(const json& object, const char* key, const std::string& where, const std::string& source) {
    const json& value = member(object, key, where, source);
    if (!value.is_string()) throw model_error(source) << "\"" << key << "\" of " << where << " is not a text";
    return value.get<std::string>();
}

// Gives the 6-bit value of a character, 0 to 63, and -1 for anything else. That includes '=', so
// the caller has to tell padding from a bad character.
int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Appends the bytes of one base64 text (standard alphabet, padded).
void decode_base64(const std::string& text, std::vector<unsigned char>& bytes, const std::string& where,
                   const std::string& source) {
    // A length that is a multiple of four lets the loops read text[i + k] up to k = 3 without a
    // bounds check. An empty text passes and adds no bytes.
    if (text.size() % 4 != 0) throw model_error(source) << where << " holds a base64 text of bad length";
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            int digit = base64_digit(c);
            if (digit < 0) {
                // Padding only at the end of the last quadruple, at most two.
                if (c != '=' || !last || k < 2 || (k == 2 && text[i + 3] != '=')) {
                    throw model_error(source) << where << " holds a text that is not base64";
                }
                ++pad;
                digit = 0;
            }
            word = (word << 6) | static_cast<std::uint32_t>(digit);
        }
        // Four 6-bit digits fill the low 24 bits of word, and each cast keeps eight of them.
        // "AQI=" has the digits 0, 16, 8 and one pad, so word is 0x010200: bytes 1 and 2 are
        // appended and the third is dropped.
        bytes.push_back(static_cast<unsigned char>(word >> 16));
        if (pad < 2) bytes.push_back(static_cast<unsigned char>(word >> 8));
        if (pad < 1) bytes.push_back(static_cast<unsigned char>(word));
    }
}

// A value that is no finite float (beyond the float range, infinite or NaN)
// would turn every prediction into an infinity or a NaN.
[[noreturn]] void refuse_non_finite(double value, const std::string& where, const std::string& source) {
    throw model_error(source) << where << " holds a value that is not a finite 32-bit float (" << value << ")";
}

// A float array: JSON numbers, or one or more base64 texts of little-endian
// 32-bit floats. Every value must be a finite float.
std::vector<float> read_floats(const json& value, const std::string& where, const std::string& source) {
    std::vector<float> result;
    // A lone text is wrapped in an array of one, so both forms share the decoding below; the
    // nested call gets an array and goes no deeper.
    if (value.is_string()) return read_floats(json::array({value}), where, source);
    if (!value.is_array()) throw model_error(source) << where << " is not an array of numbers";
    // The first element decides how the whole array is read. An empty array takes the number path
    // and gives an empty vector, which callers refuse or accept by their own size checks.
    if (!value.empty() && value.front().is_string()) {
        std::vector<unsigned char> bytes;
        for (const json& part : value) {
            if (!part.is_string()) throw model_error(source) << where << " mixes texts and other values";
            decode_base64(part.get_ref<const std::string&>(), bytes, where, source);
        }
        // Tested on the joined bytes and not per text, since one float may be split between two
        // texts.
        if (bytes.size() % 4 != 0) throw model_error(source) << where << " does not hold whole 32-bit floats";
        result.resize(bytes.size() / 4);
        for (std::size_t i = 0; i < result.size(); ++i) {
            std::uint32_t word = 0;
            // Assembled from the highest byte down, so the result does not depend on the machine's
            // byte order: bytes 00 00 80 3f give 0x3f800000, which is 1.0f.
            for (int k = 3; k >= 0; --k) word = (word << 8) | bytes[4 * i + static_cast<std::size_t>(k)];
            result[i] = std::bit_cast<float>(word);
            if (!std::isfinite(result[i])) refuse_non_finite(result[i], where, source);
        }
        return result;
    }
    result.reserve(value.size());
    for (const json& x : value) {
        if (!x.is_number()) throw model_error(source) << where << " holds a value that is not a number";
        // The range test that follows is negated so that a NaN, for which the comparison is false,
        // would be refused too.
        const double d = x.get<double>();
        // Checked before the conversion, which is undefined beyond the range.
        if (!(std::abs(d) <= std::numeric_limits<float>::max())) refuse_non_finite(d, where, source);
        result.push_back(static_cast<float>(d));
    }
    return result;
}

// The values of a stored tensor; a "shape", when present, must match them.
std::vector<float> read_tensor(const json& tensor, const std::string& where, const std::string& source) {
    // member refuses a tensor that is not an object, so the lookup of "shape" after it works on an
    // object.
    std::vector<float> values = read_floats(member(tensor, "values", where, source), where, source);
    auto shape = tensor.find("shape");
    if (shape != tensor.end()) {
        if (!shape->is_array()) throw model_error(source) << "the shape of " << where << " is not an array";
        // Starting at 1 makes an empty shape [] stand for a single value.
        std::size_t count = 1;
        for (const json& d : *shape) {
            if (!d.is_number_unsigned()) throw model_error(source) << "the shape of " << where << " is not sizes";
            std::size_t n = d.get<std::size_t>();
            // Divides instead of multiplying so that count * n cannot overflow. With 6 values and
            // shape [2, 4], count is 2 and 6 / 4 is 1, so the second size is refused here. A size
            // of 0 skips the division and makes count 0, which the final comparison accepts only
            // when there are no values.
            if (n != 0 && count > values.size() / n) {
                throw model_error(source) << "the shape of " << where << " does not match its values";
            }
            count *= n;
        }
        if (count != values.size()) {
            throw model_error(source) << "the shape of " << where << " does not match its values";
        }
    }
    return values;
}

// The names of the layers a layer reads from, in the layouts the Keras 2
// ([[[name, node, tensor, kwargs], ...]]) and Keras 3 ([{"args": [tensor
// with "keras_history": [name, node, tensor]]}]) descriptions use.
std::vector<std::string> inbound_layers(const json& layer, const std::string& where, const std::string& source) {
    // Repeats are kept: a layer that is called twice or reads two tensors yields two names, and
    // the caller's test for a single one then refuses it. A layer without inbound nodes yields an
    // empty list, as the first layer of a chain must.
    std::vector<std::string> names;
    auto nodes = layer.find("inbound_nodes");
    if (nodes == layer.end()) return names;
    if (!nodes->is_array()) throw model_error(source) << "the inbound nodes of " << where << " are not an array";
    // Tries both layouts and tells whether one fitted. It adds a name only when it returns true,
    // so a failed try leaves the list as it was.
    auto add_tensor = [&](const json& tensor) {
        if (tensor.is_array() && !tensor.empty() && tensor.front().is_string()) {
            names.push_back(tensor.front().get<std::string>());
            return true;
        }
        if (tensor.is_object()) {
            auto config = tensor.find("config");
            if (config != tensor.end() && config->is_object()) {
                auto history = config->find("keras_history");
                if (history != config->end() && history->is_array() && !history->empty() &&
                    history->front().is_string()) {
                    names.push_back(history->front().get<std::string>());
                    return true;
                }
            }
        }
        return false;
    };
    for (const json& node : *nodes) {
        bool read = false;
        if (node.is_array()) {
            read = true;
            // Once a tensor cannot be read the rest are skipped; the names gathered so far do not
            // matter, because the node is then refused below.
            for (const json& tensor : node) read = read && add_tensor(tensor);
        } else if (node.is_object()) {
            auto args = node.find("args");
            if (args != node.end() && args->is_array()) {
                read = true;
                for (const json& arg : *args) {
                    // An argument is either a tensor or a list of tensors. An array that starts
                    // with a text counts as a tensor, so the list form is tried only after this
                    // fails.
                    if (add_tensor(arg)) continue;
                    if (!arg.is_array()) {
                        read = false;
                        break;
                    }
                    for (const json& tensor : arg) read = read && add_tensor(tensor);
                }
            }
        }
        if (!read) throw model_error(source) << "the inbound nodes of " << where << " cannot be read";
    }
    return names;
}

// A shape as compact JSON for a message, walked with an explicit stack and
// cut after `limit` characters.
std::string shape_text(const json& shape, std::size_t limit = 80) {
    std::string text;
    // Per open array: the array and the index of its next element.
    std::vector<std::pair<const json*, std::size_t>> open;
    const json* next = &shape;
    // Each round writes the value at next, if there is one, then steps on in the innermost open
    // array. [null,4] grows as "[", "null", ",", "4", "]"; after a closing bracket next is null
    // and the round only moves the outer array on.
    while (text.size() <= limit) {
        if (next != nullptr) {
            if (next->is_array()) {
                text += '[';
                open.emplace_back(next, 0);
            } else {
                // Arrays were handled above, so the only structured value left is an object; its
                // contents are not walked.
                text += next->is_structured() ? "{...}" : next->dump();
            }
            next = nullptr;
        }
        if (open.empty()) break;
        // index refers to the stack entry itself, so the increment below is remembered. The
        // reference is taken anew each round because emplace_back may move the entries.
        auto& [array, index] = open.back();
        if (index == array->size()) {
            text += ']';
            open.pop_back();
            continue;
        }
        if (index > 0) text += ',';
        next = &(*array)[index++];
    }
    // A single long value can carry the text past the limit in one step, so the cut is made here
    // and not only by the loop's condition.
    if (text.size() > limit) text = text.substr(0, limit) + "...";
    return text;
}

// The input width of a [batch, width] shape; other ranks are refused.
std::size_t input_width(const json& shape, const std::string& where, const std::string& source) {
    // The batch entry is not looked at: [null, 12] and [32, 12] both give 12. A width of 0 is
    // refused because callers use 0 for "not declared".
    if (!shape.is_array() || shape.size() != 2 || !shape[1].is_number_unsigned() || shape[1].get<std::size_t>() == 0) {
        throw model_error(source) << "unsupported input shape " << shape_text(shape) << " of " << where
                                  << " (only [batch, width] inputs are supported)";
    }
    return shape[1].get<std::size_t>();
}

// The declared input width of a layer's config, 0 when it declares none.
std::size_t declared_input(const json& config, const std::string& where, const std::string& source) {
    // The first key found decides, and a shape it holds that cannot be used is an error; the
    // second key is not tried then.
    for (const char* key : {"batch_input_shape", "batch_shape"}) {
        auto it = config.find(key);
        if (it != config.end()) return input_width(*it, where, source);
    }
    return 0;
}

// Refuses text whose arrays and objects nest deeper than `limit`, before
// the parser builds (and later code walks) such a tree. Brackets inside
// strings do not count; text that is no JSON is left to the parser.
void check_nesting(const std::string& text, std::size_t limit, const std::string& source) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string, which would make later brackets inside it count.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[" passes and a third "[" is refused; brackets and braces share
            // one count.
            if (++depth > limit) throw model_error(source) << "the model nests deeper than " << limit << " levels";
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test above keeps the unsigned count from wrapping round when text that
            // is not valid JSON closes more than it opened.
            --depth;
        }
    }
}

}  // namespace

// One step of a prediction. A dense layer multiplies, adds its bias if it has one and then
// activates; with dense false, weights and bias stay empty and only the activation runs.
struct NetworkModel::Layer {
    bool dense = false;
    Eigen::MatrixXf weights;  // inputs x units
    Eigen::VectorXf bias;     // units; empty without bias
    Activation activation = Activation::LINEAR;
};

// Both are defined after Layer because handling the stored layers needs its complete type.
NetworkModel::NetworkModel() = default;
NetworkModel::~NetworkModel() = default;

// Counts what is stored, dense and activation layers; input and dropout layers leave no entry.
std::size_t NetworkModel::layer_count() const { return layers_.size(); }

// The path also serves as the source name in the messages of from_text. Nothing is parsed until
// the whole file has passed the byte and size checks.
std::unique_ptr<NetworkModel> NetworkModel::load(const std::string& path, std::ostream& messages, float tolerance) {
    std::ifstream in;
    if (!open_input_file(in, path)) throw InvalidParameterError("File '") << path << "' does not exist!";
    // Read in blocks, so that a stream without an end (a device, a pipe) is
    // refused at its first byte that JSON text cannot hold, or at the size
    // bound, before memory runs out.
    std::string text;
    char block[1 << 16];
    auto read_block = [&] {
        try {
            in.read(block, sizeof block);
        } catch (const std::ios_base::failure&) {
            throw InvalidParameterError("Unable to read file '") << path << "'";
        }
        // The byte count is tested and not the stream's state, since a short last block sets the
        // fail bit although its bytes are good. A file of 70000 bytes arrives as 65536, then 4464,
        // then 0, which ends the loop.
        return in.gcount() > 0;
    };
    while (read_block()) {
        const auto count = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < count; ++i) {
            // The unsigned type matters where char is signed: a UTF-8 byte such as 0xc3 would be
            // negative there and pass for a control character.
            const auto byte = static_cast<unsigned char>(block[i]);
            if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
                // text holds the earlier blocks, so the position counts from 1 over the whole
                // file: index 2 of the second block is byte 65536 + 2 + 1 = 65539.
                throw model_error(path) << "not valid JSON (byte " << text.size() + i + 1 << " is the control character "
                                        << hex_byte(byte) << ", which JSON text cannot hold)";
            }
        }
        // Tested before appending, so text never exceeds max_file_bytes; a file of exactly that
        // size is still accepted.
        if (text.size() + count > max_file_bytes) {
            throw model_error(path) << "the file is larger than " << (max_file_bytes >> 20)
                                    << " MiB, more than a model needs";
        }
        text.append(block, count);
    }
    return from_text(text, path, messages, tolerance);
}

// The references taken below point into doc, which lives until the return, and the model copies
// what it keeps. The order matters: nesting is bounded before parsing, layers are built in
// sequence because each needs the width of the one before, and tests run last because they need
// the finished network.
std::unique_ptr<NetworkModel> NetworkModel::from_text(const std::string& text, const std::string& source,
                                                      std::ostream& messages, float tolerance) {
    messages << "Loading network model '" << source << "' ..." << std::endl;
    check_nesting(text, max_nesting, source);
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        throw model_error(source) << "not valid JSON (" << e.what() << ")";
    }
    if (!doc.is_object()) throw model_error(source) << "the model is not a JSON object";

    const json& architecture = member(doc, "architecture", "the model", source);
    std::string model_class = string_member(architecture, "class_name", "the architecture", source);
    const json& config = member(architecture, "config", "the architecture", source);
    bool sequential = model_class == "Sequential";
    if (!sequential && model_class != "Model" && model_class != "Functional") {
        throw model_error(source) << "unsupported model class '" << model_class << "'";
    }
    // A Sequential config may be the array of layers itself or an object with "layers"; the other
    // model classes must use the object form.
    const json& layers = sequential && config.is_array() ? config : member(config, "layers", "the architecture", source);
    if (!layers.is_array() || layers.empty()) throw model_error(source) << "the architecture has no layers";
    const json& params = member(doc, "trainable_params", "the model", source);
    if (!params.is_object()) throw model_error(source) << "the trainable parameters are not an object";

    std::unique_ptr<NetworkModel> model(new NetworkModel());
    std::size_t width = 0;  // the width of the values flowing into the next layer
    std::string previous;   // the name of the layer before, for the chain check
    std::string first_input;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const json& layer = layers[i];
        // Messages number the layer from 1 until its name is known and quote the name from then
        // on.
        std::string where = "layer " + std::to_string(i + 1);
        std::string kind = string_member(layer, "class_name", where, source);
        const json& layer_config = member(layer, "config", where, source);
        if (!layer_config.is_object()) throw model_error(source) << "the config of " << where << " is not an object";
        // The layer's own name wins over the one in its config. The chosen name is what the chain
        // check compares and what selects the layer's trainable parameters, so both must use it.
        std::string name = layer.contains("name") && layer["name"].is_string()
                               ? layer["name"].get<std::string>()
                               : string_member(layer_config, "name", where, source);
        where = "layer '" + name + "'";

        if (!sequential) {
            // A functional model is accepted when its layers form one chain.
            std::vector<std::string> inbound = inbound_layers(layer, where, source);
            // The first layer must read from nothing and each later one from exactly the layer
            // before it. In a chain a, b, c, a layer c that reads both a and b has two names and
            // is refused.
            bool chained = i == 0 ? inbound.empty() : inbound.size() == 1 && inbound.front() == previous;
            if (!chained) {
                throw model_error(source) << "unsupported network topology at " << where
                                          << " (only a chain of layers is supported)";
            }
        }

        if (kind == "InputLayer") {
            if (i != 0) throw model_error(source) << "unsupported input layer " << where << " inside the network";
            width = declared_input(layer_config, where, source);
            if (width == 0) throw model_error(source) << where << " declares no input shape";
            model->input_size_ = width;
            // Stays empty when the network has no input layer; the check of the chain's ends then
            // refuses a functional model.
            first_input = name;
        } else if (kind == "Dense") {
            // Only a first layer can find width still 0. Later dense layers take the width of the
            // values reaching them, and a shape they declare is not consulted.
            if (width == 0) width = declared_input(layer_config, where, source);
            const json& units_value = member(layer_config, "units", where, source);
            // A unit count of 0 must be refused here, because the weight count is divided by it
            // below.
            if (!units_value.is_number_unsigned() || units_value.get<std::size_t>() == 0) {
                throw model_error(source) << "the units of " << where << " are not a positive number";
            }
            std::size_t units = units_value.get<std::size_t>();
            // A missing activation means linear, but one that is present must be a text, so null
            // is refused.
            std::string activation_name = "linear";
            if (layer_config.contains("activation")) {
                activation_name = string_member(layer_config, "activation", where, source);
            }
            bool use_bias = true;
            if (layer_config.contains("use_bias")) {
                if (!layer_config["use_bias"].is_boolean()) {
                    throw model_error(source) << "\"use_bias\" of " << where << " is not a Boolean";
                }
                use_bias = layer_config["use_bias"].get<bool>();
            }
            const json& layer_params = member(params, name.c_str(), "the trainable parameters", source);
            std::vector<float> weights =
                read_floats(member(layer_params, "weights", "the parameters of " + where, source),
                            "the weights of " + where, source);
            // Without a declared input, the first dense layer's width follows
            // from its weights.
            if (width == 0 && weights.size() % units == 0) width = weights.size() / units;
            // Division avoids the overflow that width * units could have. With 3 units and no
            // declared width, 6 weights give width 2; 7 weights leave a remainder, so width stays
            // 0 and the layer is refused, as it is with no weights at all.
            if (weights.size() % units != 0 || weights.size() / units != width || width == 0) {
                throw model_error(source) << where << " has " << weights.size() << " weights, expected " << width
                                          << " x " << units;
            }
            // Reached with a size of 0 only when no input layer came first; later dense layers
            // leave the value alone.
            if (model->input_size_ == 0) model->input_size_ = width;
            // The Eigen maps below only view the local vectors. Assigning them to the layer copies
            // the values, so the layer does not depend on those vectors afterwards.
            Layer dense;
            dense.dense = true;
            dense.activation = activation_from_name(activation_name, source);
            // The weights are stored row by row: input j, unit k at j * units + k.
            dense.weights = Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
                weights.data(), static_cast<Eigen::Index>(width), static_cast<Eigen::Index>(units));
            // With use_bias false the vector stays empty, which predict takes as nothing to add,
            // and a "bias" among the parameters is not read.
            if (use_bias) {
                std::vector<float> bias = read_floats(member(layer_params, "bias", "the parameters of " + where, source),
                                                      "the bias of " + where, source);
                if (bias.size() != units) {
                    throw model_error(source) << where << " has " << bias.size() << " bias values, expected " << units;
                }
                dense.bias = Eigen::Map<const Eigen::VectorXf>(bias.data(), static_cast<Eigen::Index>(units));
            }
            model->layers_.push_back(std::move(dense));
            // The next layer's inputs are this layer's units: after a 12 x 8 layer, a dense layer
            // with 4 units must have 32 weights.
            width = units;
        } else if (kind == "Activation") {
            Layer activation;
            activation.activation = activation_from_name(string_member(layer_config, "activation", where, source), source);
            model->layers_.push_back(std::move(activation));
        } else if (kind == "Dropout") {
            // The identity when predicting.
        } else {
            throw model_error(source) << "unsupported layer type '" << kind << "' (" << where << ")";
        }
        // Catches an activation or dropout layer in first place, since neither can supply a width.
        if (width == 0) throw model_error(source) << where << " comes before any declared input";
        previous = name;
    }
    // An input layer followed by nothing but dropout layers stores no layer and is refused here.
    if (model->layers_.empty() || model->input_size_ == 0) throw model_error(source) << "the network has no layers";
    if (!sequential) {
        // The model's declared input and output must be the ends of the chain.
        auto ends_are = [&](const char* key, const std::string& expected) {
            const json& list = member(config, key, "the architecture", source);
            // The list must hold one entry that is itself an array starting with the name, as in
            // [["a", 0, 0]]; two entries mean a second input or output.
            return list.is_array() && list.size() == 1 && list[0].is_array() && !list[0].empty() &&
                   list[0][0].is_string() && list[0][0].get<std::string>() == expected;
        };
        // previous now names the last layer of the chain, even if that is a dropout layer that was
        // not stored.
        if (first_input.empty() || !ends_are("input_layers", first_input) || !ends_are("output_layers", previous)) {
            throw model_error(source) << "unsupported network topology (the model must have one input and one "
                                         "output at the ends of its chain of layers)";
        }
    }
    model->output_size_ = width;
    messages << "Building network: " << model->layers_.size() << " layers, " << model->input_size_ << " inputs, "
             << model->output_size_ << " outputs" << std::endl;

    auto tests = doc.find("tests");
    // Tests are optional. When present, the first one that fails refuses the whole model.
    if (tests != doc.end()) {
        if (!tests->is_array()) throw model_error(source) << "the tests are not an array";
        std::size_t count = tests->size();
        for (std::size_t t = 0; t < count; ++t) {
            const json& test = (*tests)[t];
            std::string where = "test " + std::to_string(t + 1);
            messages << "Running test " << t + 1 << " of " << count << " ..." << std::endl;
            const json& inputs = member(test, "inputs", where, source);
            const json& outputs = member(test, "outputs", where, source);
            if (!inputs.is_array() || inputs.size() != 1 || !outputs.is_array() || outputs.size() != 1) {
                throw model_error(source) << where << " must have one input and one output";
            }
            std::vector<float> input = read_tensor(inputs[0], "the input of " + where, source);
            std::vector<float> expected = read_tensor(outputs[0], "the output of " + where, source);
            // Besides fitting predict, equal lengths are needed because the loop below indexes
            // expected by the positions of output.
            if (input.size() != model->input_size_ || expected.size() != model->output_size_) {
                throw model_error(source) << where << " does not fit the network's input and output sizes";
            }
            std::vector<float> output = model->predict(input);
            // The tolerance is an absolute difference for each output, whatever its size: with
            // 0.001, an output of 0.5004 passes against 0.5 and 0.502 fails.
            for (std::size_t k = 0; k < output.size(); ++k) {
                // Written so that a NaN on either side fails.
                if (!(std::abs(output[k] - expected[k]) <= tolerance)) {
                    throw model_error(source) << where << " failed: output " << k << " is " << output[k]
                                              << ", the model file expects " << expected[k];
                }
            }
        }
    }
    messages << "Network model '" << source << "' loaded." << std::endl;
    return model;
}

std::vector<float> NetworkModel::predict(const std::vector<float>& input) const {
    if (input.size() != input_size_) {
        throw InvalidParameterError("The network expects ") << input_size_ << " input values, got " << input.size();
    }
    // The values are copied into v, which the layers then overwrite; the caller's input stays as
    // it was.
    Eigen::VectorXf v = Eigen::Map<const Eigen::VectorXf>(input.data(), static_cast<Eigen::Index>(input.size()));
    for (const Layer& layer : layers_) {
        if (layer.dense) {
            // weights is inputs x units, so its transpose times v has one entry per unit: 2 inputs
            // and 3 units make a 3 x 2 matrix times 2 values, giving 3. The result gets its own
            // vector because its length may differ from that of v.
            Eigen::VectorXf next = layer.weights.transpose() * v;
            if (layer.bias.size() > 0) next += layer.bias;
            v = std::move(next);
        }
        // Runs for each layer, dense or not; a dense layer without a named activation passes
        // through the linear case unchanged.
        activate(layer.activation, v);
    }
    return std::vector<float>(v.data(), v.data() + v.size());
}

}  // namespace ruvel::tp
