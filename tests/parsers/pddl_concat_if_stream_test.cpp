// Several files read as one stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "parsers/concat_if_stream.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

// Writes files into a fresh temporary folder that is removed afterwards.
class ConcatIfStreamTest : public ::testing::Test {
protected:
    // The test's name is part of the folder's name, so two tests of this fixture do not share a
    // folder even when they run side by side with one seed.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ruvel_concat_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file before its path is returned. Binary mode keeps "\r" and "\n" as given. A name used
    // again in the same test replaces the earlier content, which the case loops below rely on for
    // f0, f1 and so on.
    std::string file(const std::string& name, const std::string& content) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Stream buffer iterators skip no whitespace, so the result can be compared byte for byte.
    static std::string read_all(ConcatIfStream& joined) {
        return std::string(std::istreambuf_iterator<char>(joined.stream()), std::istreambuf_iterator<char>());
    }

    fs::path dir;
};

// The size of every refill of the buffer, read to its end.
std::vector<std::streamsize> chunks(std::streambuf* buffer) {
    std::vector<std::streamsize> sizes;
    // sgetc() refills an empty buffer without consuming anything, so in_avail() then gives the
    // size of the whole new chunk. Taking exactly that many characters leaves the buffer empty and
    // makes the next sgetc() refill again.
    while (buffer->sgetc() != std::char_traits<char>::eof()) {
        sizes.push_back(buffer->in_avail());
        std::vector<char> skip(static_cast<std::size_t>(sizes.back()));
        buffer->sgetn(skip.data(), sizes.back());
    }
    return sizes;
}

TEST_F(ConcatIfStreamTest, DeliversTheFilesInOrder) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"(define (domain d))\n", "(define (problem p))\n"}, "(define (domain d))\n(define (problem p))\n"},
        {{"", "second\n"}, "second\n"},
        {{"first\n", ""}, "first\n"},
        {{"a\n", "", "b\n"}, "a\nb\n"},
        {{}, ""},
    };
    for (const auto& [contents, expected] : cases) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < contents.size(); ++i) paths.push_back(file("f" + std::to_string(i), contents[i]));
        ConcatIfStream joined(paths);
        EXPECT_EQ(read_all(joined), expected);
    }
}

TEST_F(ConcatIfStreamTest, PutsALineFeedBetweenAFileWithoutOneAndTheNext) {
    // The line feed depends on a file following, even an empty one: {"a", ""} gives "a\n", while
    // {"a"} alone stays "a". An empty file gets none itself, and a final "\r" does not count as a
    // line feed.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"(define (domain d)) ; the end", "(define (problem p))"},
         "(define (domain d)) ; the end\n(define (problem p))"},
        {{"a", "b", "c"}, "a\nb\nc"},
        {{"a\r", "b"}, "a\r\nb"},
        {{"a", ""}, "a\n"},
        {{"a"}, "a"},
        {{"", "b"}, "b"},
    };
    for (const auto& [contents, expected] : cases) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < contents.size(); ++i) paths.push_back(file("f" + std::to_string(i), contents[i]));
        ConcatIfStream joined(paths);
        EXPECT_EQ(read_all(joined), expected);
    }
}

TEST_F(ConcatIfStreamTest, RefillsAtMostOneKilobyteFromOneFileAtATime) {
    // The first file holds 1499 + 1 = 1500 characters, read as 1024 and 476. The 10 of the second
    // come separately, although 476 + 10 would fit into one refill.
    ConcatIfStream joined({file("a", std::string(1499, 'x') + "\n"), file("b", std::string(10, 'y'))});
    EXPECT_EQ(chunks(joined.joined->rdbuf()), (std::vector<std::streamsize>{1024, 476, 10}));
    EXPECT_EQ(joined.stream().get(), std::char_traits<char>::eof());

    // Without a final line feed in the first file, the inserted one is a refill of its own, the 1
    // between 476 and 10.
    ConcatIfStream unterminated({file("c", std::string(1500, 'x')), file("d", std::string(10, 'y'))});
    EXPECT_EQ(chunks(unterminated.joined->rdbuf()), (std::vector<std::streamsize>{1024, 476, 1, 10}));
}

TEST_F(ConcatIfStreamTest, AMissingFileIsNamedInTheError) {
    const std::string first = file("domain.pddl", "x\n");
    const std::string missing = (dir / "nowhere.pddl").string();
    try {
        // The constructor itself has to throw, since nothing is read here.
        ConcatIfStream joined({first, missing});
        FAIL() << "no error";
    } catch (const InvalidParameterError& e) {
        EXPECT_EQ(std::string(e.what()), "InvalidParameterError: Input file '" + missing + "' does not exist!\n");
    }
}

TEST_F(ConcatIfStreamTest, ADirectoryIsRefusedByName) {
    const std::string first = file("domain.pddl", "x\n");
    // A directory exists, so it gets the message for unreadable files, not the one for missing
    // files.
    const std::string folder = dir.string();
    try {
        ConcatIfStream joined({first, folder});
        FAIL() << "no error";
    } catch (const InvalidParameterError& e) {
        EXPECT_EQ(std::string(e.what()), "InvalidParameterError: File '" + folder + "' cannot be read!");
    }
}

// A source whose read fails after some text.
class FailingSource : public std::streambuf {
protected:
    int_type underflow() override {
        // The first call hands out "ab"; the failure comes only when more is asked for.
        if (delivered) throw std::ios_base::failure("read error");
        delivered = true;
        setg(text, text, text + 2);
        return traits_type::to_int_type(text[0]);
    }

private:
    char text[2] = {'a', 'b'};
    bool delivered = false;
};

TEST_F(ConcatIfStreamTest, ASourceThatFailsWhileReadIsNamed) {
    std::stringbuf first("first\n");
    FailingSource second;
    ConcatStreamBuf buffer({&first, &second}, {"first.pddl", "second.pddl"});
    std::istream joined(&buffer);
    // An istream catches what its buffer throws and sets badbit. Only with badbit in this mask is
    // the exception rethrown; otherwise the loop would just end and reach FAIL().
    joined.exceptions(std::ios::badbit);
    std::string text;
    try {
        for (char c; joined.get(c);) text += c;
        FAIL() << "no error";
    } catch (const InvalidParameterError& e) {
        EXPECT_EQ(std::string(e.what()), "InvalidParameterError: File 'second.pddl' cannot be read!");
    }
    EXPECT_EQ(text, "first\n");  // the failed refill delivers nothing
}

}  // namespace
}  // namespace ruvel
