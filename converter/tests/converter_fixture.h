// Puts the converter's settings and run state back to their start-of-run values, and
// captures what a call prints, so that each in-process test starts from a fresh program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "in_place.h"
#include "option_scanner.h"
#include "platform.h"
#include "scratch_dir.h"
#include "settings.h"
#include "temp_name.h"

inline void reset_converter_state() {
    // start_up replaces the initial name by a heap copy that lives to the end of a program.
    static const char *const initial_program_name = program_name;
    if (program_name != initial_program_name)
        std::free(const_cast<char *>(program_name));
    direction = conversion_direction::unix_to_dos;
    always_convert = false;
    overwrite = true;
    abort_on_error = false;
    force = false;
    preserve = false;
    verbose = false;
    program_name = initial_program_name;
    current_name = "stdin";
    banner_shown = false;
    open_output = nullptr;
    temp_path = nullptr;
    temp_letter = 'A';
    temp_counter = 0;
    platform::faults = {};
    reset_option_scanner();
}

struct printed {
    int result;
    std::string out;
    std::string err;
};

// Runs call and returns its result with what it printed on standard output and error.
template <typename Call>
printed capture(Call call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result = call();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {result, out, err};
}

constexpr const char *dos_text = "one\r\ntwo\r\n";
constexpr const char *unix_text = "one\ntwo\n";

// Every entry of a directory with its content.
inline std::map<std::string, std::string> directory_contents(const kit_testing::scratch_dir &dir) {
    std::map<std::string, std::string> files;
    for (const auto &name : dir.entries())
        files[name] = kit_testing::read_file(dir / name);
    return files;
}

// Converts f.txt of the directory (DOS text, written before) from DOS to Unix with the
// given faults planned, from a fresh run state, and checks that it fails with the message
// (after "eolmorph: "; "%1" stands for the file, "%2" for its backup, "%3" for the temporary
// file) and leaves exactly the files given.
inline void expect_failed_conversion(const kit_testing::scratch_dir &here, bool backup,
                                     bool force_on, const platform::fault_plan &faults,
                                     std::string message,
                                     const std::map<std::string, std::string> &files) {
    const std::string path = here / "f.txt";
    reset_converter_state();
    direction = conversion_direction::dos_to_unix;
    overwrite = !backup;
    force = force_on;
    platform::faults = faults;
    printed result = capture([&] { return convert_file(path.c_str()); });
    platform::faults = {};
    message = "eolmorph: " + message;
    for (auto [mark, value] : {std::pair<std::string, std::string>{"%1", path},
                               {"%2", here / "f.bak"},
                               {"%3", here / "A00000"}})
        for (std::size_t at; (at = message.find(mark)) != std::string::npos;)
            message.replace(at, 2, value);
    EXPECT_EQ(result.result, -1);
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(directory_contents(here), files);
    EXPECT_EQ(temp_path, nullptr);
    EXPECT_EQ(open_output, nullptr);
}

class converter_test : public testing::Test {
  protected:
    void SetUp() override { reset_converter_state(); }
    void TearDown() override { reset_converter_state(); }
};
