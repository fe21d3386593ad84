// The problem as PDDL 2.1 text or files and as an SMV model with its LTL
// property. Each call builds its writer or encoder for the call only.
#include <sstream>
#include <string>

#include "capi/capi_frame.h"
#include "core/errors.h"
#include "export/output_file.h"
#include "export/ltl_encoder.h"
#include "export/pddl21.h"
#include "model/environment.h"
#include "model/problem_instance.h"

using namespace ruvel;
using namespace ruvel::capi;

namespace {

const char* const kDomainName = "pddldomain";
const char* const kProblemName = "pddlproblem";

}  // namespace

extern "C" {

char* ruvel_problem_get_pddl(ruvel_problem problem) {
    return guarded(static_cast<char*>(nullptr), [&] {
        PddlPrinter printer(TO_CXX_PTR(problem), kDomainName, kProblemName);
        std::ostringstream text;
        text << "Domain:" << std::endl;
        printer.print_domain(text);
        text << std::endl << "Problem:" << std::endl;
        printer.print_problem(text);
        text << std::endl;
        return copy_to_c(text.str());
    });
}

char* ruvel_problem_get_ltl(ruvel_problem problem) {
    return guarded(static_cast<char*>(nullptr), [&] {
        auto p = TO_CXX_PTR(problem);
        ltl::LtlEncoder encoder(p->env(), p);
        std::ostringstream text;
        encoder.print_smv_planning_model(text);
        return copy_to_c(text.str());
    });
}

int ruvel_dump_pddl(ruvel_problem problem, const char* domain_path, const char* problem_path) {
    return guarded(-1, [&] {
        std::string domain_file = to_string(domain_path);
        std::string problem_file = to_string(problem_path);
        // An empty path names no file, not even when both are empty.
        for (const std::string* file : {&domain_file, &problem_file}) {
            if (file->empty()) {
                report_unwritable_file(*file);
                return -1;
            }
        }
        // The problem text would replace the domain text in the file.
        if (same_output_file(domain_file, problem_file)) {
            throw InvalidParameterError("The PDDL domain and problem cannot be written to one file: '")
                << domain_file << "'";
        }
        auto p = TO_CXX_PTR(problem);
        refuse_writing_over_inputs({domain_file, problem_file}, p->source_files);
        // Both texts are printed before any file is touched, and the files
        // are written all or nothing: a failure leaves the caller's files as
        // they were.
        PddlPrinter printer(p, kDomainName, kProblemName);
        std::ostringstream domain_text;
        std::ostringstream problem_text;
        printer.print_domain(domain_text);
        printer.print_problem(problem_text);
        const std::string refusal =
            write_text_files({{domain_file, domain_text.str()}, {problem_file, problem_text.str()}});
        if (!refusal.empty()) {
            ruvel_set_last_error_message(refusal.c_str());
            return -1;
        }
        return 0;
    });
}

}  // extern "C"
