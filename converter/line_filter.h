// The line-ending filters: DOS to Unix drops the CR of each CR LF pair (with always_convert,
// every CR); Unix to DOS puts a CR before each LF that lacks one (with always_convert, before
// every LF). One byte of look-behind; lines of any length pass through.
#pragma once

#include <cstddef>
#include <cstdio>

#include "settings.h"

enum class filter_behaviour { dos_to_unix, dos_to_unix_always, unix_to_dos, unix_to_dos_always };

struct filter_state {
    int previous = -1;  // the byte read just before, -1 before the first
};

// Largest output filter_block can make of n input bytes.
constexpr std::size_t filter_output_room(std::size_t n) {
    return 2 * n;
}

// Filters the next n bytes of a stream into out, which has room for filter_output_room(n);
// returns the number of bytes written. In DOS to Unix a CR is held in the state until the
// byte after it shows whether it ends a line.
std::size_t filter_block(filter_behaviour behaviour, filter_state &state, const unsigned char *in,
                         std::size_t n, unsigned char *out);

// Writes what the state still holds at the end of the input (a final CR is kept, never
// dropped); returns the number of bytes written, at most 1.
std::size_t filter_finish(filter_behaviour behaviour, const filter_state &state,
                          unsigned char *out);

// The behaviour the settings select.
filter_behaviour selected_behaviour(conversion_direction direction, bool always);

// Copies input to output through the selected filter. Returns 0 when the whole input has been
// read and written, -1 after printing the read/write error message. Neither opens, buffers,
// flushes nor closes a stream.
int convert_stream(std::FILE *input, std::FILE *output);
