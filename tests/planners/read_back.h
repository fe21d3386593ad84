// A problem read again from what the library writes of it: printed as ANML,
// or written as PDDL, and read back in the environment given, as a
// ProblemReader of the agreement tests (agreement_fixture.h). The written
// PDDL is checked against the forms of PDDL 2.1 (pddl_writer_support.h).
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "export/pddl_writer_support.h"
#include "planners/agreement_fixture.h"

namespace ruvel::testing {

// The ANML problem `text` printed as ANML and read back.
inline std::shared_ptr<model::ProblemInstanceImpl> anml_read_back(Environment& env, const std::string& text) {
    std::ostringstream printed;
    {
        Environment first;
        printed << parse_anml(first, text);
    }
    return parse_anml(env, printed.str());
}

// The ANML problem `text` written as PDDL and read back.
inline std::shared_ptr<model::ProblemInstanceImpl> pddl_read_back(Environment& env, const std::string& text) {
    PddlTexts texts;
    {
        Environment first;
        texts = written_pddl(parse_anml(first, text));
    }
    return read_pddl_texts(env, texts.domain, texts.problem);
}

}  // namespace ruvel::testing
