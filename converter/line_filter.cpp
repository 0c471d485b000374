#include "line_filter.h"

#include <cerrno>
#include <cstring>

#include "driver.h"
#include "platform.h"

namespace {

constexpr unsigned char cr = 13;
constexpr unsigned char lf = 10;

// Moves the run of bytes up to the next `stop` byte (or the end) in one copy.
const unsigned char *copy_until(const unsigned char *from, const unsigned char *end,
                                unsigned char stop, unsigned char *&out) {
    auto *hit = static_cast<const unsigned char *>(std::memchr(from, stop, end - from));
    const unsigned char *until = hit != nullptr ? hit : end;
    std::memcpy(out, from, until - from);
    out += until - from;
    return until;
}

unsigned char *strip_paired_cr(filter_state &state, const unsigned char *p,
                               const unsigned char *end, unsigned char *out) {
    while (p < end) {
        if (state.previous == cr) {
            // The held CR survives unless this byte is the LF it was waiting for.
            if (*p != lf)
                *out++ = cr;
            if (*p == cr) {
                ++p;
                continue;
            }
            state.previous = -1;
        }
        p = copy_until(p, end, cr, out);
        if (p < end) {
            state.previous = cr;
            ++p;
        }
    }
    return out;
}

unsigned char *strip_every_cr(const unsigned char *p, const unsigned char *end,
                              unsigned char *out) {
    while (p < end) {
        p = copy_until(p, end, cr, out);
        if (p < end)
            ++p;
    }
    return out;
}

unsigned char *add_cr(filter_state &state, bool always, const unsigned char *p,
                      const unsigned char *end, unsigned char *out) {
    const unsigned char *start = p;
    while (p < end) {
        p = copy_until(p, end, lf, out);
        if (p == end)
            break;
        int before = p > start ? p[-1] : state.previous;
        if (always || before != cr)
            *out++ = cr;
        *out++ = lf;
        ++p;
    }
    return out;
}

}  // namespace

std::size_t filter_block(filter_behaviour behaviour, filter_state &state, const unsigned char *in,
                         std::size_t n, unsigned char *out) {
    if (n == 0)
        return 0;
    const unsigned char *end = in + n;
    unsigned char *written = out;
    switch (behaviour) {
        case filter_behaviour::dos_to_unix:
            return strip_paired_cr(state, in, end, out) - out;
        case filter_behaviour::dos_to_unix_always:
            written = strip_every_cr(in, end, out);
            break;
        case filter_behaviour::unix_to_dos:
            written = add_cr(state, false, in, end, out);
            break;
        case filter_behaviour::unix_to_dos_always:
            written = add_cr(state, true, in, end, out);
            break;
    }
    state.previous = end[-1];
    return written - out;
}

std::size_t filter_finish(filter_behaviour behaviour, const filter_state &state,
                          unsigned char *out) {
    if (behaviour == filter_behaviour::dos_to_unix && state.previous == cr) {
        *out = cr;
        return 1;
    }
    return 0;
}

filter_behaviour selected_behaviour(conversion_direction direction, bool always) {
    if (direction == conversion_direction::dos_to_unix)
        return always ? filter_behaviour::dos_to_unix_always : filter_behaviour::dos_to_unix;
    return always ? filter_behaviour::unix_to_dos_always : filter_behaviour::unix_to_dos;
}

namespace {

// Writes a whole block. A signal may cut a write short: after the first one the converted
// text still goes out (poll_interrupt ends the run right after), a second one gives up.
bool write_block(std::FILE *output, const unsigned char *bytes, std::size_t count) {
    while (count > 0) {
        long written = platform::write_bytes(output, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
        } else if (!(written < 0 && errno == EINTR && interrupts_received() < 2)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int convert_stream(std::FILE *input, std::FILE *output) {
    if (direction != conversion_direction::dos_to_unix &&
        direction != conversion_direction::unix_to_dos) {
        std::fprintf(stderr, "%s: Internal error: %s.\n", program_name, "unknown direction");
        return -1;
    }
    const filter_behaviour behaviour = selected_behaviour(direction, always_convert);

    // Reads of a whole block move straight from the system into `in`. The output gathers in
    // `out` and goes to the system in whole blocks, like a full 16 KiB buffer; the partial
    // block left over moves to the front for the next round.
    constexpr std::size_t block = 16384;
    unsigned char in[block];
    unsigned char out[block + filter_output_room(block)];
    std::size_t held = 0;
    filter_state state;
    bool write_failed = false;
    for (;;) {
        std::size_t n = std::fread(in, 1, block, input);
        std::size_t total = held + filter_block(behaviour, state, in, n, out + held);
        std::size_t whole = total - total % block;
        write_failed = !write_block(output, out, whole);
        held = total - whole;
        std::memmove(out, out + whole, held);
        if (!write_failed && interrupts_received() > 0) {
            // The run ends at the poll below: what has been converted goes out first.
            write_failed = !write_block(output, out, held);
            held = 0;
        }
        poll_interrupt();
        if (write_failed || n < block)
            break;
    }
    if (!write_failed && std::feof(input) && !std::ferror(input)) {
        held += filter_finish(behaviour, state, out + held);
        if (write_block(output, out, held))
            return 0;
    }
    std::fprintf(stderr, "%s: File read/write error while converting %s.\n", program_name,
                 current_name);
    return -1;
}
