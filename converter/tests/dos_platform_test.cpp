// The converter over its DOS platform layer and the simulated DOS services: version check,
// wildcard expansion, the device test, binary mode, the read-only attribute, names that
// compare without case, and replacement where a rename cannot replace.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "converter_fixture.h"
#include "dos_services_sim.h"
#include "driver.h"
#include "in_place.h"
#include "scratch_dir.h"

namespace {

using kit_testing::read_file;
using kit_testing::write_file;

// Resets the simulated DOS services around each test as well, so the attributes, version and
// device flags set by one test never reach the next.
class dos_test : public converter_test {
  protected:
    void SetUp() override {
        converter_test::SetUp();
        dos_sim::reset();
    }
    void TearDown() override {
        dos_sim::reset();
        converter_test::TearDown();
    }

    std::map<std::string, std::string> contents() { return directory_contents(dir); }

    // A fresh scratch directory holds each test's files.
    kit_testing::scratch_dir dir;
};

// Each case starts from a fresh state, since start_up changes program_name. A refused version
// leaves the default name and prints the message.
TEST_F(dos_test, needs_version_3_10_or_later) {
    const struct {
        dos::version_number version;
        bool runs;
    } cases[] = {{{2, 11}, false}, {{3, 0}, false}, {{3, 9}, false}, {{3, 10}, true},
                 {{3, 30}, true},  {{4, 0}, true},  {{6, 22}, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.version.major << "." << c.version.minor);
        reset_converter_state();
        dos_sim::version = c.version;
        printed result = capture([] { return start_up("C:\\BIN\\LFONLY.EXE"); });
        EXPECT_EQ(result.result, c.runs ? 0 : -1);
        EXPECT_EQ(result.err, c.runs ? "" : "eolmorph: Requires DOS 3.1 and above.\n");
        // An accepted run takes its name from the path without the directory or extension.
        EXPECT_EQ(std::string(program_name), c.runs ? "LFONLY" : "eolmorph");
    }
}

TEST_F(dos_test, program_name_drops_the_drive) {
    // The drive prefix is dropped along with the extension, and the name crstrip selects
    // DOS-to-Unix conversion.
    ASSERT_EQ(start_up("a:crstrip.exe"), 0);
    EXPECT_STREQ(program_name, "crstrip");
    EXPECT_EQ(direction, conversion_direction::dos_to_unix);
}

TEST_F(dos_test, start_up_code_expands_wildcards_into_plain_files) {
    for (const char *name : {"b.TXT", "a.txt", "c.dat", "hid.txt", "sys.txt"})
        write_file(dir / name, "x");
    // This directory's name also matches the patterns, to show that directories are filtered out.
    ASSERT_EQ(mkdir((dir / "sub.txt").c_str(), 0755), 0);
    // hid.txt and sys.txt match "*.txt" but carry attributes that keep them out of the expansion.
    dos_sim::attributes[dir / "hid.txt"] = dos::hidden;
    dos_sim::attributes[dir / "sys.txt"] = dos::system_file;

    const std::string d = dir.path() + "/";
    // Each found name keeps the pattern's directory as its prefix. "?.*" matches the three plain
    // one-letter names, while hid.txt, sys.txt and the directory sub.txt are left out.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> expanded;
    } cases[] = {
        {{d + "*.txt"}, {d + "a.txt", d + "b.TXT"}},
        {{d + "?.*"}, {d + "a.txt", d + "b.TXT", d + "c.dat"}},
        {{"-b", d + "*.DAT", "plain"}, {"-b", d + "c.dat", "plain"}},
        {{"\"" + d + "*.txt\""}, {"\"" + d + "*.txt\""}},  // quoted: left alone
        {{d + "*.none"}, {d + "*.none"}},                  // nothing found: passed on
        {{d + "sub*"}, {}},                                // found, but no plain file
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        // argv[0] is itself a pattern, to show that the program name is never expanded.
        std::vector<std::string> words{"*.exe"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (auto &word : words)
            argv.push_back(word.data());
        std::vector<std::string> expanded =
            platform::expand_arguments(static_cast<int>(argv.size()), argv.data());
        std::vector<std::string> expected{"*.exe"};
        expected.insert(expected.end(), c.expanded.begin(), c.expanded.end());
        EXPECT_EQ(expanded, expected);
    }
}

TEST_F(dos_test, a_character_device_on_standard_input_is_refused) {
    // Any character device counts as interactive, so with no filename the run refuses to read
    // standard input and switches no handle to binary.
    dos_sim::stdin_is_device = true;
    char name[] = "lfonly";
    char *argv[] = {name, nullptr};
    printed result = capture([&] { return eolmorph_main(1, argv); });
    EXPECT_EQ(result.result, 1);
    EXPECT_EQ(result.out, "lfonly: Need to specify filename or redirect stdin.\n");
    EXPECT_TRUE(dos_sim::binary_handles.empty());
}

TEST_F(dos_test, standard_input_mode_switches_both_handles_to_binary) {
    write_file(dir / "in", std::string("a\x1a\r\nb", 5));
    std::string out_path = dir / "out";
    // The conversion closes the standard streams, so it runs in a child of its own.
    auto convert_in_child = [&] {
        int in = open((dir / "in").c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Standard input and output now refer to the files, so the simulation must record handles
        // 0 and 1 being switched to binary.
        dup2(in, 0);
        dup2(out, 1);
        char name[] = "crstrip";
        char *argv[] = {name, nullptr};
        int status = eolmorph_main(1, argv);
        bool binary = dos_sim::binary_handles == std::vector<int>{0, 1};
        // _Exit ends the child without flushing or running destructors, and its exit code carries
        // both checks to the parent.
        std::_Exit(status == 0 && binary ? 0 : 3);
    };
    EXPECT_EXIT(convert_in_child(), testing::ExitedWithCode(0), "");
    // The \x1a byte comes through untouched and only the CR is removed, which shows both handles
    // were in binary mode.
    EXPECT_EQ(read_file(out_path), std::string("a\x1a\nb", 4));
}

TEST_F(dos_test, read_only_attribute_stands_for_the_write_bit) {
    std::string path = dir / "ro.txt";
    write_file(path, dos_text);
    // Read-only together with archive, so the mode is built from the read-only bit alone.
    dos_sim::attributes[path] = dos::read_only | dos::archive;
    direction = conversion_direction::dos_to_unix;

    printed refused = capture([&] { return convert_file(path.c_str()); });
    EXPECT_EQ(refused.result, -1);
    // Without force, the read-only attribute makes the run refuse the file and leave it untouched.
    EXPECT_EQ(refused.out, "eolmorph: No write permission for " + path + ".\n");

    force = true;
    printed forced = capture([&] { return convert_file(path.c_str()); });
    EXPECT_EQ(forced.result, 0) << forced.err;
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"ro.txt", unix_text}}));
    unsigned attributes = 0;
    ASSERT_EQ(dos::get_attributes(path.c_str(), attributes), dos::result::ok);
    // Forcing converts the file but gives the read-only attribute back afterwards.
    EXPECT_NE(attributes & dos::read_only, 0u);
}

