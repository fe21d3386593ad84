// The settings that the ANML and the PDDL scanner share. Included by the
// generated scanners only, ahead of flex's own defaults.
#pragma once

#include <climits>

#include "core/errors.h"
#include "parsers/flex_input.h"

// Fatal scanner errors (exhausted memory, misuse of the buffer functions)
// reach the caller as reader errors instead of ending the process.
#define YY_FATAL_ERROR(msg) throw ruvel::ParserError(msg)

// The scanner reads from the std::istream held as its extra data.
#define YY_INPUT(buffer, result, max_size) \
    result = ruvel::flex_get_input(yyextra, buffer, static_cast<long>(max_size))

// Each refill fills all the room left in the buffer. With flex's default of
// 8 KB per read, a token longer than the buffer (a long comment line or name)
// is moved and scanned again for every 8 KB, which is quadratic in its
// length; reading into all the room keeps pace with the buffer's doubling.
#define YY_READ_BUF_SIZE INT_MAX
