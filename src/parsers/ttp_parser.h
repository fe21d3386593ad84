// Reads a time-triggered plan written as text, one step per line, as the
// plan printer writes it: "start: [object.]action(args) [duration]". Steps
// refer to the actions and instances of a given problem.
#pragma once

#include <iosfwd>
#include <memory>

#include "core/env_object.h"

namespace ruvel {

namespace model {
class ProblemInstanceImpl;
}  // namespace model

class TimeTriggeredPlan;

class TTPParser : public EnvObject {
public:
    TTPParser(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem);
    ~TTPParser() override;

    // Reads every line of the stream. Blank lines and lines starting with ";"
    // are skipped; any other line must be a step. A line ending in a carriage
    // return reads like one without it. The first bad line raises ParserError
    // naming its line number.
    std::shared_ptr<TimeTriggeredPlan> parse(std::istream& in);

    std::shared_ptr<model::ProblemInstanceImpl> problem;
};

}  // namespace ruvel
