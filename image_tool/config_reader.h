// The configuration file: lines of key '=' quoted value, looked up in a table of tags.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace imgseal {

// Reads a version "major.minor" (each part 0-99, decimal or "0X" hexadecimal) into firm_major
// and firm_minor. Fails silently for any bit but that of "BOOTVER", otherwise after a message;
// on a bad minor part firm_major keeps the major part already read.
int parse_firm_version(std::int32_t bit, std::string_view text);

struct config_tag {
    char name[16];     // upper case, NUL-terminated
    std::int32_t bit;  // 0 ends the table
    int (*handler)(std::int32_t bit, std::string_view value);
};

inline constexpr config_tag config_tags[] = {
    {"BOOTVER", 4, parse_firm_version},
    {"", 0, nullptr},
};

// The file is complete once the tags read are exactly these.
inline constexpr std::uint32_t required_tags = 4;

struct config_assignment {
    std::string_view key;    // as written: not trimmed, not upper-cased
    std::string_view value;  // between the quotes, unchanged; may be empty
};

// Finds the first assignment in a line: the key starts at the first letter, digit or '_' and
// runs to the '='; after it, the first '"' or '\'' opens the value, which runs to the same
// quote. Nothing when the line ends before that.
std::optional<config_assignment> scan_config_line(std::string_view line);

// The text without its trailing spaces and tabs.
std::string_view trim_trailing_blanks(std::string_view text);

// Reads an unsigned number, wrapping modulo 2^32: decimal digits, or upper-case hexadecimal
// digits after a "0X" prefix when the text is at least three characters long. 0 when the
// whole text was digits (the empty text gives 0), -1 otherwise.
int parse_version_part(std::string_view text, std::uint32_t &value);

// Reads the configuration file until every required tag has been accepted: 0 then, -1 after
// a message when the file cannot be opened or ends first.
int load_config(const char *path);

}  // namespace imgseal
