// The built program end to end: arguments, every line it writes, its status and its files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using imgseal_test::bytes;
using imgseal_test::reference_word_sum;
using kit_testing::file_exists;
using kit_testing::read_file;
using kit_testing::scratch_dir;
using kit_testing::write_file;
using strings = std::vector<std::string>;

// Exactly what show_usage prints: each tag's name in brackets, followed by a space.
const std::string usage_text =
    "Check sum calicurate mode -----\n"
    "    Usage:imgtally targetfile\n"
    "Add information header mode ---\n"
    "    Usage:imgseal configfile bootfile\n"
    "Support infomation tag:\n"
    "    [BOOTVER] \n";

// A main that returns -1 exits with status 255, since only the low 8 bits of the status are kept.
constexpr int failure_status = 255;  // -1 as the shell sees it

// 32 bytes: 1 through 16, then zeros where the header fields go. Its word-sum is 0x01020304 +
// 0x05060708 + 0x090A0B0C + 0x0D0E0F10 = 0x1C202428, so the checksum mode prints E3DFDBD8.
std::string worked_example_image() {
    return bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) + std::string(16, '\0');
}

// The "28 2" comes from firm_info_size and the constant printed beside it.
std::string header_mode_lines(const std::string &config, const std::string &boot, int size) {
    return "Firm infomation struct size = 28 2\nread config file:" + config +
           "\nread boot file:" + boot + "(" + std::to_string(size) + " bytes)\n";
}

// The checksum is printed as eight upper-case hex digits, padded with zeros.
std::string summary_lines(const std::string &version, std::size_t size, std::uint32_t checksum) {
    char line[64];
    std::snprintf(line, sizeof line, "         CheckSum:%08X\n", static_cast<unsigned>(checksum));
    return "Bootcode  Version:" + version + "\n             Size:" + std::to_string(size) + "\n" +
           line + "Done..\n";
}

// Big-endian, as in the header fields.
std::string be32(std::uint32_t v) {
    return bytes({int(v >> 24), int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff)});
}

// The sealed image built independently of the tool: fields written, then the checksum chosen
// so the image sums to zero, all cut to the image's length.
std::string expected_sealed(std::string image, std::uint16_t major, std::uint16_t minor,
                            std::uint32_t *checksum) {
    const std::size_t length = image.size();
    // Bytes 0-15 are kept from the image, padded with zeros when it is shorter.
    std::string fields = image.substr(0, std::min<std::size_t>(length, 16));
    fields.resize(16, '\0');
    fields += be32(static_cast<std::uint32_t>(length)) + be32(0) +
              be32(std::uint32_t{major} << 16 | minor);
    // Padding to 28 lets the whole header be replaced; cutting back to length drops any field
    // bytes beyond the image, as the tool writes only length bytes.
    image.resize(std::max<std::size_t>(length, 28));
    image.replace(0, 28, fields);
    image.resize(length);
    *checksum = 0u - reference_word_sum(image);
    std::string with_sum = image;
    // Below 24 bytes part or all of the checksum field is cut away; at 19 bytes it is gone
    // entirely, and with_sum equals image.
    with_sum.resize(std::max<std::size_t>(length, 24));
    with_sum.replace(20, 4, be32(*checksum));
    with_sum.resize(length);
    return with_sum;
}

// Each test starts in a fresh scratch directory that holds only boot.bin and a configuration
// giving version 1.2.
class Imgseal : public testing::Test {
  protected:
    void SetUp() override {
        write_file(dir / "boot.bin", worked_example_image());
        write_file(dir / "version.cfg", "BOOTVER = \"1.2\"\n");
    }
    // The program runs in the scratch directory, so relative paths and the default ./bootimg.bin
    // land there; argv0 sets the name it is started under.
    kit_testing::program_result run(const strings &args, const std::string &argv0 = "") {
        kit_testing::program_options options;
        options.cwd = dir.path();
        options.argv0 = argv0;
        return kit_testing::run_program(program, args, options);
    }
    // A single argument selects the checksum mode.
    std::string checksum_line(const std::string &path) { return run({path}).out; }

    const std::string program = kit_testing::required_env("IMGSEAL");
    scratch_dir dir;
};

