/*
 * Checks how a network stored as JSON is loaded and evaluated. A test starts from the value
 * network on disk or from a small model written out in place, sends it through NetworkModel::load
 * or NetworkModel::from_text, and then looks at the predictions, the report on the message stream
 * or the text of the InvalidParameterError. Refusals are mostly tested by editing a parsed copy of
 * the good model, so that the edit is what the error must name. Loading also runs the examples
 * stored in the model, so a wrong result can surface as a load error before predict is called.
 */
#include "planners/tp/network_model.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace ruvel::tp {
namespace {

using nlohmann::json;

// The shipped model: 3 inputs, a dense layer of 2 ReLU units with weights
// [[1, -1], [0.5, 2], [-2, 0.25]] (input by unit) and bias [0.1, -0.5], a
// dropout layer, and one linear unit with weights [0.5, -1] and bias 0.25.
const std::string model_path = std::string(RUVEL_SOURCE_DIR) + "/tests/planners/rl/value_network.json";

// Parsed anew on each call, so a test may change its copy without touching the others. A file that
// cannot be opened gives the parser no text, and the json exception it throws fails the calling
// test.
json shipped_model() {
    std::ifstream in(model_path);
    return json::parse(in);
}

// Goes through text rather than handing over the parsed document, so an edited model passes the
// same checks as one written by hand. A refusal reaches the caller as an InvalidParameterError.
std::unique_ptr<NetworkModel> from_json(const json& doc) {
    std::ostringstream messages;
    return NetworkModel::from_text(doc.dump(), "test model", messages);
}

// Turns a refusal into its message, so that a table of cases can search it. Another exception
// type, such as one from the json library, is not caught and fails the test: a bad model must be
// reported as an InvalidParameterError.
std::string load_error(const std::string& text) {
    std::ostringstream messages;
    try {
        NetworkModel::from_text(text, "test model", messages);
    } catch (const InvalidParameterError& e) {
        return e.what();
    }
    return "";
}

TEST(NetworkModel, ShippedModelPredictsTheValuesComputedByHand) {
    std::ostringstream messages;
    auto model = NetworkModel::load(model_path, messages);
    EXPECT_EQ(model->input_size(), 3u);
    EXPECT_EQ(model->output_size(), 1u);
    // The input and dropout layers are not counted, since neither computes anything at prediction
    // time: two dense layers remain.
    EXPECT_EQ(model->layer_count(), 2u);
    struct Case {
        std::vector<float> input;
        float expected;
    };
    // The expected values are written with the weights of the output unit. The first is 1.1 * 0.5
    // - 2.625 + 0.25 = -1.825, the second hidden unit entering with weight -1.
    const Case cases[] = {
        // hidden = relu([1 + 1 - 1 + 0.1, -1 + 4 + 0.125 - 0.5]) = [1.1, 2.625]
        {{1, 2, 0.5}, 1.1f * 0.5f - 2.625f + 0.25f},
        // both hidden units negative before the ReLU: only the output bias
        {{0, 0, 1}, 0.25f},
        // hidden = relu([2 - 0.5 + 0.1, -2 - 2 - 0.5]) = [1.6, 0]
        {{2, -1, 0}, 1.6f * 0.5f + 0.25f},
    };
    for (const Case& c : cases) {
        std::vector<float> out = model->predict(c.input);
        // Stops the test here on a wrong size, because the next line reads out[0].
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NEAR(out[0], c.expected, 1e-6);
    }
    // The report shows that load ran both examples stored in the file, not just that it read the
    // weights.
    EXPECT_NE(messages.str().find("Running test 2 of 2"), std::string::npos) << messages.str();
    EXPECT_NE(messages.str().find("loaded"), std::string::npos);
}

// What cannot be a model file is refused by name before it is read whole: a
// folder, an endless stream (read until memory ran out once) and text with a
// byte JSON cannot hold, which is named with its place.
TEST(NetworkModel, RefusesWhatCannotBeAModelFile) {
    const std::string folder = ::testing::TempDir();
    const std::string with_nul = folder + "model_with_nul.json";
    // The length 19 is needed because a string built from the literal alone would end at the NUL.
    // The text before it takes 17 bytes, so the NUL is byte 18, counted from 1 as in the expected
    // message. The temporary stream closes at the end of the statement, so the file is complete
    // when it is loaded.
    std::ofstream(with_nul, std::ios::binary) << std::string("{\"architecture\": \0}", 19);
    const std::string with_escape = folder + "model_with_escape.json";
    // The newline and the tab are control characters too, but JSON allows them as white space.
    // They are bytes 2 and 3, and the error must pass over them and name the escape character at
    // byte 10.
    std::ofstream(with_escape, std::ios::binary) << "{\n\t\"a\": \"\x1b[0m\"}";
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"/dev/zero",
         "InvalidParameterError: Network model '/dev/zero': not valid JSON (byte 1 is the control character 0x00, "
         "which JSON text cannot hold)"},
        {folder, "InvalidParameterError: File '" + folder + "' cannot be read!"},
        {with_nul, "InvalidParameterError: Network model '" + with_nul +
                       "': not valid JSON (byte 18 is the control character 0x00, which JSON text cannot hold)"},
        {with_escape, "InvalidParameterError: Network model '" + with_escape +
                          "': not valid JSON (byte 10 is the control character 0x1b, which JSON text cannot hold)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::ostringstream messages;
        try {
            NetworkModel::load(c.path, messages);
            // Records the failure without leaving the test, so the remaining cases still run and
            // the files are removed below.
            ADD_FAILURE() << "read as a model";
        } catch (const InvalidParameterError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    std::remove(with_nul.c_str());
    std::remove(with_escape.c_str());
}

// The model takes three inputs; the lengths tried are one less and one more.
TEST(NetworkModel, PredictRefusesAnInputOfTheWrongLength) {
    std::ostringstream messages;
    auto model = NetworkModel::load(model_path, messages);
    EXPECT_THROW(model->predict({1, 2}), InvalidParameterError);
    EXPECT_THROW(model->predict({1, 2, 3, 4}), InvalidParameterError);
}

TEST(NetworkModel, MissingFileIsAnError) {
    std::ostringstream messages;
    try {
        // Only the suffix differs from the path that loads elsewhere, so the missing file is the
        // one reason to fail.
        NetworkModel::load(model_path + ".missing", messages);
        FAIL();
    } catch (const InvalidParameterError& e) {
        EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos);
    }
}

// The same network as a Sequential model in the compact form: weights as
// base64 texts of little-endian floats (the first one split in two), the
// activation as a layer of its own, the input width declared on the first
// dense layer.
TEST(NetworkModel, SequentialModelWithBase64WeightsMatchesTheShippedOne) {
    // The weights of d1 come in two texts of 12 bytes each, together the six floats of a 3 x 2
    // layer, while those of d2 are a plain text outside a list: both forms must load. d2 names no
    // activation and is linear. The stored output -1.825 is the first value worked out for the
    // shipped model.
    json doc = json::parse(R"({
      "architecture": {"class_name": "Sequential", "config": {"name": "s", "layers": [
        {"class_name": "Dense", "config": {"name": "d1", "units": 2, "activation": "linear",
                                            "batch_input_shape": [null, 3]}},
        {"class_name": "Activation", "config": {"name": "a1", "activation": "relu"}},
        {"class_name": "Dense", "config": {"name": "d2", "units": 1}}]}},
      "trainable_params": {
        "d1": {"weights": ["AACAPwAAgL8AAAA/", "AAAAQAAAAMAAAIA+"], "bias": ["zczMPQAAAL8="]},
        "d2": {"weights": "AAAAPwAAgL8=", "bias": ["AACAPg=="]}},
      "tests": [{"inputs": [{"shape": [1, 1, 1, 1, 3], "values": ["AACAPwAAAEAAAAA/"]}],
                 "outputs": [{"shape": [1, 1, 1, 1, 1], "values": [-1.825]}]}]
    })");
    auto model = from_json(doc);
    // The hidden units are 1.6 and -4.5 before the ReLU, giving 1.6 * 0.5 + 0.25 = 1.05. If the
    // separate activation layer were ignored, the result would be 5.55, so this input shows that
    // it is applied.
    EXPECT_NEAR(model->predict({2, -1, 0})[0], 1.05f, 1e-6);
}

