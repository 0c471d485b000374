/*
 * Defines the run's shared state, zero at start, and prints failures on standard output, not
 * standard error.
 */
#include "run_state.h"

#include <cstdio>

namespace imgseal {

std::uint16_t firm_major = 0;
std::uint16_t firm_minor = 0;
std::int32_t image_size = 0;
std::uint32_t image_checksum = 0;

std::array<unsigned char, block_size> block_buffer{};

void error(const char *message) {
    std::printf("Error:%s\n", message);
}

}  // namespace imgseal