TEST_F(Imgseal, UsageWhenAPathIsMissing) {
    // An empty list gives argc 1; the others scan without both plain paths, "-O" included, and end
    // in usage.
    for (const strings &args : std::vector<strings>{{},
                                                    {"-o", "out.bin"},
                                                    {"version.cfg", "-o"},
                                                    {"-O", "out.bin", "version.cfg"},
                                                    {"-o", "a", "-o", "b"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const auto r = run(args);
        EXPECT_EQ(r.out, usage_text);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // Usage must create no file, not even the default output.
        EXPECT_EQ(dir.entries(), (strings{"boot.bin", "version.cfg"}));
    }
}

TEST_F(Imgseal, ChecksumMode) {
    write_file(dir / "one.bin", bytes({0x01}));
    write_file(dir / "abc.txt", "abc");
    write_file(dir / "empty.bin", "");
    write_file(dir / "-dash.bin", "abc");
    mkdir((dir / "folder").c_str(), 0700);
    struct row {
        std::string arg, out;
    };
    // One byte 0x01 reads as the word 0x01000000, giving FF000000; "abc" reads as 0x61626300,
    // giving 9E9D9D00; an empty file sums to 0.
    for (const row &r : std::vector<row>{
             {"one.bin", "check sum = FF000000\n"},
             {"abc.txt", "check sum = 9E9D9D00\n"},
             {"empty.bin", "check sum = 00000000\n"},
             {"boot.bin", "check sum = E3DFDBD8\n"},
             {"-dash.bin", "check sum = 9E9D9D00\n"},
             {"-o", "Error:can't open target file!\n"},
             {"absent.bin", "Error:can't open target file!\n"},
             {"folder", "Error:can't read target file!\n"},
         }) {
        SCOPED_TRACE(r.arg);
        const auto result = run({r.arg});
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// The mode follows the number of arguments only, whatever name the program is started under.
TEST_F(Imgseal, WorkedExample) {
    for (const std::string name : {"imgseal", "imgtally", "/opt/kit/bin/imgtally"}) {
        SCOPED_TRACE(name);
        const auto r = run({"version.cfg", "boot.bin", "-o", "sealed.bin"}, name);
        // The sealed header adds 0x20 (size) and 0x00010002 (version 1.2) to 0x1C202428, giving
        // 0x1C21244A; its negation is E3DEDBB6.
        EXPECT_EQ(r.out, header_mode_lines("version.cfg", "boot.bin", 32) +
                             "Bootcode  Version:1.2\n"
                             "             Size:32\n"
                             "         CheckSum:E3DEDBB6\n"
                             "Done..\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(dir / "sealed.bin"),
                  bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
                         0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x00, 0x00, 0x00, 0x20, 0xE3, 0xDE,
                         0xDB, 0xB6, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}));
        EXPECT_EQ(read_file(dir / "boot.bin"), worked_example_image());
        // A sealed image of 24 bytes or more sums to zero, so its checksum mode prints 00000000.
        EXPECT_EQ(checksum_line("sealed.bin"), "check sum = 00000000\n");
    }
}

// A write that fails part-way ends the run; what was written before it stays in the output.
TEST_F(Imgseal, WriteFailureLeavesWhatWasWritten) {
    const std::string image = imgseal_test::patterned(300000);
    write_file(dir / "big.bin", image);
    kit_testing::program_options options;
    options.cwd = dir.path();
    // The program may not grow any file beyond 102400 bytes, so the output write fails part-way
    // through the 300000-byte image.
    options.file_size_limit = 102400;
    const auto r =
        kit_testing::run_program(program, {"version.cfg", "big.bin", "-o", "out.bin"}, options);
    EXPECT_EQ(r.out, header_mode_lines("version.cfg", "big.bin", 300000) +
                         "Error:can't copy output file from target!\n");
    EXPECT_EQ(r.status, 255);
    std::uint32_t checksum = 0;
    const std::string sealed = expected_sealed(image, 1, 2, &checksum);
    const std::string written = read_file(dir / "out.bin");
    // The output is cut exactly at the limit, not at a block or stream-buffer boundary.
    EXPECT_EQ(written.size(), 102400u);
    EXPECT_TRUE(written == sealed.substr(0, written.size())) << "not the sealed image's start";
    EXPECT_EQ(read_file(dir / "big.bin"), image);
}

// Where the sealed copy goes, for every way of placing the output option.
TEST_F(Imgseal, ArgumentScan) {
    struct row {
        strings args;
        std::string written;
    };
    // Only the second character of an option is checked, so "-Output" and "-oanything" are output
    // options; extra plain paths are dropped.
    for (const row &r : std::vector<row>{
             {{"version.cfg", "boot.bin"}, "bootimg.bin"},
             {{"version.cfg", "boot.bin", "ignored.bin"}, "bootimg.bin"},
             {{"version.cfg", "boot.bin", "-o"}, "bootimg.bin"},
             {{"version.cfg", "boot.bin", "-o", "a.bin", "-o", "b.bin"}, "b.bin"},
             {{"version.cfg", "boot.bin", "-o", "-O", "c.bin"}, "c.bin"},
             {{"-Output", "d.bin", "version.cfg", "boot.bin"}, "d.bin"},
             {{"version.cfg", "-oanything", "e.bin", "boot.bin"}, "e.bin"},
             {{"-o", "-o", "f.bin", "version.cfg", "boot.bin", "third.bin"}, "f.bin"},
         }) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        // Removes the previous row's output so that only this row's file is counted.
        for (const auto &name : dir.entries())
            if (name != "boot.bin" && name != "version.cfg")
                std::remove((dir / name).c_str());
        const auto result = run(r.args);
        EXPECT_EQ(result.out, header_mode_lines("version.cfg", "boot.bin", 32) +
                                  summary_lines("1.2", 32, 0xE3DEDBB6));
        EXPECT_EQ(result.status, 0);
        strings files = {"boot.bin", r.written, "version.cfg"};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(dir.entries(), files);
        EXPECT_EQ(checksum_line(r.written), "check sum = 00000000\n");
    }
}

// Lengths around the header's fields and the 1024-byte blocks: the copy is compared with one
// built by the test, sums to zero once the checksum field fits, and seals again to itself.
TEST_F(Imgseal, SealingLengths) {
    // The minor part is hexadecimal: 0X22 is 34, so the version prints as 12.34.
    write_file(dir / "version.cfg", "BOOTVER='12.0X22'\n");
    for (std::size_t length :
         {0, 3, 16, 19, 23, 24, 27, 28, 31, 1023, 1024, 1025, 2048, 3 * 1024 * 1024 + 5}) {
        SCOPED_TRACE(length);
        const std::string image = imgseal_test::patterned(length);
        write_file(dir / "in.bin", image);
        std::uint32_t checksum = 0;
        const std::string expected = expected_sealed(image, 12, 34, &checksum);

        const auto r = run({"version.cfg", "in.bin", "-o", "out.bin"});
        EXPECT_EQ(r.out, header_mode_lines("version.cfg", "in.bin", int(length)) +
                             summary_lines("12.34", length, checksum));
        EXPECT_EQ(r.status, 0);
        const std::string sealed = read_file(dir / "out.bin");
        ASSERT_EQ(sealed.size(), length);
        EXPECT_TRUE(sealed == expected);
        EXPECT_EQ(sealed.substr(0, std::min<std::size_t>(length, 16)), image.substr(0, 16));
        if (length > 28) {
            EXPECT_TRUE(sealed.substr(28) == image.substr(28));
        }
        // Below 24 bytes the checksum field is not wholly written, so the sealed image need not
        // sum to zero.
        if (length >= 24) {
            EXPECT_EQ(reference_word_sum(sealed), 0u);
            EXPECT_EQ(checksum_line("out.bin"), "check sum = 00000000\n");
        }
        EXPECT_TRUE(read_file(dir / "in.bin") == image);

        // The first pass zeroes the checksum field before summing, so sealing a sealed image
        // reproduces it byte for byte.
        const auto again = run({"version.cfg", "out.bin", "-o", "again.bin"});
        EXPECT_EQ(again.status, 0);
        EXPECT_TRUE(read_file(dir / "again.bin") == sealed);
    }
}

// Every failure: its exact lines, status -1, and which files exist afterwards. The boot file
// is never changed.
TEST_F(Imgseal, Failures) {
    struct row {
        std::string name;
        strings args;
        std::string out;
        // Rows run without preparation and leave no extra files unless they say otherwise.
        std::function<void()> setup = [] {};
        strings extra_files = {};
    };
    // A missing boot file: the failed size query prints an error, yet the run goes on, prints "-1
    // bytes", and fails at the open.
    const std::string start = "Firm infomation struct size = 28 2\nread config file:version.cfg\n";
    // /dev/full: the 32 bytes stay in the 64 KiB stream buffer until close_file, which is where
    // the failed write shows.
    const std::string read_boot = header_mode_lines("version.cfg", "boot.bin", 32);
    const std::string same_file = read_boot + "Error:output file is the target file itself!\n";
    // bad.cfg: "version" upper-cases to the unknown VERSION; "1.2.x" fails at the minor part
    // "2.x"; "v1.2" fails at the major part "v1"; the end of the file then fails the whole load.
    const std::vector<row> table = {
        {"invalid option after the paths",
         {"version.cfg", "boot.bin", "-x"},
         "Error:Invalid option!\n> -x\n"},
        {"lone dash", {"version.cfg", "-", "boot.bin"}, "Error:Invalid option!\n> -\n"},
        {"invalid option first",
         {"-version", "version.cfg", "boot.bin", "-o", "x.bin"},
         "Error:Invalid option!\n> -version\n"},
        {"config file missing",
         {"absent.cfg", "boot.bin"},
         "Firm infomation struct size = 28 2\nread config file:absent.cfg\n"
         "Error:can't open config file!\n"},
        {"config without a good version",
         {"bad.cfg", "boot.bin"},
         "Firm infomation struct size = 28 2\nread config file:bad.cfg\n"
         "Warning!:unknown index:VERSION\nError:Firm minor Version incorrect format!\n"
         "Error:Firm Major Version incorrect format!\nError:incorrect config file!\n",
         [&] { write_file(dir / "bad.cfg", "version='1.2'\nBOOTVER='1.2.x'\nBOOTVER='v1.2'\n"); },
         {"bad.cfg"}},
        {"boot file missing",
         {"version.cfg", "absent.bin"},
         start + "Error:can't get target file size!\nread boot file:absent.bin(-1 bytes)\n"
                 "Error:can't open target file!\n"},
        {"output directory missing",
         {"version.cfg", "boot.bin", "-o", "absent/out.bin"},
         read_boot + "Error:can't open output file!\n"},
        {"output device full",
         {"version.cfg", "boot.bin", "-o", "/dev/full"},
         read_boot + "Error:can't copy output file from target!\n"},
        {"output is the boot file", {"version.cfg", "boot.bin", "-o", "boot.bin"}, same_file},
        {"output is the boot file by another path",
         {"version.cfg", "boot.bin", "-o", dir / "boot.bin"},
         same_file},
        {"output is a symbolic link to the boot file",
         {"version.cfg", "boot.bin", "-o", "link.bin"},
         same_file,
         [&] { ASSERT_EQ(symlink("boot.bin", (dir / "link.bin").c_str()), 0); },
         {"link.bin"}},
        {"output is a hard link to the boot file",
         {"version.cfg", "boot.bin", "-o", "hard.bin"},
         same_file,
         [&] { ASSERT_EQ(link((dir / "boot.bin").c_str(), (dir / "hard.bin").c_str()), 0); },
         {"hard.bin"}},
        {"boot file of 2^31 bytes",
         {"version.cfg", "huge.bin"},
         start + "Error:target file is too large! (2147483648 bytes or more)\n",
         [&] {
             write_file(dir / "huge.bin", "");
             // A sparse file of exactly 2^31 bytes, one more than the signed 32-bit maximum.
             ASSERT_EQ(truncate((dir / "huge.bin").c_str(), off_t{1} << 31), 0);
         },
         {"huge.bin"}},
    };
    for (const row &r : table) {
        SCOPED_TRACE(r.name);
        // Clears the previous row's files before this row's setup.
        for (const auto &name : dir.entries())
            if (name != "boot.bin" && name != "version.cfg")
                std::remove((dir / name).c_str());
        r.setup();
        const auto result = run(r.args);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, failure_status);
        strings files = {"boot.bin", "version.cfg"};
        files.insert(files.end(), r.extra_files.begin(), r.extra_files.end());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(dir.entries(), files);
        // Whatever fails, the boot file keeps its bytes, including when the output names it by
        // another path or link.
        EXPECT_EQ(read_file(dir / "boot.bin"), worked_example_image());
    }
}

