/*
 * Tests for seal_image and get_image_size on real files in a scratch directory. seal_image reads
 * the boot file, whose size must already be in the shared image_size. It writes a sealed copy with
 * size, checksum and firm version in bytes 16 to 27, and sets image_checksum. The fixture presets
 * version 1.2 so the expected bytes are fixed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "image_header.h"
#include "run_state.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using imgseal_test::bytes;
using imgseal_test::captured_stdout;
using kit_testing::file_exists;
using kit_testing::read_file;
using kit_testing::write_file;

class SealImage : public testing::Test {
  protected:
    void SetUp() override {
        imgseal_test::reset_run_state();
        imgseal::firm_major = 1;
        imgseal::firm_minor = 2;
    }
    int seal(std::string &output) {
        int status = 0;
        output = captured_stdout(
            [&] { status = imgseal::seal_image(boot_path.c_str(), output_path.c_str()); });
        return status;
    }
    kit_testing::scratch_dir dir;
    const std::string boot_path = dir / "boot.bin";
    const std::string output_path = dir / "sealed.bin";
};

TEST_F(SealImage, WorkedExample) {
    std::string image = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    image += std::string(16, '\0');
    write_file(boot_path, image);
    // Set directly rather than through get_image_size, because seal_image takes the size from the
    // run state.
    imgseal::image_size = 32;

    std::string output;
    ASSERT_EQ(seal(output), 0);
    EXPECT_EQ(output, "");
    // The value fits a checksum that is the 32-bit negation of the word sum with the header fields
    // filled in. The data gives 0x1C202428; adding 0x20 for the size and 0x00010002 for version
    // 1.2 gives 0x1C21244A, and 2^32 minus that is 0xE3DEDBB6.
    EXPECT_EQ(imgseal::image_checksum, 0xE3DEDBB6u);
    // Bytes 16 to 19 hold the size 32, bytes 20 to 23 the checksum and bytes 24 to 27 the version
    // words 1 and 2, each big-endian. Every other byte is copied unchanged.
    EXPECT_EQ(read_file(output_path),
              bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
                     0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x00, 0x00, 0x00, 0x20, 0xE3, 0xDE,
                     0xDB, 0xB6, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(read_file(boot_path), image);
}

// The size is taken before the file is read; a file that grows or shrinks in between must not
// be sealed with a size field that does not match its contents.
TEST_F(SealImage, FileChangedSizeAfterTheQuery) {
    struct row {
        std::size_t before, after;
    };
    for (const row r :
         std::vector<row>{{32, 33}, {32, 31}, {1024, 1025}, {2048, 1024}, {0, 1}, {5, 0}}) {
        SCOPED_TRACE(std::to_string(r.before) + " -> " + std::to_string(r.after));
        write_file(boot_path, imgseal_test::patterned(r.before));
        std::string output = captured_stdout(
            [&] { imgseal::image_size = imgseal::get_image_size(boot_path.c_str()); });
        ASSERT_EQ(output, "");
        ASSERT_EQ(imgseal::image_size, static_cast<std::int32_t>(r.before));
        ASSERT_EQ(truncate(boot_path.c_str(), static_cast<off_t>(r.after)), 0);

        EXPECT_EQ(seal(output), -1);
        EXPECT_EQ(output, "Error:Panic! Read size != infomation file!\n");
        EXPECT_FALSE(file_exists(output_path));
        EXPECT_EQ(read_file(boot_path).size(), r.after);
    }
}

// The size field is 32 bits and the run state signed: 2^31 - 1 is the largest image, 2^31 the
// first one refused (sparse files, so nothing is written).
TEST(GetImageSize, LargestImageAndFirstRefusedOne) {
    kit_testing::scratch_dir dir;
    const std::string path = dir / "sparse.bin";
    // 2^32 is refused as well, rather than being read through its low 32 bits, which are 0.
    const struct {
        off_t size;
        std::int32_t result;
        const char *message;
    } cases[] = {
        {0, 0, ""},
        {(off_t{1} << 31) - 1, 2147483647, ""},
        {off_t{1} << 31, imgseal::image_size_too_large,
         "Error:target file is too large! (2147483648 bytes or more)\n"},
        {off_t{1} << 32, imgseal::image_size_too_large,
         "Error:target file is too large! (2147483648 bytes or more)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<long long>(c.size));
        write_file(path, "");
        ASSERT_EQ(truncate(path.c_str(), c.size), 0);
        std::int32_t result = 0;
        std::string output =
            captured_stdout([&] { result = imgseal::get_image_size(path.c_str()); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(output, c.message);
    }
}

}  // namespace
