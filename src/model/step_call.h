// A step's call as a plan writes it, for plans and for the names of the
// simulator's actions.
#pragma once

#include <iosfwd>

namespace ruvel {

class TimeTriggeredStep;

// "drive(base, hill)", "r1.go()": the step's instance, action and arguments.
std::ostream& print_call(std::ostream& out, const TimeTriggeredStep& step);

}  // namespace ruvel
