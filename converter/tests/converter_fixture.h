// Puts the converter's settings and run state back to their start-of-run values, and
// captures what a call prints, so that each in-process test starts from a fresh program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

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

// A message of the failure tables: "%1" stands for the file, "%2" for its backup, "%3" for
// the temporary file.
inline std::string expand_marks(std::string message, const std::string &file,
                                const std::string &backup, const std::string &temp) {
    for (auto [mark, value] :
         {std::pair<std::string, std::string>{"%1", file}, {"%2", backup}, {"%3", temp}})
        for (std::size_t at; (at = message.find(mark)) != std::string::npos;)
            message.replace(at, 2, value);
    return message;
}

class converter_test : public testing::Test {
  protected:
    void SetUp() override { reset_converter_state(); }
    void TearDown() override { reset_converter_state(); }
};
