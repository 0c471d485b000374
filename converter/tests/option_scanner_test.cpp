/*
 * Drives next_option over a table of argument vectors and letter strings, recording each call's
 * return, the final option_index and stderr. Other tests show that a reporting switch and a prefix
 * shape the messages, and that restart_scan drops the rest of the current argument. scan_all calls
 * the scanner until it returns -1.
 */
#include "option_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_fixture.h"

namespace {

struct scan_case {
    std::vector<const char *> args;  // after the program name
    const char *letters;
    // For "-vo" with "o:v" the expected text is "v :": v, then o comes back as ':' because no
    // argument follows.
    std::string results;  // each call: the letter, '0' for 0, ':' for ':', then "=arg" if any
    int final_index;
    std::string messages;
};

const char *const converter_letters = "abdefhopuvV";

// A lone "-" or "/", or an argument whose second character is '-' or '/', ends the scan and is
// stepped over (index 2). A leading operand leaves the index at 1.
const scan_case scan_cases[] = {
    {{"-bv"}, converter_letters, "b v", 2, ""},
    {{"/b", "file"}, converter_letters, "b", 2, ""},
    {{"-b", "-v", "file", "-o"}, converter_letters, "b v", 3, ""},
    {{"-x"}, converter_letters, "0", 2, "Unknown option: /x.\n"},
    {{"-bx", "f"}, converter_letters, "b 0", 2, "Unknown option: /x.\n"},
    {{"-xb", "f"}, converter_letters, "0 b", 2, "Unknown option: /x.\n"},
    {{"-:"}, converter_letters, "0", 2, "Unknown option: /:.\n"},
    {{"-", "file"}, converter_letters, "", 2, ""},
    {{"-"}, converter_letters, "", 2, ""},
    {{"/"}, converter_letters, "", 2, ""},
    {{"--"}, converter_letters, "", 2, ""},
    {{"--verbose", "-b"}, converter_letters, "", 2, ""},
    {{"-/x", "f"}, converter_letters, "", 2, ""},
    {{"//", "f"}, converter_letters, "", 2, ""},
    {{"file", "-b"}, converter_letters, "", 1, ""},
    {{}, converter_letters, "", 1, ""},
    // An absolute path in the place of the first operand is read as options.
    {{"/tmp/f"},
     converter_letters,
     "0 0 p 0 f",
     2,
     "Unknown option: /t.\nUnknown option: /m.\nUnknown option: //.\n"},
    {{"-", "/tmp/f"}, converter_letters, "", 2, ""},
    {{"-V", "-h"}, converter_letters, "V h", 3, ""},
    {{"-ofile"}, "o:v", "o=file", 2, ""},
    {{"-o", "file", "rest"}, "o:v", "o=file", 3, ""},
    {{"-vo", "file"}, "o:v", "v o=file", 3, ""},
    {{"/o-x"}, "o:v", "o=-x", 2, ""},
    {{"-o"}, "o:v", ":", 2, "Option /o requires an argument.\n"},
    {{"-vo"}, "o:v", "v :", 2, "Option /o requires an argument.\n"},
};

std::string scan_all(const scan_case &c) {
    // argv[0] is a program name that the scanner skips. The vector ends in a null pointer as a
    // main argv does, and argc leaves that pointer out.
    std::vector<char *> argv{const_cast<char *>("eolmorph")};
    for (const char *arg : c.args)
        argv.push_back(const_cast<char *>(arg));
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;
    std::string results;
    for (int calls = 0; calls < 20; ++calls) {
        int result = next_option(argc, argv.data(), c.letters);
        if (result == -1)
            break;
        if (!results.empty())
            results += ' ';
        results += result == 0 ? '0' : static_cast<char>(result);
        // Only letters carry "=arg". For "/tmp/f" the calls give 0 0 p 0 f, since t, m and / are
        // not in converter_letters.
        if (result != 0 && result != ':' && option_argument != nullptr)
            results += std::string("=") + option_argument;
    }
    return results;
}

class option_scanner_test : public converter_test {};

TEST_F(option_scanner_test, scans_the_table) {
    for (const auto &c : scan_cases) {
        std::string label;
        for (const char *arg : c.args)
            label += std::string(arg) + " ";
        SCOPED_TRACE(label + "with " + c.letters);
        // The scanner keeps its place between calls, so each case starts from a reset.
        reset_option_scanner();
        testing::internal::CaptureStderr();
        std::string results = scan_all(c);
        std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(option_index, c.final_index);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(option_scanner_test, messages_obey_the_switch_and_the_prefix) {
    char *argv[] = {const_cast<char *>("p"), const_cast<char *>("-x"), nullptr};
    // With reporting off, the unknown letter still returns 0 and is stored in option_char, but
    // nothing is written.
    report_option_errors = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(next_option(2, argv, "ab"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(option_char, 'x');

    reset_option_scanner();
    option_error_prefix = "tool";
    testing::internal::CaptureStderr();
    EXPECT_EQ(next_option(2, argv, "ab"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tool: Unknown option: /x.\n");
}

TEST_F(option_scanner_test, restart_starts_a_fresh_argument) {
    char *argv[] = {const_cast<char *>("p"), const_cast<char *>("-ab"), const_cast<char *>("-b"),
                    nullptr};
    EXPECT_EQ(next_option(3, argv, "ab"), 'a');
    // After 'a' the scanner sits on the 'b' of "-ab". Pointing the index at "-b" and setting
    // restart_scan makes it skip that 'b', scan "-b" instead and clear the flag.
    option_index = 2;
    restart_scan = true;
    EXPECT_EQ(next_option(3, argv, "ab"), 'b');
    EXPECT_EQ(option_index, 3);
    EXPECT_FALSE(restart_scan);
    EXPECT_EQ(next_option(3, argv, "ab"), -1);
}

}  // namespace