// Keras 3 writes a functional model's links as tensors with a history.
TEST(NetworkModel, ReadsTheNewerLayoutOfInboundNodes) {
    json doc = shipped_model();
    auto& layers = doc["architecture"]["config"]["layers"];
    // Starts at 1 because the input layer has no predecessor. Linking each later layer to the one
    // before it keeps the chain of the shipped file, so the prediction must stay 1.05.
    for (std::size_t i = 1; i < layers.size(); ++i) {
        std::string from = layers[i - 1]["name"];
        // One call of the layer, with one tensor argument whose history starts with the name of
        // the source layer. json::array keeps these brace lists arrays, as nlohmann::json turns a
        // brace list of pairs that start with a text into an object.
        layers[i]["inbound_nodes"] = json::array(
            {{{"args", json::array({{{"class_name", "__keras_tensor__"},
                                     {"config", {{"keras_history", json::array({from, 0, 0})}}}}})},
              {"kwargs", json::object()}}});
    }
    // The old key is removed so that the input width can come from batch_shape alone.
    layers[0]["config"].erase("batch_input_shape");
    layers[0]["config"]["batch_shape"] = json::array({nullptr, 3});
    EXPECT_NEAR(from_json(doc)->predict({2, -1, 0})[0], 1.05f, 1e-6);
}

