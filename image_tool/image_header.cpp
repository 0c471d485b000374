#include "image_header.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "byte_order.h"
#include "stdio_file.h"

namespace imgseal {

std::uint32_t sum_be_words(std::uint32_t sum, const unsigned char *bytes, std::size_t count) {
    const std::size_t whole = count & ~std::size_t{3};
    for (std::size_t i = 0; i < whole; i += 4)
        sum += load_be32(bytes + i);
    if (const std::size_t rest = count - whole; rest != 0) {
        unsigned char last[4] = {};
        std::memcpy(last, bytes + whole, rest);
        sum += load_be32(last);
    }
    return sum;
}

void put_firm_info(std::array<unsigned char, block_size> &block, std::uint32_t size,
                   std::uint32_t checksum, std::uint32_t version) {
    store_be32(block.data() + firm_info_size_offset, size);
    store_be32(block.data() + firm_info_checksum_offset, checksum);
    store_be32(block.data() + firm_info_version_offset, version);
}

std::int32_t get_image_size(const char *path) {
    struct stat status;
    if (stat(path, &status) != 0) {
        error("can't get target file size!");
        return -1;
    }
    // The header's size field is 32 bits and the run state keeps it signed.
    if (status.st_size > std::numeric_limits<std::int32_t>::max()) {
        error("target file is too large! (2147483648 bytes or more)");
        return image_size_too_large;
    }
    return static_cast<std::int32_t>(status.st_size);
}

namespace {

// Storage for the streams' own buffers, fixed rather than taken from the heap. The library's
// default follows the file system's block size (often 4 KiB), and a system call per 4 KiB
// makes the copy several times slower than a plain copy of the file.
constexpr std::size_t stream_buffer_size = 64 * 1024;
char input_stream_buffer[stream_buffer_size];
char output_stream_buffer[stream_buffer_size];

// Reads the next block of file into block_buffer. Its length, 0 at the end of the file, or -1
// after reporting a read error: a failed read must never pass for the end of the image.
long read_block(std::FILE *file) {
    const std::size_t length = std::fread(block_buffer.data(), 1, block_size, file);
    if (length < block_size && std::ferror(file)) {
        error("can't read target file!");
        return -1;
    }
    return static_cast<long>(length);
}

// Whether output_path names the open boot file, by any path or link. Opening it for writing
// would cut the boot file to nothing before the second pass reads it.
bool is_boot_file(std::FILE *boot, const char *output_path) {
    struct stat boot_status, output_status;
    if (fstat(fileno(boot), &boot_status) != 0 || stat(output_path, &output_status) != 0)
        return false;
    return boot_status.st_dev == output_status.st_dev && boot_status.st_ino == output_status.st_ino;
}

}  // namespace

int seal_image(const char *boot_path, const char *output_path) {
    const std::uint32_t version = std::uint32_t{firm_major} << 16 | firm_minor;
    const auto size_field = static_cast<std::uint32_t>(image_size);

    stdio_file boot = open_file(boot_path, "rb", input_stream_buffer);
    if (!boot) {
        error("can't open target file!");
        return -1;
    }
    if (is_boot_file(boot.get(), output_path)) {
        error("output file is the target file itself!");
        return -1;
    }

    // First pass: sum the image as the second pass will write it, checksum field zero.
    std::uint32_t sum = 0;
    std::int64_t count = 0;
    for (bool first = true;; first = false) {
        const long length = read_block(boot.get());
        if (length < 0)
            return -1;
        if (length == 0)
            break;
        if (first)
            put_firm_info(block_buffer, size_field, 0, version);
        sum = sum_be_words(sum, block_buffer.data(), static_cast<std::size_t>(length));
        count += length;
    }
    if (count != image_size) {
        error("Panic! Read size != infomation file!");
        return -1;
    }
    image_checksum = checksum_of(sum);

    if (std::fseek(boot.get(), 0, SEEK_SET) != 0) {
        error("Target file seeking fail!");
        return -1;
    }
    stdio_file output = open_file(output_path, "wb", output_stream_buffer);
    if (!output) {
        error("can't open output file!");
        return -1;
    }

    // Second pass: the same bytes with the checksum in place. A failed write leaves in the
    // output what was written before it.
    for (bool first = true;; first = false) {
        const long length = read_block(boot.get());
        if (length < 0)
            return -1;
        if (length == 0)
            break;
        if (first)
            put_firm_info(block_buffer, size_field, image_checksum, version);
        const auto bytes = static_cast<std::size_t>(length);
        if (std::fwrite(block_buffer.data(), 1, bytes, output.get()) != bytes) {
            error("can't copy output file from target!");
            return -1;
        }
    }
    // Buffered blocks reach the file only here, so a full disk may show up only now.
    if (!close_file(output)) {
        error("can't copy output file from target!");
        return -1;
    }
    return 0;
}

int show_image_checksum(const char *path) {
    stdio_file file = open_file(path, "rb", input_stream_buffer);
    if (!file) {
        error("can't open target file!");
        return -1;
    }
    std::uint32_t sum = 0;
    for (;;) {
        const long length = read_block(file.get());
        if (length < 0)
            return -1;
        if (length == 0)
            break;
        sum = sum_be_words(sum, block_buffer.data(), static_cast<std::size_t>(length));
    }
    std::printf("check sum = %08X\n", static_cast<unsigned>(checksum_of(sum)));
    return 0;
}

}  // namespace imgseal
