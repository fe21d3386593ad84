// The generated check's environment variables: values that parse, and
// values refused with a message naming the variable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "planners/generated_knobs.h"

namespace ruvel::testing::generated {
namespace {

// Runs `read` on `value`; the refusal's message, or empty.
template <typename Read>
std::string refusal(Read read, const std::string& value) {
    // An empty result means the value was accepted. Only KnobError is caught, so an exception of
    // another type, such as one from a standard conversion, fails the test instead of passing for
    // a refusal.
    try {
        read(value);
        return "";
    } catch (const KnobError& e) {
        return e.what();
    }
}

TEST(GeneratedKnobs, SeedsAreFirstAndACountOfOneOrMore) {
    EXPECT_EQ(parse_seeds("1:500").first, 1u);
    EXPECT_EQ(parse_seeds("1:500").count, 500u);
    EXPECT_EQ(parse_seeds("0:1").first, 0u);
    // The largest seed is still valid with a count of 1, since count - 1 = 0 does not exceed the 0
    // seeds left after it. With a count of 2, refused below, 1 exceeds 0.
    EXPECT_EQ(parse_seeds("18446744073709551615:1").first, 18446744073709551615u);
    // The rows cover each way to fail: no colon, a part that is empty or not all digits, a count
    // too large for 64 bits, a count of 0 and a range past the end. "1:5:2" splits at its first
    // colon, which leaves "5:2" as the count. Messages repeat the value unchanged, hence the two
    // spaces before 1:5.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"5", "RUVEL_GENERATED_SEEDS is first:count, two whole numbers of 0 or more, not 5"},
        {"abc:5", "RUVEL_GENERATED_SEEDS is first:count, two whole numbers of 0 or more, not abc:5"},
        {"0:-1", "RUVEL_GENERATED_SEEDS is first:count, two whole numbers of 0 or more, not 0:-1"},
        {"1:-1", "RUVEL_GENERATED_SEEDS is first:count, two whole numbers of 0 or more, not 1:-1"},
        {":5", "RUVEL_GENERATED_SEEDS is first:count, two whole numbers of 0 or more, not :5"},
        {"1:5:2", "RUVEL_GENERATED_SEEDS is first:count, two whole numbers of 0 or more, not 1:5:2"},
        {" 1:5", "RUVEL_GENERATED_SEEDS is first:count, two whole numbers of 0 or more, not  1:5"},
        {"1:99999999999999999999", "RUVEL_GENERATED_SEEDS is first:count, two whole numbers of 0 or more, not "
                                   "1:99999999999999999999"},
        {"1:0", "RUVEL_GENERATED_SEEDS=1:0 runs no seed: the count is 1 or more"},
        {"18446744073709551615:2",
         "RUVEL_GENERATED_SEEDS=18446744073709551615:2 runs past the last seed, 18446744073709551615"},
    };
    for (const auto& [value, message] : refused) EXPECT_EQ(refusal(parse_seeds, value), message) << value;
}

TEST(GeneratedKnobs, DeadlineIsAPositiveNumberOfSeconds) {
    EXPECT_EQ(parse_deadline("20"), 20.0);
    EXPECT_EQ(parse_deadline("0.5"), 0.5);
    // The check on characters stops "1e3", "inf" and "nan", which strtod would accept. "." gets
    // through it, but strtod then consumes nothing, so the end pointer is not at the end of the
    // text. "0" and "0.0" parse and fall to the test for a value above 0.
    for (const std::string value : {"abc", "-5", "0", "0.0", "5s", "1e3", "inf", "nan", " 5", "."})
        EXPECT_EQ(refusal(parse_deadline, value), "RUVEL_GENERATED_DEADLINE is a number of seconds above 0, not " + value)
            << value;
}

TEST(GeneratedKnobs, PendingIsOneOrZero) {
    // knob() gives an empty string for a variable that is not set, so this is the default: off.
    EXPECT_FALSE(parse_pending(""));
    EXPECT_FALSE(parse_pending("0"));
    EXPECT_TRUE(parse_pending("1"));
    for (const std::string value : {"yes", "2", "true"})
        EXPECT_EQ(refusal(parse_pending, value),
                  "RUVEL_GENERATED_PENDING is 1 (use the constructs pending fixes) or 0, not " + value);
}

TEST(GeneratedKnobs, HorizonIsAWholeNumberOfStepsAboveZero) {
    EXPECT_EQ(parse_horizon("12"), 12);
    // "0" is a whole number and is refused by the horizon's own lower bound; the other values
    // already fail in whole_number, which takes digits only.
    for (const std::string value : {"0", "-3", "ten", "1.5"})
        EXPECT_EQ(refusal(parse_horizon, value),
                  "RUVEL_GENERATED_HORIZON is a whole number of steps, 1 or more, not " + value);
}

TEST(GeneratedKnobs, TheFileIsARegularFileThatReads) {
    // The process id keeps test processes running at the same time from sharing, and removing, one
    // another's folder.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("generated-knobs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string problem = (folder / "p.anml").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(problem) << "fluent boolean g := true;\n";
    EXPECT_EQ(read_problem_file(problem), "fluent boolean g := true;\n");
    // A folder gets its own message because read_problem_file tests for one before it opens the
    // path.
    EXPECT_EQ(refusal(read_problem_file, folder.string()),
              "RUVEL_GENERATED_FILE=" + folder.string() + " is a folder, not a problem file");
    const std::string missing = (folder / "nosuch.anml").string();
    EXPECT_EQ(refusal(read_problem_file, missing),
              "RUVEL_GENERATED_FILE=" + missing + " is not a file that can be read");
    // EXPECT_EQ does not leave the test on a mismatch, so the folder is removed then too.
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ruvel::testing::generated
