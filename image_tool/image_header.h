// The boot image's information header, the word checksum, the checksum mode and the
// two-pass sealing writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "run_state.h"

namespace imgseal {

// The information header: 28 bytes at the start of the image. Bytes 0-15 belong to the image;
// the tool rewrites only the big-endian fields from byte 16 on.
inline constexpr std::size_t firm_info_size = 28;
inline constexpr std::size_t firm_info_size_offset = 16;      // image length
inline constexpr std::size_t firm_info_checksum_offset = 20;  // makes the image sum to zero
inline constexpr std::size_t firm_info_version_offset = 24;   // major << 16 | minor

// Returned by get_image_size for a file too large for the header's size field.
inline constexpr std::int32_t image_size_too_large = -2;

// Adds the word-sum of count bytes to sum, modulo 2^32: the big-endian 32-bit words from the
// first byte on, a final 1-3 bytes taken as the high-order bytes of a word whose missing bytes
// are zero. Feeding a file block by block gives its word-sum as long as only the last block
// is short.
std::uint32_t sum_be_words(std::uint32_t sum, const unsigned char *bytes, std::size_t count);

// The checksum that makes data of the given word-sum sum to zero: 2^32 - sum, modulo 2^32.
constexpr std::uint32_t checksum_of(std::uint32_t word_sum) {
    return 0u - word_sum;
}

// Writes size, checksum and version into bytes 16-27 of a block; touches nothing else.
void put_firm_info(std::array<unsigned char, block_size> &block, std::uint32_t size,
                   std::uint32_t checksum, std::uint32_t version);

// Size in bytes of the file path names (links followed). After reporting through error: -1
// when the file system cannot tell, image_size_too_large at 2^31 bytes or more.
std::int32_t get_image_size(const char *path);

// Writes the sealed copy of the boot file to output_path and sets image_checksum, from
// firm_major, firm_minor and image_size. 0 on success, -1 after reporting a failure.
// The boot file itself is never changed.
int seal_image(const char *boot_path, const char *output_path);

// Prints "check sum = %08X" for the file's contents as they stand. 0, or -1 after reporting
// a failure.
int show_image_checksum(const char *path);

}  // namespace imgseal
