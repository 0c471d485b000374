// The option scanner over arbitrary argument vectors, call by call against a model of its
// rules that keeps its place as (argument, offset) instead of a pointer, plus the invariants
// any caller relies on: the index stays within 1..argc and never goes back, the vector is
// left as it was, the loop ends, and only the allowed values come back. The messages are
// caught and compared when reporting is on.
//
// Data: byte 0 = bit 0 report errors, bit 1 set a message prefix; byte 1 = bit i: set
// restart_scan before call i; the rest, split at NUL bytes: the option letters, then the
// arguments after the program name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fd_capture.h"
#include "option_scanner.h"

namespace {

constexpr std::size_t max_arguments = 64;

struct model_scanner {
    int argc = 0;
    char *const *argv = nullptr;
    std::string letters;
    bool report = false;
    std::string prefix;  // empty: none

    int index = 1;
    int current = -1;  // argument being scanned, -1 when a new one must be started
    std::size_t offset = 0;
    int last_char = 0;
    const char *argument = nullptr;
    bool restart = false;
    std::string messages;

    static bool starts_option(char c) { return c == '-' || c == '/'; }

    void message(const char *text_before, const char *text_after) {
        if (!report)
            return;
        if (!prefix.empty())
            messages += prefix + ": ";
        messages += text_before;
        messages += static_cast<char>(last_char);
        messages += text_after;
    }

    int next() {
        if (restart || current < 0 || argv[current][offset] == '\0') {
            restart = false;
            current = -1;
            if (index >= argc)
                return -1;
            const char *arg = argv[index];
            if (!starts_option(arg[0]))
                return -1;  // the first operand; the index stays on it
            if (arg[1] == '\0' || starts_option(arg[1])) {
                ++index;  // "-", "/", "--...", "-/...", "/-...", "//...": skipped whole
                return -1;
            }
            current = index;
            offset = 1;
        }
        const char *arg = argv[current];
        const char c = arg[offset];
        last_char = static_cast<unsigned char>(c);
        const bool last_in_argument = arg[offset + 1] == '\0';
        std::size_t at = c == ':' ? std::string::npos : letters.find(c);
        if (at == std::string::npos) {
            message("Unknown option: /", ".\n");
            if (last_in_argument)
                ++index;
            ++offset;
            return 0;
        }
        if (at + 1 < letters.size() && letters[at + 1] == ':') {
            ++index;
            if (!last_in_argument) {
                argument = arg + offset + 1;
                current = -1;
                return last_char;
            }
            if (index >= argc) {
                ++offset;
                message("Option /", " requires an argument.\n");
                return ':';
            }
            argument = argv[index];
            ++index;
            ++offset;
            return last_char;
        }
        ++offset;
        if (last_in_argument)
            ++index;
        argument = nullptr;
        return last_char;
    }
};

bool points_into_an_argument(const char *p, int argc, char *const *argv) {
    for (int i = 0; i < argc; ++i)
        if (p >= argv[i] && p <= argv[i] + std::strlen(argv[i]))
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    const bool report = (data[0] & 1) != 0;
    const bool prefixed = (data[0] & 2) != 0;
    const std::uint8_t restarts = data[1];

    std::vector<std::string> pieces(1);
    for (std::size_t i = 2; i < size && pieces.size() <= max_arguments; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    const std::string letters = pieces[0];
    std::vector<std::string> arguments{"eolmorph"};
    arguments.insert(arguments.end(), pieces.begin() + 1, pieces.end());
    const std::vector<std::string> original = arguments;
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    const std::vector<char *> original_pointers = argv;
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());

    reset_option_scanner();
    report_option_errors = report;
    option_error_prefix = prefixed ? "eolmorph" : nullptr;
    model_scanner model{};
    model.argc = argc;
    model.argv = argv.data();
    model.letters = letters;
    model.report = report;
    model.prefix = prefixed ? "eolmorph" : "";

    // Every call but the one that ends the options uses up one character of an argument.
    std::size_t bound = 2 + 8;  // a restart may scan an argument again
    for (const std::string &argument : arguments)
        bound += argument.size();

    fd_capture errors(stderr);
    std::size_t calls = 0;
    int previous_index = option_index;
    bool ended = false;
    // The options, then one call after their end, which must agree with the model as well.
    for (int after_end = 0; after_end < 2; calls++) {
        if (calls > bound) {
            errors.finish();
            fuzz_fail("the scan did not end");
        }
        if (calls < 8 && (restarts >> calls & 1) != 0)
            restart_scan = model.restart = true;
        const int result = next_option(argc, argv.data(), letters.c_str());
        const int expected = model.next();

        const bool known_letter = result > 0 && result != ':' &&
                                  letters.find(static_cast<char>(result)) != std::string::npos;
        if (result != expected || option_index != model.index || option_char != model.last_char ||
            option_argument != model.argument ||
            !(result == -1 || result == 0 || result == ':' || known_letter) || option_index < 1 ||
            option_index > argc || option_index < previous_index ||
            (known_letter && option_char != result) ||
            (option_argument != nullptr &&
             !points_into_an_argument(option_argument, argc, argv.data()))) {
            errors.finish();
            fuzz_fail("scanner result, index, character or argument");
        }
        previous_index = option_index;
        if (result == -1 || ended) {
            ended = true;
            ++after_end;
        }
    }
    const std::string messages = errors.finish();
    FUZZ_CHECK(messages == model.messages);
    // The scanner reads the vector and changes nothing in it.
    for (int i = 0; i < argc; ++i)
        FUZZ_CHECK(argv[i] == original_pointers[i] && arguments[i] == original[i]);
    return 0;
}
