// Files: reading ANML and PDDL problems and time-triggered plans, writing a
// problem as ANML. Each call opens and closes its own files; a file that does
// not open is reported through the last error without raising.
#include <filesystem>
#include <fstream>
#include <ios>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "capi/capi_frame.h"
#include "export/output_file.h"
#include "core/errors.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/problem_names.h"
#include "model/time_triggered_plan.h"
#include "parsers/anmlparser.h"
#include "parsers/concat_if_stream.h"
#include "parsers/input_file.h"
#include "parsers/pddlparser.h"
#include "parsers/ttp_parser.h"

using namespace ruvel;
using namespace ruvel::capi;

namespace {

// Stores the message of an input file that did not open.
void report_missing_file(const std::string& path) {
    ruvel_set_last_error_message(("File '" + path + "' does not exist!").c_str());
}

// A new handle to the problem read from the files, which it remembers.
ruvel_problem read_from(std::shared_ptr<model::ProblemInstanceImpl> problem, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        problem->source_files.push_back(error ? path : absolute.string());
    }
    return make_handle<ruvel_problem>(std::move(problem));
}

}  // namespace

extern "C" {

ruvel_problem ruvel_parse_anml(ruvel_env env, const char* path) {
    return guarded(ruvel_problem{nullptr}, [&] {
        // The handle is checked before any file is touched.
        AnmlParser parser(*TO_CXX_PTR(env));
        std::string file_name = to_string(path);
        std::ifstream in;
        if (!open_input_file(in, file_name)) {
            report_missing_file(file_name);
            return ruvel_problem{nullptr};
        }
        return read_from(parser.parse(in, file_name), {file_name});
    });
}

ruvel_problem ruvel_parse_pddl(ruvel_env env, const char* domain_path, const char* problem_path) {
    return guarded(ruvel_problem{nullptr}, [&] {
        PddlParser parser(*TO_CXX_PTR(env));
        const std::vector<std::string> paths{to_string(domain_path), to_string(problem_path)};
        // The joined stream opens both files and reports one that does not
        // open or cannot be read.
        ConcatIfStream joined(paths);
        return read_from(parser.parse(joined.stream()), paths);
    });
}

ruvel_ttplan ruvel_parse_ttplan(ruvel_problem problem, const char* path) {
    return guarded(ruvel_ttplan{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        TTPParser parser(p->env(), p);
        std::string file_name = to_string(path);
        std::ifstream in;
        if (!open_input_file(in, file_name)) {
            report_missing_file(file_name);
            return ruvel_ttplan{nullptr};
        }
        return make_handle<ruvel_ttplan>(parser.parse(in, file_name));
    });
}

int ruvel_dump_anml(ruvel_problem problem, const char* path) {
    return guarded(-1, [&] {
        std::string file_name = to_string(path);
        if (file_name.empty()) {
            report_unwritable_file(file_name);
            return -1;
        }
        // The whole text is printed before the file is opened: a bad handle
        // or a failure while printing leaves the file as it was.
        auto p = TO_CXX_PTR(problem);
        refuse_writing_over_inputs({file_name}, p->source_files);
        model::check_anml_names(*p);
        std::ostringstream text;
        text << p << "\n";
        if (const std::string refusal = write_text_file(file_name, text.str()); !refusal.empty()) {
            ruvel_set_last_error_message(refusal.c_str());
            return -1;
        }
        return 0;
    });
}

}  // extern "C"
