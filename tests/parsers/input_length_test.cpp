// How much input a reader is about to read, asked of the stream without
// reading it: the readers size their node table from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <iterator>
#include <string>
#include <utility>

#include "parsers/flex_input.h"

namespace ruvel {
namespace {

// A buffer over a text that cannot seek, as a pipe's.
class UnseekableBuf : public std::streambuf {
public:
    explicit UnseekableBuf(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

private:
    std::string text_;
};

TEST(RemainingInputBytes, CountsWhatIsLeftAndLeavesTheStreamWhereItWas) {
    std::istringstream text("0123456789");
    EXPECT_EQ(remaining_input_bytes(text), 10u);
    char first[4] = {};
    text.read(first, 3);
    EXPECT_EQ(remaining_input_bytes(text), 7u);
    EXPECT_EQ(text.get(), '3');
    EXPECT_TRUE(text.good());

    const std::string path = ::testing::TempDir() + "ruvel_remaining_input_bytes.txt";
    std::ofstream(path) << std::string(5000, 'x');
    std::ifstream file(path);
    EXPECT_EQ(remaining_input_bytes(file), 5000u);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.size(), 5000u);
    std::remove(path.c_str());
}

TEST(RemainingInputBytes, IsZeroWhenTheStreamCannotTell) {
    UnseekableBuf buffer("some text");
    std::istream pipe(&buffer);
    EXPECT_EQ(remaining_input_bytes(pipe), 0u);
    EXPECT_TRUE(pipe.good());
    EXPECT_EQ(pipe.get(), 's');

    std::istringstream failed("abc");
    failed.setstate(std::ios::failbit);
    EXPECT_EQ(remaining_input_bytes(failed), 0u);

    std::ifstream missing("/nonexistent/ruvel/input");
    EXPECT_EQ(remaining_input_bytes(missing), 0u);
}

}  // namespace
}  // namespace ruvel
