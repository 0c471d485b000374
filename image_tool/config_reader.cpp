/*
 * Reads the configuration file line by line through block_buffer and stores the accepted version
 * in firm_major and firm_minor. scan_config_line splits a line into a raw key and a quoted value.
 * load_config trims the key and upper-cases it in place, then looks it up in config_tags and calls
 * that tag's handler. A handler that returns 0 adds the tag's bit to the set read so far. The file
 * counts as complete as soon as that set equals required_tags, so later lines are never read.
 */
#include "config_reader.h"

#include <cstdio>
#include <cstring>

#include "run_state.h"
#include "stdio_file.h"

namespace imgseal {

namespace {

// Character classes are plain ASCII whatever the locale says.
constexpr bool is_key_start(char c) {
    // Key characters are ASCII letters, digits and '_'; anything else before the key, blanks
    // included, is skipped.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr char upper_ascii(char c) {
    // Only a-z changes; digits, '_' and any blanks still inside the key stay as they are.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of c as a digit of base (10 or 16, upper-case letters only), or -1.
constexpr int digit_value(char c, std::uint32_t base) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // Lower-case hex letters give -1, so "0X1f" fails at 'f'.
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr std::uint32_t max_version_part = 99;

}  // namespace

std::optional<config_assignment> scan_config_line(std::string_view line) {
    // One pass over the line: skip to the key, run to '=', skip to a quote, then run to the
    // matching quote.
    enum class state { before_key, in_key, after_equals, in_value };
    state at = state::before_key;
    std::size_t key_start = 0, value_start = 0;
    std::string_view key;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        switch (at) {
            case state::before_key:
                if (is_key_start(c)) {
                    key_start = i;
                    at = state::in_key;
                }
                break;
            // Blanks before '=' stay in the key; for BOOTVER = "1.2" the key is "BOOTVER ",
            // trimmed later by load_config.
            case state::in_key:
                if (c == '=') {
                    key = line.substr(key_start, i - key_start);
                    at = state::after_equals;
                }
                break;
            case state::after_equals:
                // Whatever lies between '=' and the first quote is ignored, blanks or not.
                if (c == '"' || c == '\'') {
                    quote = c;
                    value_start = i + 1;
                    at = state::in_value;
                }
                break;
            case state::in_value:
                // Only the opening quote's kind closes the value, so in '1"2' the value is 1"2.
                if (c == quote)
                    return config_assignment{key, line.substr(value_start, i - value_start)};
                break;
        }
    }
    // Reached when the line has no '=', no opening quote after it, or no closing quote.
    return std::nullopt;
}

std::string_view trim_trailing_blanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

int parse_version_part(std::string_view text, std::uint32_t &value) {
    std::uint32_t base = 10;
    // The length test needs at least one digit after "0X"; a bare "0X" stays decimal and fails at
    // 'X'.
    if (text.size() >= 3 && text[0] == '0' && text[1] == 'X') {
        base = 16;
        text.remove_prefix(2);
    }
    value = 0;
    for (const char c : text) {
        const int digit = digit_value(c, base);
        if (digit < 0)
            return -1;
        // Wraps modulo 2^32; the caller's range check comes after. For "0X22": 2 * 16 + 2 = 34.
        value = value * base + static_cast<std::uint32_t>(digit);
    }
    return 0;
}

int parse_firm_version(std::int32_t bit, std::string_view text) {
    // Only the "BOOTVER" bit is handled.
    if (bit != 4)
        return -1;
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        error("Firm Version incorrect format!");
        return -1;
    }
    std::uint32_t number = 0;
    // For "12.0X22" the parts are "12" and "0X22", giving 12 and 34.
    if (parse_version_part(text.substr(0, dot), number) != 0 || number > max_version_part) {
        error("Firm Major Version incorrect format!");
        return -1;
    }
    // Stored before the minor part is checked, so a bad minor still leaves this major in place.
    firm_major = static_cast<std::uint16_t>(number);
    if (parse_version_part(text.substr(dot + 1), number) != 0 || number > max_version_part) {
        error("Firm minor Version incorrect format!");
        return -1;
    }
    firm_minor = static_cast<std::uint16_t>(number);
    return 0;
}

int load_config(const char *path) {
    stdio_file file = open_file(path, "r");
    if (!file) {
        error("can't open config file!");
        return -1;
    }
    // Lines go through the tool's one buffer; a longer line is read on as a line of its own.
    char *const line = reinterpret_cast<char *>(block_buffer.data());
    std::uint32_t tags_read = 0;
    // Ends as soon as the required bits are set; here that is the single "BOOTVER" bit 4.
    while (tags_read != required_tags) {
        // fgets keeps at most block_size - 1 characters plus the newline's NUL; reaching the end
        // of the file before every tag is accepted is a failure.
        if (std::fgets(line, static_cast<int>(block_size), file.get()) == nullptr) {
            error("incorrect config file!");
            return -1;
        }
        const auto assignment = scan_config_line(std::string_view(line, std::strlen(line)));
        // An empty value such as BOOTVER='' is skipped without any warning.
        if (!assignment || assignment->value.empty())
            continue;

        // The key lies in the buffer; upper-case it there so that the warning shows it as
        // it was looked up.
        const std::string_view key = trim_trailing_blanks(assignment->key);
        // Turns the read-only view back into a writable pointer into the same line buffer.
        char *const key_text = line + (key.data() - line);
        for (std::size_t i = 0; i < key.size(); ++i)
            key_text[i] = upper_ascii(key_text[i]);

        const config_tag *tag = config_tags;
        // Linear search up to the bit-0 entry; name compares as a NUL-terminated string.
        while (tag->bit != 0 && key != tag->name)
            ++tag;
        if (tag->bit == 0) {
            // The key is not NUL-terminated where it ends, hence the explicit length.
            std::printf("Warning!:unknown index:%.*s\n", static_cast<int>(key.size()), key_text);
            continue;
        }
        // A failed handler leaves the bit clear, so a later line with the same tag can still be
        // accepted.
        if (tag->handler(tag->bit, assignment->value) == 0)
            tags_read |= static_cast<std::uint32_t>(tag->bit);
    }
    return 0;
}

}  // namespace imgseal
