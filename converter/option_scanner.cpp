/*
 * Scans option letters one per call and keeps its place in global state between calls.
 * option_index names the current argument and scan_position the next letter inside it, so several
 * letters can share one argument. A call starts on a fresh argument only when the previous one is
 * used up or restart_scan is set. It then stops, returning -1, at the first argument that is not
 * an option. Because this state outlives a run, reset_option_scanner must be called before
 * scanning another vector.
 */
#include "option_scanner.h"

#include <cstdio>
#include <cstring>

int option_index = 1;
int option_char = 0;
const char *option_argument = nullptr;
bool report_option_errors = true;
const char *option_error_prefix = nullptr;
bool restart_scan = false;

namespace {
// Points at the next letter to read inside the current argument; the empty string means the next
// call must begin a new argument.
const char *scan_position = "";

bool starts_option(char c) {
    return c == '-' || c == '/';
}
}  // namespace

void reset_option_scanner() {
    option_index = 1;
    option_char = 0;
    option_argument = nullptr;
    report_option_errors = true;
    option_error_prefix = nullptr;
    restart_scan = false;
    scan_position = "";
}

void report_option_error(const char *format) {
    if (option_error_prefix != nullptr)
        std::fprintf(stderr, "%s: ", option_error_prefix);
    std::fprintf(stderr, format, option_char);
}

int next_option(int argc, char *const argv[], const char *option_letters) {
    if (restart_scan || *scan_position == '\0') {
        restart_scan = false;
        if (option_index >= argc) {
            scan_position = "";
            return -1;
        }
        const char *arg = argv[option_index];
        if (!starts_option(arg[0])) {
            scan_position = "";
            return -1;
        }
        // A lone "-" or "/", or an argument such as "--" or "-/", ends the options and is
        // consumed: for argv {prog, "--", "f"} the call returns -1 with option_index 2, on "f".
        if (arg[1] == '\0' || starts_option(arg[1])) {
            scan_position = "";
            ++option_index;
            return -1;
        }
        scan_position = arg + 1;
    }

    option_char = static_cast<unsigned char>(*scan_position);
    // ':' is never accepted as a letter, because in option_letters it only marks the letter before
    // it as taking an argument.
    const char *letter = option_char == ':' ? nullptr : std::strchr(option_letters, option_char);
    if (letter == nullptr) {
        if (report_option_errors)
            report_option_error("Unknown option: /%c.\n");
        // When the unknown letter is the last in its argument, the scan moves to the next argument
        // so the following call starts fresh.
        if (scan_position[1] == '\0')
            ++option_index;
        ++scan_position;
        return 0;
    }

    // For "-ofile" the rest of the argument is the value; for "-o file" the next argument is, and
    // option_index ends past both.
    if (letter[1] == ':') {
        ++option_index;
        if (scan_position[1] != '\0') {
            option_argument = scan_position + 1;
            scan_position = "";
            return option_char;
        }
        // With no argument left, ':' is returned. option_index is already at argc, so the next
        // call returns -1.
        if (option_index >= argc) {
            ++scan_position;
            if (report_option_errors)
                report_option_error("Option /%c requires an argument.\n");
            return ':';
        }
        option_argument = argv[option_index];
        ++option_index;
        // This leaves scan_position on the terminator, so the next call starts with the argument
        // after the value.
        ++scan_position;
        return option_char;
    }

    ++scan_position;
    if (*scan_position == '\0')
        ++option_index;
    option_argument = nullptr;
    return option_char;
}
