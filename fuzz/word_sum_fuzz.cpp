// The word-sum against a byte-at-a-time model: byte i weighs 2^(24 - 8 (i mod 4)), so a short
// final word counts with its missing low-order bytes zero. The data is fed whole, in blocks
// that are whole words but for the last (which must give the sum of the whole), and in blocks
// of any length (each block's own short final word then counts at once).
//
// Data: bytes 0-3 the starting sum, big-endian; byte 4 the number k (0-7) of block sizes that
// follow; the k sizes, used in turn; the rest is the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fd_capture.h"
#include "image_header.h"

namespace {

std::uint32_t model_sum(std::uint32_t sum, const std::uint8_t *bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<std::uint32_t>(bytes[i]) << (24 - 8 * (i % 4));
    return sum;
}

// sum_be_words on a copy of the bytes that is an allocation of its own.
std::uint32_t summed(std::uint32_t sum, const std::uint8_t *bytes, std::size_t count) {
    std::unique_ptr<unsigned char[]> copy(new unsigned char[count]);
    std::copy(bytes, bytes + count, copy.get());
    return imgseal::sum_be_words(sum, copy.get(), count);
}

// Cuts the text into blocks: sizes[i] * unit bytes in turn, an empty size moving on, and the
// rest as the last block once the sizes give nothing more.
std::vector<std::size_t> cut(const std::uint8_t *sizes, std::size_t size_count, std::size_t unit,
                             std::size_t length) {
    std::vector<std::size_t> blocks;
    std::size_t at = 0, turn = 0, empty_run = 0;
    while (at < length) {
        std::size_t n = size_count == 0 ? length : sizes[turn++ % size_count] * unit;
        empty_run = n == 0 ? empty_run + 1 : 0;
        if (empty_run > size_count || n > length - at)
            n = length - at;
        blocks.push_back(n);
        at += n;
    }
    return blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 5)
        return 0;
    const std::uint32_t start = std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 |
                                std::uint32_t{data[2]} << 8 | std::uint32_t{data[3]};
    const std::size_t size_count = std::min<std::size_t>(data[4] & 7, size - 5);
    const std::uint8_t *sizes = data + 5;
    const std::uint8_t *text = sizes + size_count;
    const std::size_t length = size - 5 - size_count;

    const std::uint32_t whole = model_sum(start, text, length);
    FUZZ_CHECK(summed(start, text, length) == whole);
    FUZZ_CHECK(imgseal::checksum_of(whole - start) + (whole - start) == 0);

    // Whole words but for the last block: the sum of the whole text.
    std::uint32_t sum = start;
    std::size_t at = 0;
    for (std::size_t n : cut(sizes, size_count, 4, length)) {
        sum = summed(sum, text + at, n);
        at += n;
    }
    FUZZ_CHECK(sum == whole);

    // Any lengths: each block counts as a text of its own.
    sum = start;
    std::uint32_t expected = start;
    at = 0;
    for (std::size_t n : cut(sizes, size_count, 1, length)) {
        sum = summed(sum, text + at, n);
        expected = model_sum(expected, text + at, n);
        at += n;
    }
    FUZZ_CHECK(sum == expected);
    return 0;
}
