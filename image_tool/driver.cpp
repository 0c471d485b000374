/*
 * Chooses the mode from the argument count: none gives the usage text, one gives the checksum
 * mode, two or more give the header mode. The header mode depends on the shared run state in a
 * fixed order. load_config sets firm_major and firm_minor, get_image_size sets image_size, and
 * seal_image reads all three and sets image_checksum. show_seal_summary prints that result at the
 * end.
 */
#include "driver.h"

#include <cstdio>

#include "config_reader.h"
#include "image_header.h"
#include "run_state.h"

namespace imgseal {

bool is_output_option(const char *argument) {
    // "-" alone has the terminator as its second character, so it is no output option.
    return argument[0] == '-' && (argument[1] == 'o' || argument[1] == 'O');
}

seal_arguments scan_arguments(std::span<const char *const> arguments) {
    seal_arguments scan;
    bool output_expected = false;
    // An option after an output option keeps output_expected set, so "-o -O c.bin" outputs to
    // c.bin; the last output path given wins.
    for (const char *argument : arguments) {
        if (argument[0] == '-') {
            if (!is_output_option(argument)) {
                return {.result = scan_result::invalid_option, .offending = argument};
            }
            output_expected = true;
        } else if (output_expected) {
            scan.output_path = argument;
            output_expected = false;
        } else if (scan.config_path == nullptr) {
            scan.config_path = argument;
        } else if (scan.boot_path == nullptr) {
            // Plain arguments beyond the first two are dropped without notice.
            scan.boot_path = argument;
        }
    }
    // The default-constructed result means usage, which also covers a trailing "-o" given with
    // only one path.
    if (scan.config_path == nullptr || scan.boot_path == nullptr)
        return {};
    // A trailing "-o" with no path after it leaves the default here.
    if (scan.output_path == nullptr)
        scan.output_path = default_output_path;
    scan.result = scan_result::header_mode;
    return scan;
}

void show_usage() {
    std::printf("Check sum calicurate mode -----\n");
    std::printf("    Usage:imgtally targetfile\n");
    std::printf("Add information header mode ---\n");
    std::printf("    Usage:imgseal configfile bootfile\n");
    std::printf("Support infomation tag:\n    ");
    for (const config_tag *tag = config_tags; tag->bit != 0; ++tag)
        std::printf("[%s] ", tag->name);
    std::printf("\n");
}

void show_seal_summary() {
    std::printf("Bootcode  Version:%d.%d\n", firm_major, firm_minor);
    std::printf("             Size:%d\n", static_cast<int>(image_size));
    std::printf("         CheckSum:%08X\n", static_cast<unsigned>(image_checksum));
}

namespace {

int run_header_mode(const seal_arguments &scan) {
    // Prints firm_info_size (28) and a constant 2.
    std::printf("Firm infomation struct size = %d %d\n", static_cast<int>(firm_info_size), 2);
    std::printf("read config file:%s\n", scan.config_path);
    if (load_config(scan.config_path) != 0)
        return -1;
    image_size = get_image_size(scan.boot_path);
    // Only the too-large case stops here; -1 from a failed query goes on, and seal_image then
    // reports the failed open.
    if (image_size == image_size_too_large)
        return -1;
    std::printf("read boot file:%s(%d bytes)\n", scan.boot_path, static_cast<int>(image_size));
    // Reads image_size, so the size must be stored before this call.
    if (seal_image(scan.boot_path, scan.output_path) != 0)
        return -1;
    show_seal_summary();
    std::printf("Done..\n");
    return 0;
}

}  // namespace

int imgseal_main(int argc, const char *const *argv) {
    // Covers argc of 0 as well as a bare program name.
    if (argc <= 1) {
        show_usage();
        return 0;
    }
    // With exactly one argument even "-o" or "-x" is taken as the file to sum.
    if (argc == 2) {
        // The checksum mode's result is on standard output; the status stays 0.
        show_image_checksum(argv[1]);
        return 0;
    }
    // Skips argv[0], so the program's name never affects the mode.
    const seal_arguments scan =
        scan_arguments(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
    switch (scan.result) {
        case scan_result::usage:
            show_usage();
            return 0;
        case scan_result::invalid_option:
            error("Invalid option!");
            std::printf("> %s\n", scan.offending);
            return -1;
        case scan_result::header_mode:
            break;
    }
    return run_header_mode(scan);
}

}  // namespace imgseal
