/*
 * Runs the converter: start_up takes the program name and default direction from the invocation
 * path and installs signal handlers, parse_options sets the global settings, then eolmorph_main
 * either filters standard input to standard output or passes each named file to convert_file. The
 * globals here are shared with the other modules; open_output and temp_path name what an interrupt
 * must close and remove, and current_name names the file in error messages. The signal handler
 * only records signals; poll_interrupt, called between files and after each block, does the
 * clean-up and exits.
 */
#include "driver.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "in_place.h"
#include "line_filter.h"
#include "option_scanner.h"
#include "platform.h"
#include "settings.h"

// Changed by the invocation name in start_up, then by -d or -u, the last one given winning.
conversion_direction direction = conversion_direction::unix_to_dos;
bool always_convert = false;
// -b clears and -o sets it; the last of the two wins.
bool overwrite = true;
bool abort_on_error = false;
bool force = false;
bool preserve = false;
bool verbose = false;

// Used for messages until start_up replaces it with the invocation stem, so the version failure
// still prints this default.
const char *program_name = "eolmorph";
// Stays "stdin" in filter mode; convert_file sets it to each path.
const char *current_name = "stdin";
bool banner_shown = false;
// Non-null only while convert_file is writing a temporary file; on_interrupt closes and removes
// what these name.
FILE *open_output = nullptr;
char *temp_path = nullptr;

namespace {

constexpr const char banner_name[] = "eolmorph";
constexpr int version_major = 1;
constexpr int version_minor = 4;
constexpr std::size_t stream_buffer_size = 16384;

// Only the first line is a format, taking the program name; the rest go out through fputs, so no
// '%' in them is interpreted.
constexpr const char *usage_lines[] = {
    "Usage: %s [options] [file...]\n",
    "-a\tAlways convert (DOS to Unix: kill all CRs;\n",
    "\tUnix to DOS: convert all LFs to CRLFs)\n",
    "-b\tMake backup of original file (.bak).\n",
    "-d\tConvert DOS to Unix.\n",
    "-e\tAbort processing files on error in any file.\n",
    "-f\tForce: convert even if file is not writeable.\n",
    "-h\tDisplay help on usage and quit.\n",
    "-o\tOverwrite original file (no backup).\n",
    "-p\tPreserve file owner and time.\n",
    "-u\tConvert Unix to DOS.\n",
    "-v\tVerbose.\n",
    "-V\tShow version and quit.\n",
};

struct invocation_name {
    const char *name;
    conversion_direction direction;
};
// Matched against the invocation stem ignoring case: "C:\BIN\CRSTRIP.EXE" gives "CRSTRIP", which
// selects dos_to_unix; unlisted names keep the default.
constexpr invocation_name invocation_names[] = {
    {"crstrip", conversion_direction::dos_to_unix},
    {"lfonly", conversion_direction::dos_to_unix},
    {"crlfify", conversion_direction::unix_to_dos},
    {"crlfall", conversion_direction::unix_to_dos},
};

// The signal handler only records the signal; poll_interrupt acts on it where that is safe.
volatile std::sig_atomic_t pending_signal = 0;
// Counts every signal so write_block can retry after the first interrupted write and give up after
// the second.
volatile std::sig_atomic_t signal_count = 0;

extern "C" void record_interrupt(int signal_number) {
    pending_signal = signal_number;
    signal_count = signal_count + 1;
}

// Installed without SA_RESTART, so that a read or write blocked when the signal comes
// returns and the conversion loop sees it.
void install_interrupt_handler(int signal_number) {
    struct sigaction action {};
    action.sa_handler = record_interrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    // When the signal was already ignored, as in a job started with it ignored, the old
    // disposition is put back and the program keeps ignoring it.
    if (sigaction(signal_number, &action, &previous) == 0 && previous.sa_handler == SIG_IGN)
        sigaction(signal_number, &previous, nullptr);
}

// Folds only ASCII letters, whatever the locale; true only when both strings end together, so
// "CRSTRIP" equals "crstrip" but not "crstr".
bool equal_ignoring_case(const char *a, const char *b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return *a == *b;
}

// The file-name part of the invocation path, without drive, directory and extension.
std::string invocation_stem(const char *path) {
    // "C:\TOOLS\lfonly.exe" gives "lfonly"; without a '.', rfind returns npos and the whole name
    // is kept, and "a.b.c" gives "a.b".
    std::string_view rest(path + platform::drive_length(path));
    std::size_t slash = rest.find_last_of("\\/");
    if (slash != std::string_view::npos)
        rest.remove_prefix(slash + 1);
    return std::string(rest.substr(0, rest.rfind('.')));
}

}  // namespace

char *dup_or_die(const char *text) {
    char *copy = strdup(text);
    if (copy == nullptr) {
        std::fprintf(stderr, "%s: Insufficient memory to run program.\n", program_name);
        std::exit(1);
    }
    return copy;
}

// The flag keeps the banner to one print per run, whether reached through -v, -V or -h.
void print_banner() {
    if (banner_shown)
        return;
    std::printf("%s Ver %d.%d Converts text files between DOS and Unix formats.\n", banner_name,
                version_major, version_minor);
    banner_shown = true;
}