// One identity unit followed by the activation, so the output is the
// activation of the input.
TEST(NetworkModel, ActivationsFollowTheirDefinitions) {
    struct Case {
        const char* activation;
        float x;
        float expected;
    };
    // Some cases guard a limit rather than a formula. Softmax over a single unit is 1 for any
    // finite input. Softplus of 100 must be 100, although exp(100) is beyond the float range and
    // log(1 + exp(x)) taken literally in floats would give infinity.
    const Case cases[] = {
        {"linear", -3.0f, -3.0f},
        {"relu", -3.0f, 0.0f},
        {"relu", 2.5f, 2.5f},
        {"sigmoid", 0.0f, 0.5f},
        {"sigmoid", 2.0f, 1.0f / (1.0f + std::exp(-2.0f))},
        {"tanh", 1.0f, std::tanh(1.0f)},
        {"softmax", 7.0f, 1.0f},
        {"softplus", 0.0f, std::log(2.0f)},
        {"softplus", 100.0f, 100.0f},
        {"softsign", 3.0f, 0.75f},
        {"elu", -1.0f, std::exp(-1.0f) - 1.0f},
        {"elu", 2.0f, 2.0f},
        {"selu", -1.0f, 1.0507009873554805f * 1.6732632423543772f * (std::exp(-1.0f) - 1.0f)},
        {"exponential", 1.0f, std::exp(1.0f)},
        {"swish", 1.0f, 1.0f / (1.0f + std::exp(-1.0f))},
    };
    for (const Case& c : cases) {
        // Weight 1 and bias 0 pass x unchanged to the activation. The model has no "tests" entry,
        // which is allowed, so nothing but the expectation below checks the result.
        json doc = {
            {"architecture",
             {{"class_name", "Sequential"},
              {"config",
               {{"layers", json::array({{{"class_name", "Dense"},
                                         {"config",
                                          {{"name", "d"}, {"units", 1}, {"activation", c.activation},
                                           {"batch_input_shape", json::array({nullptr, 1})}}}}})}}}}},
            {"trainable_params", {{"d", {{"weights", {1.0}}, {"bias", {0.0}}}}}},
        };
        SCOPED_TRACE(c.activation);
        EXPECT_NEAR(from_json(doc)->predict({c.x})[0], c.expected, 1e-5);
    }
}

