// The configuration line scanner, the blank trimming and the version readers against models
// of their rules, with the messages of the version reader caught and compared. Decimal and
// hexadecimal numbers short enough not to wrap are checked against the standard library too.
//
// Data: byte 0 chooses the tag bit handed to the version reader (4, the version's own bit,
// for values below 224; otherwise 0-31); the rest is the text.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config_reader.h"
#include "fd_capture.h"
#include "run_state.h"

namespace {

using imgseal::config_assignment;

bool key_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The scan's state table, one character at a time.
std::optional<config_assignment> model_scan(std::string_view line) {
    enum { before_key, in_key, after_equals, in_value } state = before_key;
    std::size_t key_begin = 0, key_end = 0, value_begin = 0;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (state == before_key && key_start(c)) {
            key_begin = i;
            state = in_key;
        } else if (state == in_key && c == '=') {
            key_end = i;
            state = after_equals;
        } else if (state == after_equals && (c == '"' || c == '\'')) {
            quote = c;
            value_begin = i + 1;
            state = in_value;
        } else if (state == in_value && c == quote) {
            return config_assignment{line.substr(key_begin, key_end - key_begin),
                                     line.substr(value_begin, i - value_begin)};
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> model_part(std::string_view text) {
    std::uint32_t base = 10;
    if (text.size() >= 3 && text[0] == '0' && text[1] == 'X') {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t number = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        number = (number * base + static_cast<std::uint64_t>(digit)) % (std::uint64_t{1} << 32);
    }
    return static_cast<std::uint32_t>(number);
}

// Checks the part reader on one text against the model, and against from_chars where no
// wrapping can happen.
void check_part(std::string_view text) {
    std::uint32_t value = 0;
    const int result = imgseal::parse_version_part(text, value);
    const std::optional<std::uint32_t> expected = model_part(text);
    FUZZ_CHECK((result == 0) == expected.has_value());
    FUZZ_CHECK(result == 0 || result == -1);
    if (!expected)
        return;
    FUZZ_CHECK(value == *expected);
    const bool hex = text.size() >= 3 && text.substr(0, 2) == "0X";
    const std::string_view digits = hex ? text.substr(2) : text;
    if (!digits.empty() && digits.size() <= (hex ? 8u : 9u)) {
        std::uint32_t library = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), library, hex ? 16 : 10);
        FUZZ_CHECK(error == std::errc() && end == digits.data() + digits.size());
        FUZZ_CHECK(library == value);
    }
}

void check_version(std::int32_t bit, std::string_view text) {
    // Values no version can hold, to see what the reader leaves alone.
    constexpr std::uint16_t untouched_major = 1111, untouched_minor = 2222;
    imgseal::firm_major = untouched_major;
    imgseal::firm_minor = untouched_minor;

    std::string messages;
    std::uint16_t major = untouched_major, minor = untouched_minor;
    int expected = -1;
    if (bit == 4) {
        const std::size_t dot = text.find('.');
        const auto first =
            dot == std::string_view::npos ? std::nullopt : model_part(text.substr(0, dot));
        if (dot == std::string_view::npos) {
            messages = "Error:Firm Version incorrect format!\n";
        } else if (!first || *first > 99) {
            messages = "Error:Firm Major Version incorrect format!\n";
        } else {
            major = static_cast<std::uint16_t>(*first);
            const auto second = model_part(text.substr(dot + 1));
            if (!second || *second > 99) {
                messages = "Error:Firm minor Version incorrect format!\n";
            } else {
                minor = static_cast<std::uint16_t>(*second);
                expected = 0;
            }
        }
    }

    fd_capture output(stdout);
    const int result = imgseal::parse_firm_version(bit, text);
    const std::string written = output.finish();
    FUZZ_CHECK(result == expected);
    FUZZ_CHECK(written == messages);
    FUZZ_CHECK(imgseal::firm_major == major && imgseal::firm_minor == minor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::int32_t bit = data[0] < 224 ? 4 : data[0] - 224;
    // A copy of its own, so that a read past its end is caught.
    const std::string owned(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string_view text = owned;

    const auto scanned = imgseal::scan_config_line(text);
    const auto expected = model_scan(text);
    FUZZ_CHECK(scanned.has_value() == expected.has_value());
    if (scanned) {
        const auto [key, value] = *scanned;
        FUZZ_CHECK(key.data() == expected->key.data() && key.size() == expected->key.size());
        FUZZ_CHECK(value.data() == expected->value.data() &&
                   value.size() == expected->value.size());
        // Both lie in the line, the key right before an '=', the value between two equal
        // quotes that it does not hold itself.
        const std::size_t key_at = static_cast<std::size_t>(key.data() - text.data());
        const std::size_t value_at = static_cast<std::size_t>(value.data() - text.data());
        FUZZ_CHECK(!key.empty() && key_start(key[0]) && key.find('=') == std::string_view::npos);
        FUZZ_CHECK(key_at + key.size() < value_at && text[key_at + key.size()] == '=');
        const char quote = text[value_at - 1];
        FUZZ_CHECK(quote == '"' || quote == '\'');
        FUZZ_CHECK(value_at + value.size() < text.size() && text[value_at + value.size()] == quote);
        FUZZ_CHECK(value.find(quote) == std::string_view::npos);
        check_version(4, value);
    }

    const std::string_view trimmed = imgseal::trim_trailing_blanks(text);
    FUZZ_CHECK(trimmed.data() == text.data() && trimmed.size() <= text.size());
    FUZZ_CHECK(trimmed.empty() || (trimmed.back() != ' ' && trimmed.back() != '\t'));
    FUZZ_CHECK(text.substr(trimmed.size()).find_first_not_of(" \t") == std::string_view::npos);

    check_part(text);
    check_version(bit, text);
    return 0;
}