void print_usage() {
    print_banner();
    std::printf(usage_lines[0], program_name);
    for (std::size_t i = 1; i < std::size(usage_lines); ++i)
        std::fputs(usage_lines[i], stdout);
}

int start_up(const char *invocation_path) {
    // Checked before program_name changes, so this message uses the default name.
    if (!platform::version_supported()) {
        std::fprintf(stderr, "%s: Requires DOS 3.1 and above.\n", program_name);
        return -1;
    }
    // The stem copy is kept for the rest of the run; later messages use it.
    program_name = dup_or_die(invocation_stem(invocation_path).c_str());
    for (const auto &entry : invocation_names) {
        if (equal_ignoring_case(program_name, entry.name)) {
            direction = entry.direction;
            break;
        }
    }
    install_interrupt_handler(SIGINT);
    install_interrupt_handler(SIGTERM);
    return 0;
}

int parse_options(int argc, char *argv[]) {
    for (;;) {
        // Options act in the order given; -h and -V end the program with status 0 at once,
        // ignoring whatever follows them.
        switch (next_option(argc, argv, "abdefhopuvV")) {
            case 'a':
                always_convert = true;
                break;
            case 'b':
                overwrite = false;
                break;
            case 'd':
                direction = conversion_direction::dos_to_unix;
                break;
            case 'e':
                abort_on_error = true;
                break;
            case 'f':
                force = true;
                break;
            case 'h':
                print_usage();
                std::exit(0);
            case 'o':
                overwrite = true;
                break;
            case 'p':
                preserve = true;
                break;
            case 'u':
                direction = conversion_direction::unix_to_dos;
                break;
            case 'v':
                verbose = true;
                break;
            case 'V':
                print_banner();
                std::exit(0);
            // The end of the options; with -v the banner goes out only now, once all options are
            // read.
            case -1:
                if (verbose)
                    print_banner();
                return 0;
            // Any other return from next_option is an option error.
            default:
                return -1;
        }
    }
}

int run_filter(FILE *input, FILE *output) {
    // Earlier output (the banner) goes out before the stream's buffer is replaced.
    std::fflush(output);
    // When malloc fails the stream keeps its default buffer; setvbuf is skipped.
    char *input_buffer = static_cast<char *>(std::malloc(stream_buffer_size));
    if (input_buffer != nullptr)
        setvbuf(input, input_buffer, _IOFBF, stream_buffer_size);
    char *output_buffer = static_cast<char *>(std::malloc(stream_buffer_size));
    if (output_buffer != nullptr)
        setvbuf(output, output_buffer, _IOFBF, stream_buffer_size);

    int result = convert_stream(input, output);
    // Closing output flushes its buffered bytes, so a write error can first appear here.
    std::fclose(input);
    // Reported only when convert_stream succeeded; otherwise it has already printed its own
    // message.
    if (std::fclose(output) != 0 && result == 0) {
        // A signal that cut the last write short is an interrupt, not a write error.
        if (open_output == output)
            open_output = nullptr;
        poll_interrupt();
        std::fprintf(stderr, "%s: File read/write error while converting %s.\n", program_name,
                     current_name);
        result = -1;
    }
    if (open_output == output)
        open_output = nullptr;
    // The buffers are freed only after fclose, since each stream uses its buffer until it is
    // closed.
    std::free(input_buffer);
    std::free(output_buffer);
    return result;
}

void on_interrupt(int signal_number) {
    install_interrupt_handler(signal_number);
    if (verbose)
        std::fprintf(stderr, "%s: Terminated by user.\n", program_name);
    // The output is closed before its file is removed.
    if (open_output != nullptr) {
        std::fclose(open_output);
        open_output = nullptr;
    }
    // Only set while the temporary file is still disposable; convert_file clears it once the text
    // must be kept.
    if (temp_path != nullptr) {
        platform::remove_file(temp_path);
        temp_path = nullptr;
    }
    std::exit(1);
}

int interrupts_received() {
    return signal_count;
}

void poll_interrupt() {
    // pending_signal is never reset, because on_interrupt always exits.
    if (pending_signal != 0)
        on_interrupt(pending_signal);
}

int eolmorph_main(int argc, char *argv[]) {
    if (start_up(argv[0]) != 0 || parse_options(argc, argv) != 0)
        return 1;

    // No file operands selects filter mode, which refuses an interactive standard input.
    if (option_index == argc) {
        if (platform::stdin_is_interactive()) {
            std::printf("%s: Need to specify filename or redirect stdin.\n", program_name);
            return 1;
        }
        // Binary mode on both streams lets every CR and LF pass the stream layer untranslated.
        platform::set_binary_mode(stdin);
        platform::set_binary_mode(stdout);
        // The result of run_filter, 0 or -1, becomes the exit status.
        int result = run_filter(stdin, stdout);
        // A signal that came during the final close still ends the run through on_interrupt.
        poll_interrupt();
        return result;
    }

    for (int i = option_index; i < argc; ++i) {
        poll_interrupt();
        if (verbose)
            std::printf("%s\n", argv[i]);
        // Without -e a failed file is reported by convert_file, the loop moves on, and the run
        // still ends with status 0.
        if (convert_file(argv[i]) != 0 && abort_on_error)
            return 1;
    }
    poll_interrupt();
    return 0;
}