// Each case changes the shipped model and gives a part of the message expected for it. The
// messages name the layer, parameter or stored test at fault, so a case also checks that the
// refusal comes from the intended check.
TEST(NetworkModel, RefusesWhatItCannotEvaluateFaithfully) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        const char* message;
    };
    // The return type must be a reference: with a plain auto the lambda would return a copy, and
    // the edits would be lost.
    auto layer = [](json& doc, std::size_t i) -> json& { return doc["architecture"]["config"]["layers"][i]; };
    const Case cases[] = {
        {"other layer type",
         [&](json& d) { layer(d, 2)["class_name"] = "Conv2D"; },
         "unsupported layer type 'Conv2D' (layer 'dropout')"},
        {"unknown activation", [&](json& d) { layer(d, 1)["config"]["activation"] = "gelu"; },
         "unsupported activation 'gelu'"},
        {"activation given as an object",
         [&](json& d) { layer(d, 1)["config"]["activation"] = {{"class_name", "ReLU"}}; },
         "\"activation\" of layer 'hidden' is not a text"},
        {"weights of the wrong count", [](json& d) { d["trainable_params"]["hidden"]["weights"].erase(0); },
         "layer 'hidden' has 5 weights, expected 3 x 2"},
        {"bias of the wrong count", [](json& d) { d["trainable_params"]["value"]["bias"].push_back(1.0); },
         "layer 'value' has 2 bias values, expected 1"},
        {"missing parameters", [](json& d) { d["trainable_params"].erase("value"); },
         "the trainable parameters has no \"value\""},
        {"weights that are not numbers", [](json& d) { d["trainable_params"]["value"]["weights"][0] = true; },
         "holds a value that is not a number"},
        {"branching graph",
         [&](json& d) { layer(d, 3)["inbound_nodes"] = json::parse(R"([[["hidden", 0, 0, {}]]])"); },
         "unsupported network topology at layer 'value'"},
        {"layer with two inputs",
         [&](json& d) {
             // The first link is the usual one from the dropout layer, the second comes straight
             // from the input layer. A layer of a plain chain has one source.
             layer(d, 3)["inbound_nodes"] = json::parse(R"([[["dropout", 0, 0, {}], ["state", 0, 0, {}]]])");
         },
         "unsupported network topology at layer 'value'"},
        {"output that is not the last layer",
         [](json& d) { d["architecture"]["config"]["output_layers"] = json::parse(R"([["hidden", 0, 0]])"); },
         "one input and one output"},
        {"input of higher rank",
         [&](json& d) { layer(d, 0)["config"]["batch_input_shape"] = json::parse("[null, 1, 3]"); },
         "unsupported input shape [null,1,3]"},
        {"other model class", [](json& d) { d["architecture"]["class_name"] = "Graph"; },
         "unsupported model class 'Graph'"},
        {"no architecture", [](json& d) { d.erase("architecture"); }, "the model has no \"architecture\""},
        {"stored test that fails",
         [](json& d) { d["tests"][1]["outputs"][0]["values"][0] = 0.2502; },
         "test 2 failed: output 0 is 0.25, the model file expects 0.2502"},
        {"stored test of the wrong width",
         [](json& d) {
             // Shape and values agree with each other here, so the tensor itself is well formed
             // and the refusal must come from comparing its width 2 with the network's 3 inputs.
             d["tests"][0]["inputs"][0] = json::parse(R"({"shape": [1, 1, 1, 1, 2], "values": [1.0, 2.0]})");
         },
         "test 1 does not fit the network's input and output sizes"},
        {"tensor whose shape does not match", [](json& d) { d["tests"][0]["outputs"][0]["shape"][4] = 2; },
         "the shape of the output of test 1 does not match its values"},
        {"bad base64", [](json& d) { d["trainable_params"]["value"]["bias"] = json::array({"AAC*Pg=="}); },
         "not base64"},
        {"base64 that is no whole float",
         [](json& d) { d["trainable_params"]["value"]["bias"] = json::array({"AACA"}); },
         "does not hold whole 32-bit floats"},
        {"weight beyond the float range, no stored test to catch it",
         [](json& d) {
             d.erase("tests");
             // 1e39 is an ordinary double for the JSON parser but lies above the largest float,
             // about 3.4e38, so it would become infinite when narrowed.
             d["trainable_params"]["hidden"]["weights"][0] = 1e39;
         },
         "the weights of layer 'hidden' holds a value that is not a finite 32-bit float (1e+39)"},
        {"bias beyond the float range", [](json& d) { d["trainable_params"]["value"]["bias"][0] = -1e39; },
         "the bias of layer 'value' holds a value that is not a finite 32-bit float (-1e+39)"},
        {"infinite base64 float",
         [](json& d) { d["trainable_params"]["value"]["bias"] = json::array({"AACAfw=="}); },
         "the bias of layer 'value' holds a value that is not a finite 32-bit float (inf)"},
        {"NaN as a base64 float",
         [](json& d) { d["trainable_params"]["value"]["bias"] = json::array({"AADAfw=="}); },
         "the bias of layer 'value' holds a value that is not a finite 32-bit float (nan)"},
        {"stored test input beyond the float range",
         [](json& d) { d["tests"][0]["inputs"][0]["values"][0] = 1e39; },
         "the input of test 1 holds a value that is not a finite 32-bit float"},
        {"input shape of a shape",
         [&](json& d) { layer(d, 0)["config"]["batch_input_shape"] = json::parse(R"([[null, 3], {"a": [1]}])"); },
         "unsupported input shape [[null,3],{...}]"},
        {"long input shape",
         [&](json& d) {
             json shape = json::array({nullptr});
             // The shape prints far longer than a message should be. The expected text keeps its
             // first 80 characters, which end just after "27,", and puts "..." in place of the
             // rest.
             for (int k = 0; k < 1000; ++k) shape.push_back(k);
             layer(d, 0)["config"]["batch_input_shape"] = shape;
         },
         "unsupported input shape [null,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,... "
         "of layer 'state'"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one edit cannot hide behind an earlier one.
        json doc = shipped_model();
        c.change(doc);
        std::string error = load_error(doc.dump());
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // The message must also start from the name given to from_text, so a user can tell which
        // model was refused.
        EXPECT_NE(error.find("Network model 'test model': "), std::string::npos) << c.what << ": " << error;
    }
    // Within the tolerance a stored test passes.
    json doc = shipped_model();
    // The second stored example gives 0.25. An expectation off by 0.00005 passes, while the 0.2502
    // in the table above, off by 0.0002, is refused; the tolerance lies between the two.
    doc["tests"][1]["outputs"][0]["values"][0] = 0.25005;
    EXPECT_NO_THROW(from_json(doc));
}

