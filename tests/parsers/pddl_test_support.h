// Helpers shared by the PDDL reader tests: reading small texts.
#pragma once

#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"
#include "parsers/concat_if_stream.h"
#include "parsers/pddlparser.h"

namespace ruvel::testing {

// The text as parsed, before name resolution.
inline std::shared_ptr<model::ProblemInstanceImpl> read_pddl(Environment& env, const std::string& text) {
    PddlParser parser(env);
    std::istringstream in(text);
    in.unsetf(std::ios::skipws);
    return parser.read(in);
}

// The text read, resolved and with its initial state closed.
inline std::shared_ptr<model::ProblemInstanceImpl> parse_pddl(Environment& env, const std::string& text) {
    PddlParser parser(env);
    std::istringstream in(text);
    in.unsetf(std::ios::skipws);
    return parser.parse(in);
}

// Texts read as the files of a ConcatIfStream are, under their names.
class NamedTexts {
public:
    NamedTexts(const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::streambuf*> sources;
        std::vector<std::string> names;
        for (const auto& [name, text] : files) {
            texts_.push_back(std::make_unique<std::stringbuf>(text));
            sources.push_back(texts_.back().get());
            names.push_back(name);
        }
        buffer_ = std::make_unique<ConcatStreamBuf>(sources, names);
        stream_ = std::make_unique<std::istream>(buffer_.get());
        stream_->unsetf(std::ios::skipws);
    }

    std::istream& stream() { return *stream_; }
    std::string read_all() {
        return std::string(std::istreambuf_iterator<char>(*stream_), std::istreambuf_iterator<char>());
    }

private:
    std::vector<std::unique_ptr<std::stringbuf>> texts_;
    std::unique_ptr<ConcatStreamBuf> buffer_;
    std::unique_ptr<std::istream> stream_;
};

}  // namespace ruvel::testing
