// Writing texts to files without ever leaving a file half written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "export/output_file.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
protected:
    OutputFileTest() {
        std::random_device seed;
        do dir = fs::temp_directory_path() / ("ruvel_output_file_" + std::to_string(seed()));
        while (!fs::create_directory(dir));
    }
    ~OutputFileTest() override { fs::remove_all(dir); }

    std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The names in the folder: a text streamed leaves nothing beside its file.
    std::size_t entries() {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
};

TEST_F(OutputFileTest, AStreamedTextReplacesTheFileOnlyWhenWhole) {
    const fs::path file = dir / "model.smv";
    std::ofstream(file) << "old";
    EXPECT_TRUE(stream_text_file(file.string(), [](std::ostream& out) { out << "new text\n"; }));
    EXPECT_EQ(read(file), "new text\n");
    EXPECT_EQ(entries(), 1u);

    // A failure while printing leaves the file as it was, and no part of the
    // new text behind.
    EXPECT_THROW(stream_text_file(file.string(),
                                  [](std::ostream& out) {
                                      out << "half";
                                      throw std::runtime_error("refused");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(read(file), "new text\n");
    EXPECT_EQ(entries(), 1u);

    // A new file is made; a path that is no regular file is written
    // directly; a folder that does not exist is no place for a file.
    EXPECT_TRUE(stream_text_file((dir / "fresh.smv").string(), [](std::ostream& out) { out << "x"; }));
    EXPECT_EQ(read(dir / "fresh.smv"), "x");
    EXPECT_TRUE(stream_text_file("/dev/null", [](std::ostream& out) { out << "to no file"; }));
    bool printed = false;
    EXPECT_FALSE(stream_text_file((dir / "no" / "m.smv").string(), [&](std::ostream&) { printed = true; }));
    EXPECT_FALSE(printed);
}

}  // namespace
}  // namespace ruvel