// The largest finite float is a weight like any other.
TEST(NetworkModel, AcceptsTheLargestFiniteFloat) {
    json doc = json::parse(R"({"architecture": {"class_name": "Sequential", "config": {"layers": [
        {"class_name": "Dense", "config": {"name": "d", "units": 1, "batch_input_shape": [null, 1]}}]}},
      "trainable_params": {"d": {"weights": [3.4028234663852886e38], "bias": [0.0]}}})");
    // Compared exactly: the weight narrows to the largest float, and multiplying by 1 and adding 0
    // do not round it.
    EXPECT_EQ(from_json(doc)->predict({1})[0], std::numeric_limits<float>::max());
}

// Nesting is bounded before the text is parsed or walked; a shape nested
// 200,000 deep once overflowed the stack when its error message printed it.
TEST(NetworkModel, RefusesNestingDeeperThanAModelNeeds) {
    // Everything around the shape is a valid model, so the shape is the only thing left to refuse.
    auto model_with_shape = [](const std::string& shape) {
        return R"({"architecture": {"class_name": "Sequential", "config": {"layers": [
                 {"class_name": "Dense", "config": {"name": "d", "units": 1, "batch_input_shape": )" +
               shape + R"(}}]}}, "trainable_params": {"d": {"weights": [1.0], "bias": [0.0]}}})";
    };
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string path = ::testing::TempDir() + "deep_network_model.json";
    // Written to a file so that the bound is also checked on the way through load, not just
    // through from_text.
    std::ofstream(path) << model_with_shape(nested(200000));
    std::ostringstream messages;
    try {
        NetworkModel::load(path, messages);
        ADD_FAILURE() << "a 200,000 deep shape was accepted";
    } catch (const InvalidParameterError& e) {
        EXPECT_NE(std::string(e.what()).find("the model nests deeper than 128 levels"), std::string::npos)
            << e.what();
    }
    std::remove(path.c_str());

    // Within the bound a deep shape is refused as a shape, printed shortened.
    EXPECT_NE(load_error(model_with_shape(nested(100))).find("unsupported input shape " + std::string(80, '[') + "..."),
              std::string::npos);
    // The shape sits inside six levels of the surrounding model. Depth 100 therefore makes 106
    // levels, within the bound of 128, and depth 130 makes 136, beyond it.
    EXPECT_NE(load_error(model_with_shape(nested(130))).find("nests deeper than 128 levels"), std::string::npos);

    // Brackets inside texts, escaped quotes among them, are no nesting.
    json doc = shipped_model();
    // Written as JSON, the text begins with an escaped backslash followed by an escaped quote. A
    // scan that took this quote for the end of the text would count the 1000 brackets as nesting
    // and refuse the model.
    doc["note"] = "\\\"" + std::string(1000, '[') + "\"{";
    EXPECT_NO_THROW(from_json(doc));
}

// Covers text that breaks off as well as valid JSON of the wrong kind: a list instead of an
// object, and a number where the architecture should be an object.
TEST(NetworkModel, TextThatIsNoModelIsRefused) {
    for (const char* text : {"", "{", "[1, 2]", "{\"architecture\": 3}"}) {
        EXPECT_NE(load_error(text), "") << text;
    }
    EXPECT_NE(load_error("{").find("not valid JSON"), std::string::npos);
}

}  // namespace
}  // namespace ruvel::tp
