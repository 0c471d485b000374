/*
 * Checks the block filter against reference_filter, a byte-at-a-time statement of the four
 * behaviours, and feeds the input in every block size so that a CR held across a block boundary is
 * exercised. filter_block carries pending state in a filter_state from call to call and writes
 * into a buffer of filter_output_room(block) bytes; filter_finish then flushes whatever the state
 * still holds. The convert_stream tests run between real files and cover CR LF pairs split at 16
 * KiB read boundaries, Ctrl-Z and empty input, and the messages for read, write and direction
 * errors.
 */
#include "line_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "converter_fixture.h"
#include "scratch_dir.h"

namespace {

using fb = filter_behaviour;

// The byte-by-byte rules, written as plainly as possible, to check the block filter against.
std::string reference_filter(fb behaviour, const std::string &in) {
    std::string out;
    // Starting at -1 means the first byte never sees a CR before it.
    int previous = -1;
    for (unsigned char c : in) {
        switch (behaviour) {
            case fb::dos_to_unix:
                // A CR is held back: an LF drops it, and any other byte, another CR included,
                // first releases it. For "RRN" the first R is released by the second, which the N
                // then drops, giving "RN".
                if (c == '\r') {
                    if (previous == '\r')
                        out += '\r';
                } else if (c == '\n') {
                    out += '\n';
                } else {
                    if (previous == '\r')
                        out += '\r';
                    out += static_cast<char>(c);
                }
                break;
            case fb::dos_to_unix_always:
                if (c != '\r')
                    out += static_cast<char>(c);
                break;
            case fb::unix_to_dos:
                // A CR is inserted before an LF unless a CR came just before it; the always
                // variant inserts one before every LF, so "RN" becomes "RRN".
                if (c == '\n' && previous != '\r')
                    out += '\r';
                out += static_cast<char>(c);
                break;
            case fb::unix_to_dos_always:
                if (c == '\n')
                    out += '\r';
                out += static_cast<char>(c);
                break;
        }
        previous = c;
    }
    // A CR still held at the end is written out, so "abR" keeps its CR.
    if (behaviour == fb::dos_to_unix && previous == '\r')
        out += '\r';
    return out;
}

// Feeds the input in blocks of the given size, as a stream would deliver it.
std::string filter_in_blocks(fb behaviour, const std::string &in, std::size_t block) {
    std::string out;
    filter_state state;
    // One buffer sized by filter_output_room for a full block serves every call. filter_block
    // returns how many bytes it wrote there.
    std::string room(filter_output_room(block), '\0');
    auto *bytes = reinterpret_cast<const unsigned char *>(in.data());
    auto *out_bytes = reinterpret_cast<unsigned char *>(room.data());
    for (std::size_t at = 0; at < in.size(); at += block) {
        // The last block may be shorter than the rest.
        std::size_t n = std::min(block, in.size() - at);
        out.append(room.data(), filter_block(behaviour, state, bytes + at, n, out_bytes));
    }
    // Flushes what the state still holds, such as a CR at the very end.
    out.append(room.data(), filter_finish(behaviour, state, out_bytes));
    return out;
}

const char *behaviour_name(fb behaviour) {
    switch (behaviour) {
        case fb::dos_to_unix:
            return "dos_to_unix";
        case fb::dos_to_unix_always:
            return "dos_to_unix_always";
        case fb::unix_to_dos:
            return "unix_to_dos";
        case fb::unix_to_dos_always:
            return "unix_to_dos_always";
    }
    // Reached only for values outside the four enumerators.
    return "?";
}

constexpr fb all_behaviours[] = {fb::dos_to_unix, fb::dos_to_unix_always, fb::unix_to_dos,
                                 fb::unix_to_dos_always};

struct byte_case {
    fb behaviour;
    const char *in;
    const char *out;
};

// R stands for CR, N for LF, Z for Ctrl-Z.
std::string bytes_of(const char *text) {
    std::string bytes;
    for (const char *c = text; *c != '\0'; ++c)
        bytes += *c == 'R' ? '\r' : *c == 'N' ? '\n' : *c == 'Z' ? '\x1a' : *c;
    return bytes;
}

const byte_case byte_cases[] = {
    {fb::dos_to_unix, "aRNbRN", "aNbN"},
    {fb::dos_to_unix, "Ra", "Ra"},
    {fb::dos_to_unix, "RRN", "RN"},
    {fb::dos_to_unix, "RRa", "RRa"},
    {fb::dos_to_unix, "NN", "NN"},
    {fb::dos_to_unix, "aZbRN", "aZbN"},
    {fb::dos_to_unix, "abR", "abR"},  // a final CR is kept, never lost
    {fb::dos_to_unix, "RRRN", "RRN"},
    {fb::dos_to_unix_always, "aRbRNR", "abN"},
    {fb::unix_to_dos, "aNbN", "aRNbRN"},
    {fb::unix_to_dos, "N", "RN"},
    {fb::unix_to_dos, "RN", "RN"},
    {fb::unix_to_dos, "RRN", "RRN"},
    {fb::unix_to_dos, "Ra", "Ra"},
    {fb::unix_to_dos, "aZN", "aZRN"},
    {fb::unix_to_dos_always, "RN", "RRN"},
    {fb::unix_to_dos_always, "NN", "RNRN"},
    {fb::dos_to_unix, "", ""},
    {fb::dos_to_unix_always, "", ""},
    {fb::unix_to_dos, "", ""},
    {fb::unix_to_dos_always, "", ""},
    {fb::unix_to_dos, "no line end", "no line end"},
};

TEST(filter_block, known_byte_sequences_in_every_split) {
    for (const auto &c : byte_cases) {
        SCOPED_TRACE(std::string(behaviour_name(c.behaviour)) + " " + c.in);
        std::string in = bytes_of(c.in), expected = bytes_of(c.out);
        EXPECT_EQ(reference_filter(c.behaviour, in), expected);
        // Block sizes 1 to size+1 cover every split, including one block larger than the input. An
        // empty input makes no filter_block call, only filter_finish.
        for (std::size_t block = 1; block <= in.size() + 1; ++block)
            EXPECT_EQ(filter_in_blocks(c.behaviour, in, block), expected) << "block " << block;
    }
}

TEST(filter_block, every_byte_value_passes_as_the_rules_say) {
    // Three rounds over all 256 values, with a mixed CR and LF run after each multiple of 7, which
    // is 37 runs per round.
    std::string in;
    for (int round = 0; round < 3; ++round)
        for (int value = 0; value < 256; ++value) {
            in += static_cast<char>(value);
            if (value % 7 == 0)
                in += "\r\n\r\r\n\n";
        }
    for (fb behaviour : all_behaviours) {
        SCOPED_TRACE(behaviour_name(behaviour));
        std::string expected = reference_filter(behaviour, in);
        for (std::size_t block : {1u, 3u, 64u, 16384u})
            EXPECT_EQ(filter_in_blocks(behaviour, in, block), expected) << "block " << block;
    }
}

class convert_stream_test : public converter_test {
  protected:
    // Runs convert_stream between two real files and returns what reached the output.
    printed convert(const std::string &in, std::string &out) {
        kit_testing::write_file(dir / "in", in);
        std::FILE *input = std::fopen((dir / "in").c_str(), "rb");
        std::FILE *output = std::fopen((dir / "out").c_str(), "wb");
        printed result = capture([&] { return convert_stream(input, output); });
        std::fclose(input);
        std::fclose(output);
        out = kit_testing::read_file(dir / "out");
        return result;
    }

