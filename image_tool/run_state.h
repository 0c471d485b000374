// The state that one run of imgseal shares between its modules, and its failure message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace imgseal {

// Size of the one buffer the tool reads through: a block of the boot file, or a line of the
// configuration file.
inline constexpr std::size_t block_size = 1024;

extern std::uint16_t firm_major;      // 0..99, from the configuration file
extern std::uint16_t firm_minor;      // 0..99, from the configuration file
extern std::int32_t image_size;       // boot file size in bytes; -1 when the query failed
extern std::uint32_t image_checksum;  // checksum written into the sealed image

// The tool's only buffer; no other memory is taken for file contents.
extern std::array<unsigned char, block_size> block_buffer;

// Writes "Error:" + message + line end on standard output.
void error(const char *message);

}  // namespace imgseal
