// Reads a time-triggered plan written as text, one step per line, as the
// plan printer writes it: "start: [object.]action(args) [duration]". Steps
// refer to the actions and instances of a given problem, and each must fit
// its action (model/step_fit.h): a step no planner could make for the problem
// is refused as the text of another problem. For a problem read from PDDL,
// whose names do not depend on case, actions and objects are found in any
// case and the steps name them as declared.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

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
    // naming its line number. Input that is no text (a NUL character, a line
    // longer than kLongestLine) raises ParserError as soon as it is met,
    // naming `source` (the file read) when given: the memory a read takes is
    // bounded by the longest line.
    std::shared_ptr<TimeTriggeredPlan> parse(std::istream& in, const std::string& source = {});

    // The longest line a plan may have, in characters. A step line holds a
    // time, an action, its arguments and a duration; a longer line is taken
    // for input that is no plan, such as a device without line ends.
    static constexpr std::size_t kLongestLine = std::size_t(1) << 22;

    std::shared_ptr<model::ProblemInstanceImpl> problem;
};

}  // namespace ruvel
