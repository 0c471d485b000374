/*
 * Hands out temporary names by filling the last six characters of a template with a letter and
 * five digits. The letter and number come from a run-wide sequence held in temp_letter and
 * temp_counter. Each call resumes where the last one stopped and returns the first candidate that
 * probe reports missing.
 */
#include "temp_name.h"

#include <cstring>

#include "platform.h"

char temp_letter = 'A';
std::uint16_t temp_counter = 0;

namespace {
constexpr char placeholder[] = "XXXXXX";
constexpr std::size_t placeholder_length = sizeof placeholder - 1;
constexpr std::uint16_t numbers_per_letter = 65535;
}  // namespace

char *make_temp_name(char *template_path) {
    std::size_t length = std::strlen(template_path);
    if (length < placeholder_length)
        return nullptr;
    char *slot = template_path + length - placeholder_length;
    if (std::memcmp(slot, placeholder, placeholder_length) != 0)
        return nullptr;

    // When a letter's numbers are used up, the next letter starts again from 0. A candidate found
    // taken is skipped for good.
    for (; temp_letter <= 'Z'; ++temp_letter, temp_counter = 0) {
        slot[0] = temp_letter;
        while (temp_counter < numbers_per_letter) {
            // Digits are written from the last place backwards, so 42 becomes "00042" and the slot
            // reads, for example, "A00042".
            unsigned number = temp_counter++;
            for (int place = 5; place >= 1; --place, number /= 10)
                slot[place] = static_cast<char>('0' + number % 10);
            if (platform::probe(template_path) == platform::probe_result::missing)
                return template_path;
        }
    }
    return nullptr;
}
