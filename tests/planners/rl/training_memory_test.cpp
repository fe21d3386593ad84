/*
 * Checks the exact text that dump_memory writes for a table of small memories, where each sample
 * becomes one line ended by a newline.
 */
#include "planners/tp/ftp/training_memory.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace ruvel::tp::ftp {
namespace {

TEST(TrainingMemory, DumpWritesOneLinePerSample) {
    struct Case {
        const char* what;
        TrainingMemory memory;
        std::string text;
    };
    // A sample is a state and its moves, each move a number with a successor state. An empty
    // successor prints as None, so {-1.0, {}} gives "-1:None;", while an empty sample state prints
    // as "[]".
    const Case cases[] = {
        {"empty memory", {}, ""},
        {"entries with and without successor",
         {{{1.0f, 0.5f}, {{0.0, {1.0f, 0.0f}}, {-1.0, {}}}}},
         "[1,0.5];0:[1,0];-1:None;\n"},
        {"six significant digits, floats widened",
         {{{1.0f / 3.0f, 1e-5f, -1.0f}, {{1.0, {2.0f}}}}},
         "[0.333333,1e-05,-1];1:[2];\n"},
        {"a state without moves", {{{0.0f}, {}}}, "[0];\n"},
        {"every part switched off", {{{}, {{0.0, {}}, {1.0, {}}}}}, "[];0:None;1:None;\n"},
        {"samples in order",
         {{{1.0f}, {{0.0, {2.0f}}}}, {{2.0f}, {{1.0, {3.0f}}}}},
         "[1];0:[2];\n[2];1:[3];\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        dump_memory(out, c.memory);
        EXPECT_EQ(out.str(), c.text) << c.what;
    }
}

}  // namespace
}  // namespace ruvel::tp::ftp
