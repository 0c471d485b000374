/*
 * Table tests for the config reader, from scanning one line and parsing numbers up to whole files
 * read through load_config. parse_firm_version and load_config write the shared firm_major and
 * firm_minor in place, so those tests preset or reset the run state before each row and read the
 * fields back afterwards. Printed messages are compared through captured standard output. Each row
 * carries a SCOPED_TRACE, so a failure names its input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config_reader.h"
#include "run_state.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using imgseal_test::captured_stdout;

TEST(ConfigLineScan, States) {
    struct row {
        std::string line;
        std::optional<std::string> key;  // nothing: no complete assignment
        std::string value;
    };
    // The rows fix the scanning rules. Leading blanks and marks such as # = ; ! are skipped. The
    // key runs to the next '=' and keeps inner and trailing blanks. The value lies between the
    // first quote after that '=' and the next quote of the same kind, so it may hold the other
    // quote or a newline. Text after the closing quote is ignored, and an unquoted or unclosed
    // value gives nothing.
    const std::vector<row> table = {
        {"BOOTVER=\"1.2\"\n", "BOOTVER", "1.2"},
        {"  bootver \t= '1.2' trailing text\n", "bootver \t", "1.2"},
        {"#BOOTVER=\"1.2\"\n", "BOOTVER", "1.2"},
        {"=;!BOOTVER='1'", "BOOTVER", "1"},
        {"_k=\"v\"", "_k", "v"},
        {"9k=\"v\"", "9k", "v"},
        {"BOOT VER=\"1\"", "BOOT VER", "1"},
        {"K\"x'=\"1\"", "K\"x'", "1"},
        {"K=\"it's\"", "K", "it's"},
        {"K='say \"hi\"'", "K", "say \"hi\""},
        {"K='a\"b'c'", "K", "a\"b"},
        {"K=x y=\"v\"", "K", "v"},
        {"K==\"v\"", "K", "v"},
        {"K=\"\"", "K", ""},
        {"K=\"two\nlines\"", "K", "two\nlines"},
        {"K=\"unclosed\n", std::nullopt, ""},
        {"K='unclosed\"\n", std::nullopt, ""},
        {"K=1.2\n", std::nullopt, ""},
        {"KEY\n", std::nullopt, ""},
        {"  = \"x\"\n", std::nullopt, ""},
        {"#!- \t\n", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto &r : table) {
        SCOPED_TRACE(testing::PrintToString(r.line));
        const auto found = imgseal::scan_config_line(r.line);
        // ASSERT rather than EXPECT, so a row that finds an assignment it should not never goes on
        // to dereference the empty r.key.
        ASSERT_EQ(found.has_value(), r.key.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->key, *r.key);
        EXPECT_EQ(found->value, r.value);
    }
}

TEST(ConfigLineScan, TrimTrailingBlanks) {
    // Only trailing spaces and tabs are removed; leading blanks and a final newline stay.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"BOOTVER \t \t", "BOOTVER"},
        {"BOOT VER ", "BOOT VER"},
        {" A", " A"},
        {"A\n", "A\n"},
        {" \t", ""},
        {"", ""},
    };
    for (const auto &[text, trimmed] : table) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(imgseal::trim_trailing_blanks(text), trimmed);
    }
}

TEST(VersionPart, DecimalHexadecimalAndFailures) {
    struct row {
        std::string text;
        int status;
        std::uint32_t value;
    };
    // Accepted forms are decimal digits, or an upper-case 0X followed by upper-case hex digits,
    // and the empty string counts as 0. Values wrap modulo 2^32, so 0X123456789 keeps 0x23456789.
    // Lower-case hex, signs, blanks and dots give -1.
    const std::vector<row> table = {
        {"", 0, 0},
        {"0", 0, 0},
        {"007", 0, 7},
        {"99", 0, 99},
        {"0X0A", 0, 10},
        {"0X1F", 0, 31},
        {"0XABCDEF", 0, 0xABCDEF},
        {"0X0", 0, 0},
        {"4294967295", 0, 4294967295u},
        {"4294967297", 0, 1},  // wraps modulo 2^32
        {"0X123456789", 0, 0x23456789},
        {"0x0A", -1, 0},
        {"0X0a", -1, 0},
        {"0X", -1, 0},  // too short for a prefix: decimal, fails at the X
        {"0XG", -1, 0},
        {"A", -1, 0},
        {" 1", -1, 0},
        {"1 ", -1, 0},
        {"+1", -1, 0},
        {"-1", -1, 0},
        {"1.2", -1, 0},
    };
    for (const auto &r : table) {
        SCOPED_TRACE(testing::PrintToString(r.text));
        // Seeded with 12345 so that even a result of 0 must really be stored.
        std::uint32_t value = 12345;
        EXPECT_EQ(imgseal::parse_version_part(r.text, value), r.status);
        if (r.status == 0) {
            EXPECT_EQ(value, r.value);
        }
    }
}

TEST(FirmVersion, ValuesAndMessages) {
    struct row {
        std::string text;
        int status;
        std::uint16_t major, minor;  // 77 marks a value left as it was
        std::string output;
    };
    const std::string bad_format = "Error:Firm Version incorrect format!\n";
    const std::string bad_major = "Error:Firm Major Version incorrect format!\n";
    const std::string bad_minor = "Error:Firm minor Version incorrect format!\n";
    // Each part must come out at most 99 after wrapping, so 4294967297 passes as 1 while 100
    // fails, and an empty part counts as 0. Without a dot nothing is stored. Otherwise the major
    // is stored before the minor is read, so "1.100" and "1.2.3" (whose minor text is "2.3") fail
    // with major 1 already set.
    const std::vector<row> table = {
        {"1.2", 0, 1, 2, ""},
        {"99.99", 0, 99, 99, ""},
        {"0.0", 0, 0, 0, ""},
        {".5", 0, 0, 5, ""},
        {"5.", 0, 5, 0, ""},
        {".", 0, 0, 0, ""},
        {"0X0A.0X1F", 0, 10, 31, ""},
        {"4294967297.1", 0, 1, 1, ""},
        {"1", -1, 77, 77, bad_format},
        {"", -1, 77, 77, bad_format},
        {"100.0", -1, 77, 77, bad_major},
        {" 1.2", -1, 77, 77, bad_major},
        {"0x0A.1", -1, 77, 77, bad_major},
        {"0X0a.1", -1, 77, 77, bad_major},
        {"0X.1", -1, 77, 77, bad_major},
        {"1.100", -1, 1, 77, bad_minor},
        {"1.2.3", -1, 1, 77, bad_minor},
        {"1. 2", -1, 1, 77, bad_minor},
        {"3.2 ", -1, 3, 77, bad_minor},
    };
    for (const auto &r : table) {
        SCOPED_TRACE(testing::PrintToString(r.text));
        imgseal::firm_major = 77;
        imgseal::firm_minor = 77;
        int status = 0;
        const std::string out =
            captured_stdout([&] { status = imgseal::parse_firm_version(4, r.text); });
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(imgseal::firm_major, r.major);
        EXPECT_EQ(imgseal::firm_minor, r.minor);
        EXPECT_EQ(out, r.output);
    }
}

TEST(FirmVersion, OtherBitsFailWithoutAMessage) {
    // Every first argument here other than 4, negative ones included, fails with -1, prints
    // nothing and leaves firm_major alone, even for the valid 1.2.
    for (std::int32_t bit : {0, 1, 2, 8, -4}) {
        SCOPED_TRACE(bit);
        imgseal::firm_major = 77;
        int status = 0;
        EXPECT_EQ(captured_stdout([&] { status = imgseal::parse_firm_version(bit, "1.2"); }), "");
        EXPECT_EQ(status, -1);
        EXPECT_EQ(imgseal::firm_major, 77);
    }
}

class LoadConfig : public testing::Test {
  protected:
    struct outcome {
        int status;
        std::string output;
    };
    // A reset run state and a freshly written version.cfg for each call keep the rows from seeing
    // each other's values.
    outcome load(const std::string &contents) {
        imgseal_test::reset_run_state();
        const std::string path = dir / "version.cfg";
        kit_testing::write_file(path, contents);
        int status = 0;
        std::string output = captured_stdout([&] { status = imgseal::load_config(path.c_str()); });
        return {status, output};
    }
    kit_testing::scratch_dir dir;
};

// For the long-line rows, 1023 '#' fill the first piece exactly, so the assignment arrives whole
// in the next piece and is accepted. With 1015 '#' the piece ends right after "BOOTVER=" (1015 + 8
// = 1023). With 1012 '#' it ends inside the value, after "BOOTVER=\"4." (1012 + 11 = 1023). Both
// of those files are refused.
TEST_F(LoadConfig, Files) {
    struct row {
        std::string name;
        std::string contents;
        int status;
        std::string output;
        std::uint16_t major = 0, minor = 0;
    };
    const std::string incorrect = "Error:incorrect config file!\n";
    // BOOTVER matches in any case once trailing blanks are trimmed, and other keys warn with the
    // trimmed, upper-cased key. Empty values are passed over silently. The first BOOTVER whose
    // version parses ends the reading. Malformed versions print their error and reading goes on,
    // keeping any major already stored. Rows without numbers expect the reset 0.0.
    const std::vector<row> table = {
        {"plain", "BOOTVER=\"1.2\"\n", 0, "", 1, 2},
        {"no final line end", "BOOTVER='3.4'", 0, "", 3, 4},
        {"crlf", "BOOTVER=\"3.4\"\r\n", 0, "", 3, 4},
        {"lower case key", "bootver = \"5.6\"\n", 0, "", 5, 6},
        {"mixed case, blanks before =", "BootVer \t \t='7.8'\n", 0, "", 7, 8},
        {"leading punctuation", "# BOOTVER=\"1.2\" text after\n", 0, "", 1, 2},
        {"hexadecimal", "BOOTVER=\"0X0A.0X1F\"\n", 0, "", 10, 31},
        {"empty file", "", -1, incorrect},
        {"blank lines only", "\n\n  \n", -1, incorrect},
        {"blank inside key", "BOOT VER=\"1.2\"\n", -1,
         "Warning!:unknown index:BOOT VER\n" + incorrect},
        {"unknown key upper-cased and trimmed", "foo  =\"1\"\nBOOTVER=\"1.2\"\n", 0,
         "Warning!:unknown index:FOO\n", 1, 2},
        {"empty value, even for an unknown key", "foo=\"\"\nBOOTVER=''\n", -1, incorrect},
        {"unclosed quote", "BOOTVER=\"1.2\n", -1, incorrect},
        {"unquoted value", "BOOTVER=1.2\n", -1, incorrect},
        {"first accepted line ends the reading",
         "x=\"1\"\nBOOTVER=\"1.2\"\ny=\"2\"\nBOOTVER=\"3.4\"\n", 0, "Warning!:unknown index:X\n", 1,
         2},
        {"malformed lines before a good one",
         "BOOTVER=\"1\"\nBOOTVER=\"100.1\"\nBOOTVER=\"1.100\"\nBOOTVER=\"2.3\"\n", 0,
         "Error:Firm Version incorrect format!\n"
         "Error:Firm Major Version incorrect format!\n"
         "Error:Firm minor Version incorrect format!\n",
         2, 3},
        {"only malformed lines", "BOOTVER=\"1\"\nBOOTVER=\"1.2.3\"\n", -1,
         "Error:Firm Version incorrect format!\n"
         "Error:Firm minor Version incorrect format!\n" +
             incorrect,
         1, 0},
        // A line of more than 1023 characters is read in pieces, each a line of its own.
        {"assignment begins after 1023 characters", std::string(1023, '#') + "BOOTVER=\"4.5\"\n", 0,
         "", 4, 5},
        {"assignment cut at 1023 characters", std::string(1015, '#') + "BOOTVER=\"4.5\"\n", -1,
         incorrect},
        {"value cut at 1023 characters", std::string(1012, '#') + "BOOTVER=\"4.5\"\n", -1,
         incorrect},
    };
    for (const auto &r : table) {
        SCOPED_TRACE(r.name);
        const outcome got = load(r.contents);
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(got.output, r.output);
        EXPECT_EQ(imgseal::firm_major, r.major);
        EXPECT_EQ(imgseal::firm_minor, r.minor);
    }
}

TEST_F(LoadConfig, MissingFile) {
    int status = 0;
    const std::string path = dir / "absent.cfg";
    EXPECT_EQ(captured_stdout([&] { status = imgseal::load_config(path.c_str()); }),
              "Error:can't open config file!\n");
    EXPECT_EQ(status, -1);
}

}  // namespace
