// The command line of imgseal: the mode, the argument scan, usage and summary.
#pragma once

#include <span>

namespace imgseal {

// The default output of the header mode, relative to the current directory.
inline constexpr const char *default_output_path = "./bootimg.bin";

enum class scan_result {
    header_mode,     // configuration, boot and output paths are set
    usage,           // the configuration or the boot path is missing
    invalid_option,  // offending names the first option that is not the output option
};

struct seal_arguments {
    scan_result result = scan_result::usage;
    const char *config_path = nullptr;
    const char *boot_path = nullptr;
    const char *output_path = nullptr;
    const char *offending = nullptr;
};

// True for "-o" or "-O" followed by anything.
bool is_output_option(const char *argument);

// Scans the arguments of the header mode (the program name not included): the first two plain
// arguments are the configuration and the boot path, the plain argument after an output option
// is the output path, any other option stops the scan.
seal_arguments scan_arguments(std::span<const char *const> arguments);

void show_usage();
void show_seal_summary();

// The whole program: argv[0] is the program name. Returns the exit status, 0 or -1.
int imgseal_main(int argc, const char *const *argv);

}  // namespace imgseal