TEST_F(dos_test, every_file_is_readable_and_wildcards_are_never_found) {
    std::string path = dir / "f.txt";
    write_file(path, dos_text);
    // Clearing the host's read bit changes nothing, since the DOS status always includes owner
    // read.
    chmod(path.c_str(), 0200);  // the host's bits mean nothing to DOS
    platform::file_status status;
    EXPECT_EQ(capture([&] { return check_access(path.c_str(), &status); }).result, 0);

    std::string pattern = dir / "*.txt";
    // A pattern that reaches convert_file is never resolved to a file, so it is reported as
    // inaccessible.
    printed result = capture([&] { return convert_file(pattern.c_str()); });
    EXPECT_EQ(result.result, -1);
    EXPECT_EQ(result.out, "eolmorph: Unable to access file " + pattern + ".\n");
}

TEST_F(dos_test, backup_name_is_compared_without_case) {
    write_file(dir / "NOTES.BAK", dos_text);
    overwrite = false;
    // The name is in upper case, yet the .bak check still refuses it under -b.
    std::string path = dir / "NOTES.BAK";
    printed result = capture([&] { return convert_file(path.c_str()); });
    EXPECT_EQ(result.result, -1);
    EXPECT_EQ(result.err, path + ": File cannot have a .bak extension when used with -b flag.\n");
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"NOTES.BAK", dos_text}}));
}

