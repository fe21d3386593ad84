/*
 * Turns the paths given on the command line into a parsed problem, and guards the inputs against
 * being overwritten. read_input_problem chooses by the option "pddl": two files are joined into
 * one stream for the PDDL parser, while a single file goes to read_anml_problem. A null result
 * means the reason is already on `err`, so callers need only stop; errors in the text leave as
 * exceptions.
 */
#include "cli/problem_input.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <string_view>

#include "cli/messages.h"
#include "core/errors.h"
#include "export/output_file.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anmlparser.h"
#include "parsers/concat_if_stream.h"
#include "parsers/input_file.h"
#include "parsers/pddlparser.h"

namespace ruvel::cli {

namespace {

// Whether the text of `path` begins, after a byte-order mark, blanks and ";"
// comments, with "(define" in any case, as a PDDL file does. Its first few
// kilobytes are looked at.
bool begins_as_pddl(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the buffer to what was really read: a file of 10 bytes leaves 10 characters, and one
    // that did not open leaves an empty text, which is then answered with false.
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < text.size()) {
        // The cast matters for bytes above 127, which may be negative as plain char and are not
        // valid arguments for isspace.
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        } else if (text[at] == ';') {
            // Stops on the line end itself, which the next round skips as a blank. A comment that
            // runs past the bytes read leaves nothing to judge.
            at = text.find('\n', at);
            if (at == std::string::npos) return false;
        } else {
            break;
        }
    }
    if (at >= text.size() || text[at] != '(') return false;
    ++at;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const std::string_view word = "define";
    // Keeps the loop below inside the text: "(def" has 3 characters left after the bracket where 6
    // are needed.
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

}  // namespace

bool open_input(std::ifstream& in, const std::string& path, std::ostream& err) {
    if (open_input_file(in, path)) return true;
    report(err, "File '" + path + "' does not exist!");
    return false;
}

bool outputs_spare_inputs(const std::string& action, const std::vector<std::string>& outputs,
                          const std::vector<std::string>& inputs, std::ostream& err) {
    const std::string refusal = refusal_to_write_over_inputs(outputs, inputs);
    // An empty refusal means that no output would replace an input.
    if (refusal.empty()) return true;
    report(err, action + ": " + refusal);
    return false;
}

std::shared_ptr<model::ProblemInstanceImpl> read_input_problem(Environment& env, const std::string& action,
                                                               const std::vector<std::string>& input_files,
                                                               std::ostream& err) {
    if (env.configuration.get_boolean_value("pddl")) {
        if (input_files.size() != 2) {
            report(err, action + ": expected a PDDL domain and a problem file, got " +
                            std::to_string(input_files.size()) + " files");
            return nullptr;
        }
        // Lives outside the try block so that the parser can still read from it; an error of the
        // parser is not caught here.
        std::unique_ptr<ConcatIfStream> joined;
        try {
            // The joined stream opens its files through the same opener.
            joined = std::make_unique<ConcatIfStream>(input_files);
        } catch (const InvalidParameterError& e) {
            report(err, e.what());
            return nullptr;
        }
        PddlParser parser(env);
        return parser.parse(joined->stream());
    }
    if (input_files.size() != 1) {
        report(err, action + ": expected one ANML file, got " + std::to_string(input_files.size()));
        return nullptr;
    }
    return read_anml_problem(env, input_files[0], err);
}

std::shared_ptr<model::ProblemInstanceImpl> read_anml_problem(Environment& env, const std::string& path,
                                                              std::ostream& err) {
    std::ifstream in;
    if (!open_input(in, path, err)) return nullptr;
    AnmlParser parser(env);
    try {
        return parser.parse(in, path);
    } catch (ParserError& e) {
        // The file is opened a second time for this look, since the parser has already consumed
        // `in`. The hint is added to the caught exception itself, and the bare throw passes on
        // that same object with its type unchanged.
        if (begins_as_pddl(path)) e.append(" (a PDDL file? give the domain and the problem with --pddl)");
        throw;
    }
}

}  // namespace ruvel::cli
