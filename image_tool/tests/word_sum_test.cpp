/*
 * Tests for sum_be_words, checksum_of and put_firm_info. sum_be_words adds a buffer to a running
 * 32-bit sum as big-endian 4-byte words. put_firm_info stores three words into a header block.
 * Known answers are checked against both the tool and the slow reference in test_support.h, so the
 * two cannot drift apart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image_header.h"
#include "test_support.h"

namespace {

using imgseal::checksum_of;
using imgseal::sum_be_words;
using imgseal_test::bytes;
using imgseal_test::patterned;
using imgseal_test::reference_word_sum;

// start lets one call continue an earlier sum, which is what the block-by-block test relies on.
std::uint32_t word_sum(const std::string &data, std::uint32_t start = 0) {
    return sum_be_words(start, reinterpret_cast<const unsigned char *>(data.data()), data.size());
}

TEST(WordSum, KnownAnswers) {
    struct known {
        std::string data;
        std::uint32_t sum;
    };
    // A short tail counts as a word padded with zeros on the right. So 0x01 gives 0x01000000, and
    // a fifth byte 0x05 adds 0x05000000 to 0x01020304. Carries out of bit 31 are dropped, so
    // 0xffffffff plus 2 is 1.
    const std::vector<known> table = {
        {"", 0},
        {bytes({0x01}), 0x01000000},
        {bytes({0x01, 0x02}), 0x01020000},
        {bytes({0x01, 0x02, 0x03}), 0x01020300},
        {bytes({0x01, 0x02, 0x03, 0x04}), 0x01020304},
        {bytes({0x01, 0x02, 0x03, 0x04, 0x05}), 0x06020304},
        {bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}), 0x06080a04},
        {"abc", 0x61626300},
        {bytes({0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x02}), 0x00000001},
        {bytes({0x80, 0, 0, 0, 0x80}), 0x00000000},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(testing::PrintToString(row.data));
        EXPECT_EQ(word_sum(row.data), row.sum);
        EXPECT_EQ(reference_word_sum(row.data), row.sum);
    }
}

TEST(WordSum, AddsToTheGivenSumModulo32Bits) {
    EXPECT_EQ(word_sum(bytes({0, 0, 0, 2}), 0xffffffff), 1u);
    EXPECT_EQ(word_sum("", 0xdeadbeef), 0xdeadbeefu);
    EXPECT_EQ(word_sum(bytes({0x10}), 0xf0000000), 0x00000000u);
}

TEST(WordSum, ChecksumModeValues) {
    // These values fit checksum_of being the 32-bit negation, so a sum plus its checksum wraps to
    // 0, as in 0x01000000 + 0xFF000000.
    EXPECT_EQ(checksum_of(word_sum(bytes({0x01}))), 0xFF000000u);
    EXPECT_EQ(checksum_of(word_sum("abc")), 0x9E9D9D00u);
    EXPECT_EQ(checksum_of(word_sum("")), 0x00000000u);
}

// Files are summed 1024 bytes at a time; only the last block may be short. Starting points
// 0-3 bytes into a buffer also prove the words are loaded without alignment assumptions.
TEST(WordSum, BlockByBlockEqualsOneShotAtAnyAlignment) {
    // Three spare bytes let a start at offset 3 still read 4999 bytes.
    const std::string source = patterned(5000 + 3);
    for (std::size_t length : {0, 1, 2, 3, 4, 5, 1023, 1024, 1025, 2047, 2048, 2051, 4096, 4999}) {
        for (std::size_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE("length " + std::to_string(length) + " offset " + std::to_string(offset));
            const std::string data = source.substr(offset, length);
            const auto *start = reinterpret_cast<const unsigned char *>(source.data()) + offset;
            std::uint32_t blockwise = 0;
            // 1024 is a multiple of 4, so every block starts on a word boundary and feeding the
            // blocks in turn gives the one-shot sum.
            for (std::size_t at = 0; at < length; at += 1024)
                blockwise =
                    sum_be_words(blockwise, start + at, std::min<std::size_t>(1024, length - at));
            const std::uint32_t expected = reference_word_sum(data);
            EXPECT_EQ(sum_be_words(0, start, length), expected);
            EXPECT_EQ(blockwise, expected);
        }
    }
}

TEST(FirmInfo, WritesOnlyBytes16To27BigEndian) {
    std::array<unsigned char, imgseal::block_size> block;
    block.fill(0xa5);
    // The 0xa5 fill shows that no byte outside 16 to 27 is touched. The three words land at 16, 20
    // and 24.
    imgseal::put_firm_info(block, 0x00012345, 0xE3DEDBB6, 0x00010002);
    const std::vector<unsigned char> fields = {0x00, 0x01, 0x23, 0x45, 0xE3, 0xDE,
                                               0xDB, 0xB6, 0x00, 0x01, 0x00, 0x02};
    for (std::size_t i = 0; i < block.size(); ++i) {
        SCOPED_TRACE(i);
        if (i >= 16 && i < 28)
            EXPECT_EQ(block[i], fields[i - 16]);
        else
            EXPECT_EQ(block[i], 0xa5);
    }
}

}  // namespace