TEST_F(dos_test, replacement_deletes_first_because_renames_cannot_replace) {
    direction = conversion_direction::dos_to_unix;
    std::string path = dir / "f.txt";

    write_file(path, dos_text);
    // The file is read-only, so the replacement must clear the attribute before the original can
    // be deleted.
    dos_sim::attributes[path] = dos::read_only;
    force = true;
    ASSERT_EQ(capture([&] { return convert_file(path.c_str()); }).result, 0);
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"f.txt", unix_text}}));

    write_file(path, dos_text);
    dos_sim::attributes.clear();
    // An existing backup must be deleted before the original can be renamed onto its name.
    write_file(dir / "f.bak", "older backup");
    overwrite = false;
    ASSERT_EQ(capture([&] { return convert_file(path.c_str()); }).result, 0);
    EXPECT_EQ(contents(),
              (std::map<std::string, std::string>{{"f.bak", dos_text}, {"f.txt", unix_text}}));
}

TEST_F(dos_test, failing_replacement_steps_lose_nothing) {
    // In failing_renames, 0b1 fails the first rename of the run and 0b10 the second. With a
    // backup, the labels show the original is renamed first and the converted text second.
    const struct {
        const char *label;
        bool backup;
        unsigned failing_renames;
        bool undeletable;
        std::map<std::string, std::string> files;
        std::string message;
    } cases[] = {
        {"no backup: the rename after the delete fails",
         false,
         0b1,
         false,
         {{"A00000", unix_text}},
         "Unable to replace %1; converted text kept in %3.\n"},
        {"no backup: the original cannot be deleted",
         false,
         0,
         true,
         {{"f.txt", dos_text}},
         "Unable to replace %1; it is unchanged.\n"},
        {"backup: the original cannot be renamed",
         true,
         0b1,
         false,
         {{"f.txt", dos_text}},
         "Unable to make backup file %2.\n"},
        {"backup: the converted text cannot be renamed",
         true,
         0b10,
         false,
         {{"f.txt", dos_text}},
         "Unable to replace %1; it is unchanged.\n"},
    };
    // Each case gets its own directory and a reset simulation, so undeletable paths and attributes
    // never carry over.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        kit_testing::scratch_dir here;
        std::string path = here / "f.txt";
        write_file(path, dos_text);
        // Read-only, so that a failed replacement must also give the attribute back.
        dos_sim::attributes[path] = dos::read_only;
        // The simulation then refuses to delete the original.
        if (c.undeletable)
            dos_sim::undeletable.insert(path);
        platform::fault_plan faults;
        faults.failing_renames = c.failing_renames;
        expect_failed_conversion(here, c.backup, true, faults, c.message, c.files);
        unsigned attributes = 0;
        // Wherever the original survives, its read-only attribute must survive too. In the first
        // case f.txt is gone and nothing is checked.
        if (dos::get_attributes(path.c_str(), attributes) == dos::result::ok) {
            EXPECT_NE(attributes & dos::read_only, 0u) << "read-only attribute lost";
        }
        dos_sim::reset();
    }
}

}  // namespace
