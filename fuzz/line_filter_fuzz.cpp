// The block filter in its four behaviours against a byte-at-a-time model of the line-ending
// rules. The input is cut into blocks whose sizes come from the fuzz data, so the one byte of
// look-behind is carried across every kind of block boundary.
//
// Data: byte 0 = bit 0 direction (0 DOS to Unix, 1 Unix to DOS), bit 1 always convert,
// bits 2-4 the number k of block-size bytes that follow; then k sizes (used in turn, 0 is an
// empty block); the rest is the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fd_capture.h"
#include "line_filter.h"

namespace {

constexpr unsigned char cr = 13;
constexpr unsigned char lf = 10;

// The rules read one byte at a time; every output byte is appended here and nowhere else.
std::string model(bool to_unix, bool always, const unsigned char *in, std::size_t n) {
    std::string out;
    int previous = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = in[i];
        if (to_unix && !always) {
            if (c == cr) {
                if (previous == cr)
                    out += static_cast<char>(cr);  // the earlier CR had no LF after it
            } else if (c == lf) {
                out += static_cast<char>(lf);  // a CR held before it is dropped
            } else {
                if (previous == cr)
                    out += static_cast<char>(cr);
                out += static_cast<char>(c);
            }
        } else if (to_unix) {
            if (c != cr)
                out += static_cast<char>(c);
        } else {
            if (c == lf && (always || previous != cr))
                out += static_cast<char>(cr);
            out += static_cast<char>(c);
        }
        previous = c;
    }
    // A CR at the very end has nothing after it to pair with: it is kept.
    if (to_unix && !always && previous == cr)
        out += static_cast<char>(cr);
    return out;
}

std::string without_cr(const std::string &text) {
    std::string rest;
    for (char c : text)
        if (static_cast<unsigned char>(c) != cr)
            rest += c;
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool to_unix = (data[0] & 1) == 0;
    const bool always = (data[0] & 2) != 0;
    std::size_t size_count = (data[0] >> 2) & 7;
    if (size_count > size - 1)
        size_count = size - 1;
    const std::uint8_t *sizes = data + 1;
    const unsigned char *text = data + 1 + size_count;
    const std::size_t length = size - 1 - size_count;

    const filter_behaviour behaviour = selected_behaviour(
        to_unix ? conversion_direction::dos_to_unix : conversion_direction::unix_to_dos, always);

    std::string out;
    filter_state state;
    std::size_t at = 0, turn = 0, empty_run = 0;
    while (at < length) {
        std::size_t n = size_count == 0 ? length : sizes[turn++ % size_count];
        // Only empty sizes: one whole round of them, then the rest in one block.
        empty_run = n == 0 ? empty_run + 1 : 0;
        if (empty_run > size_count)
            n = length - at;
        if (n > length - at)
            n = length - at;
        // Each block and its output room are allocations of their own, exactly as large as
        // the interface promises, so any read or write outside them is caught.
        std::unique_ptr<unsigned char[]> block(new unsigned char[n]);
        std::copy(text + at, text + at + n, block.get());
        const std::size_t room = filter_output_room(n);
        std::unique_ptr<unsigned char[]> written(new unsigned char[room]);
        const std::size_t m = filter_block(behaviour, state, block.get(), n, written.get());
        FUZZ_CHECK(m <= room);
        out.append(reinterpret_cast<const char *>(written.get()), m);
        at += n;
    }
    std::unique_ptr<unsigned char[]> last(new unsigned char[1]);
    const std::size_t m = filter_finish(behaviour, state, last.get());
    FUZZ_CHECK(m <= 1);
    out.append(reinterpret_cast<const char *>(last.get()), m);

    const std::string expected = model(to_unix, always, text, length);
    FUZZ_CHECK(out == expected);
    // Only CRs are ever added or dropped: everything else passes through, in order.
    FUZZ_CHECK(without_cr(out) ==
               without_cr(std::string(reinterpret_cast<const char *>(text), length)));
    return 0;
}
