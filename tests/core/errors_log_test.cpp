/*
 * Pins down the exact text of the library's exceptions, the layout and filtering of log records,
 * and which warnings are kept and logged. The error tests append values with << and compare
 * what(), message() and detail() with literal strings. The log tests point the process-wide
 * Log::stream_ at a local stream through a fixture that puts the old state back, then compare what
 * arrived there. The warning tests use the same fixture, because warn() both stores its text and
 * writes through that shared log state.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/warnings.h"

namespace {

using namespace ruvel;

// ------------------------------------------------------------ errors

template <typename E>
std::string text_of_thrown(const std::string& message) {
    // Throwing E but catching the base class checks the derivation as well: an error class outside
    // RuvelError would escape this handler and fail the test.
    try {
        throw E(message);
    } catch (const RuvelError& e) {
        return e.what();
    }
}

TEST(ErrorText, IsClassNameColonAndMessage) {
    struct Case { std::string class_name; std::function<std::string(const std::string&)> make; };
    // The table holds the instantiated functions, not their results, so an exception is thrown
    // only when the loop calls make.
    const std::vector<Case> cases = {
        {"InvalidParameterError", text_of_thrown<InvalidParameterError>},
        {"InternalError", text_of_thrown<InternalError>},
        {"RedefinitionError", text_of_thrown<RedefinitionError>},
        {"TypeCheckingError", text_of_thrown<TypeCheckingError>},
        {"OutOfBoundsValue", text_of_thrown<OutOfBoundsValue>},
        {"TemporalNetworkIsUnsat", text_of_thrown<TemporalNetworkIsUnsat>},
        {"ParserError", text_of_thrown<ParserError>},
        {"UnresolvedSymbolError", text_of_thrown<UnresolvedSymbolError>},
        {"GroundingFailedError", text_of_thrown<GroundingFailedError>},
        {"UndefinedConstantError", text_of_thrown<UndefinedConstantError>},
        {"SmtSolverError", text_of_thrown<SmtSolverError>},
        {"LtlEncoderError", text_of_thrown<LtlEncoderError>},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.make("something failed"), c.class_name + ": something failed");
        EXPECT_EQ(c.make(""), c.class_name + ": ");
    }
}

// The detail is the text without the class name, appended values included.
TEST(ErrorText, DetailLeavesOutTheClassName) {
    ParserError e("at line ");
    e << 2;
    EXPECT_EQ(e.detail(), "at line 2");
    EXPECT_EQ(RedefinitionError("").detail(), "");
    // Using detail() lets an error be wrapped again with a location in front, without the class
    // name appearing twice in the text.
    EXPECT_EQ(ParserError("x.plan: " + e.detail()).message(), "ParserError: x.plan: at line 2");
}

TEST(ErrorText, EmptyMessageLeavesClassNameAndSeparator) {
    InternalError e("");
    EXPECT_STREQ(e.what(), "InternalError: ");
    EXPECT_EQ(e.message(), "InternalError: ");
}

TEST(ErrorText, AppendedValuesFollowWithoutSeparator) {
    InvalidParameterError e("Undefined option ");
    e << "plan-epsilon";
    EXPECT_STREQ(e.what(), "InvalidParameterError: Undefined option plan-epsilon");

    InternalError mixed("values: ");
    // With nothing put between the values, -3/4 followed by 7 reads as -3/47. The pieces 42, x,
    // -3/4, 7 and ! join into 42x-3/47!.
    mixed << 42 << 'x' << rational(integer(-3), integer(4)) << integer(7) << std::string("!");
    EXPECT_EQ(mixed.message(), "InternalError: values: 42x-3/47!");
}

TEST(ErrorText, WhatIsRecomputedOnEachCall) {
    ParserError e("bad token ");
    // The text is copied into a string rather than kept as the pointer from what(), so the
    // comparisons do not depend on how long that buffer stays valid.
    const std::string first = e.what();
    EXPECT_EQ(std::string(e.what()), first);
    EXPECT_EQ(e.message(), first);
    // Appending after what() has already been read must show in the next call, so a text built
    // once and then reused would fail here.
    e << "'('" << " at line " << 3;
    EXPECT_EQ(std::string(e.what()), "ParserError: bad token '(' at line 3");
    EXPECT_EQ(e.message(), "ParserError: bad token '(' at line 3");
}

TEST(ErrorText, CaughtExceptionKeepsEverythingAppendedBeforeTheThrow) {
    const std::string expected = "InternalError: Unexplored expression queried to 'memoized_value': x + 1";
    try {
        // The type thrown is the static type of the whole << chain. The operator therefore has to
        // give back InternalError and not a base class, or this handler would not match.
        throw InternalError("Unexplored expression queried to 'memoized_value': ") << "x" << " + " << 1;
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), expected.c_str());
    }
    try {
        throw InternalError("Unexplored expression queried to 'memoized_value': ") << "x" << " + " << 1;
    } catch (const std::exception& e) {
        // Through std::exception the text can be reached only by the virtual what(), so this also
        // checks the override.
        EXPECT_STREQ(e.what(), expected.c_str());
    }
    // A handler that catches by value and rethrows a further copy keeps the text too.
    try {
        try {
            throw TypeCheckingError("expected ") << "bool";
        } catch (const TypeCheckingError& e) {
            TypeCheckingError copy(e);
            throw copy;
        }
    } catch (const RuvelError& e) {
        EXPECT_EQ(e.message(), "TypeCheckingError: expected bool");
    }
}

TEST(ErrorText, CopiesAreIndependent) {
    InternalError original("a");
    original << "b";
    // The copy is taken when the text is "ab". After that c goes to the copy and d to the
    // original; storage shared between the two would mix the letters.
    InternalError copy(original);
    copy << "c";
    original << "d";
    EXPECT_EQ(copy.message(), "InternalError: abc");
    EXPECT_EQ(original.message(), "InternalError: abd");
}

TEST(ErrorKinds, HandlersTellKindsApartByClass) {
    // The order of the handlers matters: UndefinedConstantError is also a RuvelError, so with the
    // base class first its own handler would not be reached.
    auto classify = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const UndefinedConstantError& e) {
            return std::string("undefined constant: ") + e.what();
        } catch (const RuvelError& e) {
            return std::string("other: ") + e.what();
        }
        return "none";
    };
    EXPECT_EQ(classify([] { throw UndefinedConstantError("c") << 1; }), "undefined constant: UndefinedConstantError: c1");
    EXPECT_EQ(classify([] { throw GroundingFailedError("g"); }), "other: GroundingFailedError: g");
}

// ------------------------------------------------------------ log records

// Saves and restores the process-wide logging state around each test.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_level_ = Log::reporting_level_;
        saved_stream_ = Log::stream_;
    }
    // GoogleTest runs this even after a failed ASSERT, so Log::stream_ is not left pointing at a
    // local stream of a finished test.
    void TearDown() override {
        Log::reporting_level_ = saved_level_;
        Log::stream_ = saved_stream_;
    }

    // Log::stream_ holds just the address, so out has to outlive the records written until the
    // next use() or TearDown().
    void use(std::ostream& out, int level) {
        Log::stream_ = &out;
        Log::reporting_level_ = level;
    }

private:
    int saved_level_ = 0;
    std::ostream* saved_stream_ = nullptr;
};

// std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. The
// fields not set here stay zero.
std::tm make_tm(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(LogPrefix, DateAndTimeFieldsTakeTwoDigits) {
    struct Case { std::tm when; LogLevel level; std::string expected; };
    // The year is not padded: 999 is stored as tm_year -901 and printed with three digits, while
    // the month, day and time fields get a leading zero.
    const std::vector<Case> cases = {
        {make_tm(2024, 3, 7, 9, 5, 3), LogLevel::DEBUG, "- 2024/03/07 09:05:03 DEBUG: "},
        {make_tm(2023, 12, 31, 23, 59, 59), LogLevel::WARNING, "- 2023/12/31 23:59:59 WARNING: "},
        {make_tm(2025, 1, 1, 0, 0, 0), LogLevel::INFO, "- 2025/01/01 00:00:00 INFO: "},
        {make_tm(2030, 10, 10, 10, 10, 10), LogLevel::TRACE, "- 2030/10/10 10:10:10 TRACE: "},
        {make_tm(999, 9, 9, 9, 9, 9), LogLevel::ERROR, "- 999/09/09 09:09:09 ERROR: "},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        Log::write_prefix(out, c.when, c.level);
        EXPECT_EQ(out.str(), c.expected);
    }
}

TEST(LogPrefix, IgnoresTheStreamFormatting) {
    std::ostringstream out;
    // With these flags 2024 would print as 0x7e8, and the width and fill set below would pad the
    // first item with asterisks. The prefix has to come out as on a fresh stream.
    out << std::hex << std::showbase;
    out.width(40);
    out.fill('*');
    Log::write_prefix(out, make_tm(2024, 3, 7, 9, 5, 3), LogLevel::DEBUG);
    EXPECT_EQ(out.str(), "- 2024/03/07 09:05:03 DEBUG: ");
}

TEST(LogPrefix, LevelNames) {
    const std::vector<std::pair<LogLevel, std::string>> cases = {
        {LogLevel::NONE, "NONE"}, {LogLevel::ERROR, "ERROR"}, {LogLevel::WARNING, "WARNING"},
        {LogLevel::INFO, "INFO"}, {LogLevel::DEBUG, "DEBUG"}, {LogLevel::TRACE, "TRACE"},
    };
    for (const auto& [level, name] : cases) EXPECT_EQ(Log::to_string(level), name);
}

TEST_F(LogTest, StartsAtLevelOneWithNoStream) {
    // Every test restores the state, so these are the values at load.
    EXPECT_EQ(Log::reporting_level_, 1);
    EXPECT_EQ(Log::stream_, nullptr);
    // Nothing uses levels 0 and 1, so with a stream set nothing is written yet.
    std::ostringstream out;
    use(out, 1);
    RUVEL_LOG(WARNING) << "not written";
    RUVEL_LOG(TRACE) << "not written";
    EXPECT_EQ(out.str(), "");
}

TEST_F(LogTest, RecordIsOneLineWithPrefixAndText) {
    std::ostringstream out;
    use(out, 4);
    RUVEL_LOG(DEBUG) << "grounded " << 12 << " actions";
    // regex_match has to cover the whole output, so a second line or a lost newline fails just as
    // a wrong prefix does.
    const std::regex line(R"(- \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} DEBUG: grounded 12 actions\n)");
    EXPECT_TRUE(std::regex_match(out.str(), line)) << out.str();
}

TEST_F(LogTest, RecordShowsTheLocalDate) {
    std::ostringstream out;
    use(out, 3);
    // The second may change while the record is written, so the output may match the prefix for
    // the time read before or the one read after.
    std::time_t before = std::time(nullptr);
    RUVEL_LOG(INFO) << "x";
    std::time_t after = std::time(nullptr);
    auto expected_prefix = [](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        std::ostringstream p;
        Log::write_prefix(p, local, LogLevel::INFO);
        return p.str() + "x\n";
    };
    EXPECT_TRUE(out.str() == expected_prefix(before) || out.str() == expected_prefix(after)) << out.str();
}

TEST_F(LogTest, LevelFilteringWritesOnlyAdmittedRecords) {
    const std::vector<LogLevel> record_levels = {LogLevel::WARNING, LogLevel::INFO, LogLevel::DEBUG, LogLevel::TRACE};
    // Six thresholds against four record levels give 24 cases. A record is admitted when the
    // threshold is at least its level number.
    for (int reporting = 0; reporting <= 5; ++reporting) {
        for (LogLevel level : record_levels) {
            std::ostringstream macro_out, line_out;
            use(macro_out, reporting);
            // The macro takes the level as a bare name, so a level known only at run time needs
            // this switch; log_line takes it as a value. Both routes must filter alike.
            switch (level) {
                case LogLevel::WARNING: RUVEL_LOG(WARNING) << "t"; break;
                case LogLevel::INFO: RUVEL_LOG(INFO) << "t"; break;
                case LogLevel::DEBUG: RUVEL_LOG(DEBUG) << "t"; break;
                default: RUVEL_LOG(TRACE) << "t"; break;
            }
            use(line_out, reporting);
            log_line(level, "t");
            const bool admitted = reporting >= static_cast<int>(level);
            for (const std::string& s : {macro_out.str(), line_out.str()}) {
                if (admitted) {
                    const std::regex line(R"(- [0-9/]{10} [0-9:]{8} )" + Log::to_string(level) + ": t\n");
                    EXPECT_TRUE(std::regex_match(s, line)) << s;
                } else {
                    EXPECT_EQ(s, "") << "reporting " << reporting << ", record " << Log::to_string(level);
                }
            }
        }
    }
}

TEST_F(LogTest, TextIsNotEvaluatedForFilteredRecords) {
    std::ostringstream out;
    use(out, 2);
    int evaluated = 0;
    auto side_effect = [&evaluated] { ++evaluated; return "text"; };
    // The macro has to skip the whole << chain and not merely the writing. At threshold 2 the
    // DEBUG text is not computed, while the WARNING text below is computed once.
    RUVEL_LOG(DEBUG) << side_effect();
    EXPECT_EQ(evaluated, 0);
    RUVEL_LOG(WARNING) << side_effect();
    EXPECT_EQ(evaluated, 1);
}

TEST_F(LogTest, NoStreamMeansNoRecordAtAnyLevel) {
    Log::stream_ = nullptr;
    // Level 5 would admit the records below, so the null stream alone causes them to be dropped,
    // whether they come from the macro, from log_line or from a Log object used directly.
    Log::reporting_level_ = 5;
    RUVEL_LOG(TRACE) << "dropped";
    log_line(LogLevel::WARNING, "dropped");
    { Log direct(LogLevel::INFO); direct << "dropped" << 1 << std::endl; }
    // Keeping a warning does not depend on the log: the text is stored even though no stream can
    // receive it.
    WarningManager warnings;
    warnings.warn("kept");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings.at(0), "kept");
}

// A string buffer that counts flushes.
class CountingBuf : public std::stringbuf {
public:
    int syncs = 0;
protected:
    // Flushing a std::ostream ends up in this virtual function, so counting here counts flushes;
    // the base call keeps the normal behaviour.
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

TEST_F(LogTest, RecordEndsWithNewlineAndFlush) {
    CountingBuf buf;
    std::ostream out(&buf);
    use(out, 5);
    {
        // The newline and the flush come from the destructor, hence the inner block: until it
        // ends, the buffer has seen neither.
        Log record(LogLevel::TRACE);
        record << "state";
        EXPECT_EQ(buf.syncs, 0);
        EXPECT_EQ(buf.str().find('\n'), std::string::npos);
    }
    EXPECT_EQ(buf.syncs, 1);
    // "TRACE: state" and its newline make 13 characters; comparing just this tail leaves out the
    // changing date and time.
    EXPECT_EQ(buf.str().substr(buf.str().size() - 13), "TRACE: state\n");
}

TEST_F(LogTest, RecordStaysOnTheStreamItStartedOn) {
    std::ostringstream first, second;
    use(first, 5);
    {
        Log record(LogLevel::INFO);
        // A record settles on its stream when it is constructed, so redirecting the log halfway
        // cannot split one line over two streams.
        Log::stream_ = &second;
        record << "text";
    }
    EXPECT_EQ(second.str(), "");
    EXPECT_EQ(first.str().substr(first.str().size() - 11), "INFO: text\n");
}

// ------------------------------------------------------------ warnings

TEST_F(LogTest, WarnAtLevelOneRecordsButWritesNothing) {
    std::ostringstream out;
    use(out, 1);
    WarningManager warnings;
    warnings.warn("first");
    warnings.warn("second");
    EXPECT_EQ(out.str(), "");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings.at(0), "first");
    EXPECT_EQ(warnings.at(1), "second");
}

TEST_F(LogTest, WarnAtLevelTwoWritesExactlyOneLine) {
    std::ostringstream out;
    use(out, 2);
    WarningManager warnings;
    warnings.warn("Type of 'x' widened to real");
    const std::regex line(R"(- \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} WARNING: Type of 'x' widened to real\n)");
    EXPECT_TRUE(std::regex_match(out.str(), line)) << out.str();
    ASSERT_EQ(warnings.size(), 1u);
    // The level and timestamp belong to the log line; the stored warning is the bare text as it
    // was given.
    EXPECT_EQ(warnings.warnings(), std::vector<std::string>{"Type of 'x' widened to real"});
}

// A host that plans many times in one environment is warned once of each
// thing: a text given before is neither kept nor logged again, and the first
// ones keep their order.
TEST_F(LogTest, WarnKeepsAndLogsEachTextOnce) {
    std::ostringstream out;
    use(out, 2);
    WarningManager warnings;
    for (int call = 0; call < 3; ++call) {
        warnings.warn("Action a never runs: x");
        warnings.warn("Action b never runs: y");
    }
    // The trailing space makes this a new text, because texts are compared exactly. That gives
    // three stored texts and three records from seven calls.
    warnings.warn("Action a never runs: x ");
    EXPECT_EQ(warnings.warnings(),
              (std::vector<std::string>{"Action a never runs: x", "Action b never runs: y", "Action a never runs: x "}));
    std::size_t records = 0;
    // Each out.str() is a fresh copy, so only the index is carried over, and the search resumes
    // one character after the last hit.
    for (std::size_t at = out.str().find("WARNING: "); at != std::string::npos; at = out.str().find("WARNING: ", at + 1))
        ++records;
    EXPECT_EQ(records, 3u) << out.str();
}

TEST_F(LogTest, WarnAtLevelZeroStillRecords) {
    std::ostringstream out;
    use(out, 0);
    WarningManager warnings;
    warnings.warn("w");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
