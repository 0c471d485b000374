// The argument scan of the header mode against a model of its rules: which argument becomes
// the configuration, boot and output path, and which one stops the run as an invalid option.
//
// Data: the arguments after the program name, separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "driver.h"
#include "fd_capture.h"

namespace {

using imgseal::scan_result;

constexpr std::size_t max_arguments = 64;

// An argument starting with '-' must have 'o' or 'O' next, or the scan stops with it as the
// offender, so "-" alone and "-x" are invalid. "-o" makes the next non-dash argument the output
// path. The first two other arguments become configuration and boot, and any after them are
// ignored.
imgseal::seal_arguments model(const std::vector<const char *> &arguments) {
    imgseal::seal_arguments expected;
    bool output_expected = false;
    for (const char *argument : arguments) {
        if (argument[0] == '-') {
            if (argument[1] != 'o' && argument[1] != 'O')
                return {.result = scan_result::invalid_option, .offending = argument};
            output_expected = true;
        } else if (output_expected) {
            expected.output_path = argument;
            output_expected = false;
        } else if (expected.config_path == nullptr) {
            expected.config_path = argument;
        } else if (expected.boot_path == nullptr) {
            expected.boot_path = argument;
        }
    }
    // Both paths are needed for header mode. For example, "a", "-o", "out" gives usage, since
    // "out" is taken as the output path.
    expected.result = expected.config_path != nullptr && expected.boot_path != nullptr
                          ? scan_result::header_mode
                          : scan_result::usage;
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Starting with one empty text means empty data still gives one empty argument. The loop stops
    // at 64 texts, so bytes after the 63rd NUL are dropped.
    std::vector<std::string> texts(1);
    for (std::size_t i = 0; i < size && texts.size() < max_arguments; ++i) {
        if (data[i] == 0)
            texts.emplace_back();
        else
            texts.back() += static_cast<char>(data[i]);
    }
    std::vector<const char *> arguments;
    for (const std::string &text : texts)
        arguments.push_back(text.c_str());

    const imgseal::seal_arguments scan = imgseal::scan_arguments(arguments);
    const imgseal::seal_arguments expected = model(arguments);
    FUZZ_CHECK(scan.result == expected.result);
    switch (scan.result) {
        case scan_result::invalid_option:
            // Pointers are compared, not text, so the scan must hand back the argument pointers
            // themselves.
            FUZZ_CHECK(scan.offending == expected.offending);
            break;
        case scan_result::header_mode:
            FUZZ_CHECK(scan.config_path == expected.config_path);
            FUZZ_CHECK(scan.boot_path == expected.boot_path);
            // When no -o path is given, the scan must supply "./bootimg.bin".
            if (expected.output_path != nullptr)
                FUZZ_CHECK(scan.output_path == expected.output_path);
            else
                FUZZ_CHECK(scan.output_path != nullptr &&
                           std::strcmp(scan.output_path, "./bootimg.bin") == 0);
            break;
        case scan_result::usage:
            break;
    }
    // is_output_option must agree with the model's test, so "-ofile" counts as an output option.
    for (const char *argument : arguments)
        FUZZ_CHECK(imgseal::is_output_option(argument) ==
                   (argument[0] == '-' && (argument[1] == 'o' || argument[1] == 'O')));
    return 0;
}