    kit_testing::scratch_dir dir;
};

TEST_F(convert_stream_test, crlf_split_across_buffer_boundaries) {
    // CR LF pairs placed so that each of the first few 16 KiB blocks ends between CR and LF.
    std::string in;
    for (int block = 1; block <= 4; ++block) {
        in.append(16384 * block - 1 - in.size(), 'x');
        in += "\r\n";
    }
    in += "tail\r";
    const struct {
        conversion_direction direction;
        bool always;
    } settings[] = {{conversion_direction::dos_to_unix, false},
                    {conversion_direction::dos_to_unix, true},
                    {conversion_direction::unix_to_dos, false},
                    {conversion_direction::unix_to_dos, true}};
    for (const auto &s : settings) {
        direction = s.direction;
        always_convert = s.always;
        // The reference runs the same behaviour that selected_behaviour picks for this direction
        // and flag.
        fb behaviour = selected_behaviour(s.direction, s.always);
        SCOPED_TRACE(behaviour_name(behaviour));
        std::string out;
        printed result = convert(in, out);
        EXPECT_EQ(result.result, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(out, reference_filter(behaviour, in));
    }
}

TEST_F(convert_stream_test, ctrl_z_is_an_ordinary_byte_and_empty_input_is_fine) {
    direction = conversion_direction::dos_to_unix;
    std::string out;
    // The Ctrl-Z bytes pass through as data and do not end the input.
    EXPECT_EQ(convert(std::string("a\x1a\r\nb\x1a", 6), out).result, 0);
    EXPECT_EQ(out, std::string("a\x1a\nb\x1a", 5));
    EXPECT_EQ(convert("", out).result, 0);
    EXPECT_EQ(out, "");
}

TEST_F(convert_stream_test, write_failure_is_reported_before_the_input_ends) {
    // /dev/zero never ends, so convert_stream can only return by stopping at the first failed
    // write to /dev/full. The message names current_name.
    std::FILE *input = std::fopen("/dev/zero", "rb");
    std::FILE *output = std::fopen("/dev/full", "wb");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    current_name = "big.txt";
    printed result = capture([&] { return convert_stream(input, output); });
    std::fclose(input);
    std::fclose(output);
    EXPECT_EQ(result.result, -1);
    EXPECT_EQ(result.err, "eolmorph: File read/write error while converting big.txt.\n");
}

TEST_F(convert_stream_test, read_failure_is_reported) {
    // Opening a directory for reading succeeds, but reading from it fails.
    std::FILE *input = std::fopen(dir.path().c_str(), "rb");  // reading a directory fails
    ASSERT_NE(input, nullptr);
    std::FILE *output = std::fopen((dir / "out").c_str(), "wb");
    printed result = capture([&] { return convert_stream(input, output); });
    std::fclose(input);
    std::fclose(output);
    EXPECT_EQ(result.result, -1);
    EXPECT_EQ(result.err, "eolmorph: File read/write error while converting stdin.\n");
}

TEST_F(convert_stream_test, unknown_direction_reads_and_writes_nothing) {
    // 7 lies outside the enumerators, and convert_stream must reject it before reading or writing
    // anything.
    direction = static_cast<conversion_direction>(7);
    std::string out;
    printed result = convert("a\n", out);
    EXPECT_EQ(result.result, -1);
    EXPECT_EQ(result.err, "eolmorph: Internal error: unknown direction.\n");
    EXPECT_EQ(out, "");
}

}  // namespace
