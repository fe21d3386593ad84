// Exit statuses of the `ruvel` front end, one rule for every action: 0 when
// the action did what was asked, 1 when it answered no (`solve` found no
// plan, `validate` found the plan invalid), 2 for anything else (a bad
// command line, input that cannot be read, a problem refused, any error).
// A script can thus tell "no" from "could not answer".
#pragma once

namespace ruvel::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitAnsweredNo = 1;
inline constexpr int kExitFailure = 2;

}  // namespace ruvel::cli
