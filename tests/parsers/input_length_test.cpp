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

#include "parsers/concat_if_stream.h"
#include "parsers/flex_input.h"

namespace ruvel {
namespace {

// A buffer that hands out its text one character at a time and cannot tell
// how much is left, as a pipe's.
class PipeBuf : public std::streambuf {
public:
    explicit PipeBuf(std::string text) : text_(std::move(text)) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (next_ == text_.size()) return traits_type::eof();
        setg(&text_[next_], &text_[next_], &text_[next_] + 1);
        ++next_;
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string text_;
    std::size_t next_ = 0;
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

// The files joined into one stream count together, the part already taken
// out of them aside.
TEST(RemainingInputBytes, JoinedFilesCountTogether) {
    const std::string first = ::testing::TempDir() + "ruvel_remaining_first.txt";
    const std::string second = ::testing::TempDir() + "ruvel_remaining_second.txt";
    std::ofstream(first) << std::string(3000, 'a') << '\n';
    std::ofstream(second) << std::string(2000, 'b') << '\n';
    {
        ConcatIfStream joined({first, second});
        EXPECT_EQ(remaining_input_bytes(joined.stream()), 5002u);
        std::string line;
        std::getline(joined.stream(), line);
        EXPECT_EQ(line.size(), 3000u);
        EXPECT_EQ(remaining_input_bytes(joined.stream()), 2001u);
    }
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(RemainingInputBytes, IsZeroWhenTheStreamCannotTell) {
    PipeBuf buffer("some text");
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