// A read error is not the end of the file: reading a directory fails after open and stat
// succeed, and nothing is sealed.
TEST_F(Imgseal, ReadErrorIsNotTheEndOfTheFile) {
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    struct stat folder {};
    ASSERT_EQ(stat((dir / "folder").c_str(), &folder), 0);
    const auto r = run({"version.cfg", "folder"});
    // The size printed is whatever stat reports for a directory; the first read then fails.
    EXPECT_EQ(r.out, header_mode_lines("version.cfg", "folder", int(folder.st_size)) +
                         "Error:can't read target file!\n");
    EXPECT_EQ(r.status, failure_status);
    // The first pass fails before the output is opened, so no default output exists.
    EXPECT_FALSE(file_exists(dir / "bootimg.bin"));
}

// A boot file that cannot be rewound: a pipe whose writer sends nothing, so the size query
// and the first pass agree on 0 bytes.
TEST_F(Imgseal, RewindFailure) {
    const std::string fifo = dir / "pipe.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The tool's read-only open of the pipe waits for a writer; this one opens and closes at once,
    // so the tool reads end of file.
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd >= 0)
            close(fd);
    });
    // The size query and the first pass both give 0 bytes; rewinding a pipe fails.
    const auto r = run({"version.cfg", "pipe.bin"});
    writer.join();
    EXPECT_EQ(r.out, header_mode_lines("version.cfg", "pipe.bin", 0) +
                         "Error:Target file seeking fail!\n");
    EXPECT_EQ(r.status, failure_status);
    // The rewind fails before the output is opened, so no output file appears.
    EXPECT_FALSE(file_exists(dir / "bootimg.bin"));
}

}  // namespace
