/*
 * Tests convert_file, which rewrites a named file through a temporary file made in that file's own
 * directory and, unless overwrite is set, keeps the original as a .bak backup. Each test sets the
 * settings convert_file reads (direction, overwrite, force, preserve, temp_letter, temp_counter)
 * before the call. capture then collects the return value and what was printed on standard output
 * and standard error. Checks cover backup names, the owner-bit permission checks and force, kept
 * modes, times and owner, the temporary-name sequence and its exhaustion, and faults injected
 * through platform::fault_plan, after which no text may be lost.
 */
#include "in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

#include "converter_fixture.h"
#include "scratch_dir.h"

namespace {

using kit_testing::read_file;
using kit_testing::write_file;

// Fixes the direction to DOS to Unix after the base setup, so every conversion here should turn
// dos_text into unix_text.
class in_place_test : public converter_test {
  protected:
    void SetUp() override {
        converter_test::SetUp();
        direction = conversion_direction::dos_to_unix;
    }

    // Runs convert_file under capture, which returns the result code together with both printed
    // streams.
    printed convert(const std::string &path) {
        return capture([&] { return convert_file(path.c_str()); });
    }

    // Every entry of the directory with its content.
    std::map<std::string, std::string> contents() { return directory_contents(dir); }

    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type, so 0640 compares directly; a failed stat is recorded as a test failure.
    unsigned mode_of(const std::string &path) {
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    }

    kit_testing::scratch_dir dir;
};

// The directory ends up holding only notes.txt, so the temporary file is gone, and the 0640 mode
// carries over to the replaced file.
TEST_F(in_place_test, converts_in_place_keeping_the_mode_and_leaving_no_temporary_file) {
    write_file(dir / "notes.txt", dos_text);
    chmod((dir / "notes.txt").c_str(), 0640);
    printed result = convert(dir / "notes.txt");
    EXPECT_EQ(result.result, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"notes.txt", unix_text}}));
    EXPECT_EQ(mode_of(dir / "notes.txt"), 0640u);
}

// The backup name replaces the last extension or appends one: "a.b.c" gives "a.b.bak", "notes"
// gives "notes.bak", and ".profile" counts wholly as extension, giving ".bak". An older backup of
// that name is replaced, so two entries remain.
TEST_F(in_place_test, backup_names) {
    const struct {
        const char *file;
        const char *backup;
    } cases[] = {{"notes.txt", "notes.bak"},
                 {"notes", "notes.bak"},
                 {"a.b.c", "a.b.bak"},
                 {".profile", ".bak"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        kit_testing::scratch_dir here;
        write_file(here / c.file, dos_text);
        write_file(here / c.backup, "an older backup");
        // With overwrite off a backup is made, as with the -b option.
        overwrite = false;
        printed result = capture([&] { return convert_file((here / c.file).c_str()); });
        EXPECT_EQ(result.result, 0) << result.err;
        EXPECT_EQ(here.entries().size(), 2u);
        EXPECT_EQ(read_file(here / c.file), unix_text);
        EXPECT_EQ(read_file(here / c.backup), dos_text);
    }
}

// With a backup asked for, a name already ending in .bak is refused with -1 and a message on
// standard error, and the file is left alone; with overwrite the same file converts normally.
TEST_F(in_place_test, a_file_named_like_its_own_backup_is_refused_with_b_only) {
    write_file(dir / "notes.bak", dos_text);
    overwrite = false;
    printed result = convert(dir / "notes.bak");
    EXPECT_EQ(result.result, -1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, (dir / "notes.bak") +
                              ": File cannot have a .bak extension when used with -b flag.\n");
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"notes.bak", dos_text}}));

    overwrite = true;
    EXPECT_EQ(convert(dir / "notes.bak").result, 0);
    EXPECT_EQ(read_file(dir / "notes.bak"), unix_text);
}

// Read permission is checked before write permission, and force waives only the write check. Mode
// 0200 fails on reading with or without force, and 0444 fails on writing without it. Mode 0044
// fails on reading even though group and others may read. These messages go to standard output.
TEST_F(in_place_test, access_checks_read_the_owner_bits) {
    const struct {
        unsigned mode;
        bool force;
        const char *message;  // on standard output, after "eolmorph: "
    } cases[] = {
        {0200, false, "No read permission for %s.\n"},
        {0200, true, "No read permission for %s.\n"},
        {0444, false, "No write permission for %s.\n"},
        {0044, true, "No read permission for %s.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode << (c.force ? " -f" : ""));
        std::string path = dir / "locked.txt";
        write_file(path, dos_text);
        chmod(path.c_str(), c.mode);
        force = c.force;
        printed result = convert(path);
        char expected[256];
        // Each message holds one %s, which is filled with the path.
        std::snprintf(expected, sizeof expected, c.message, path.c_str());
        EXPECT_EQ(result.result, -1);
        EXPECT_EQ(result.out, std::string("eolmorph: ") + expected);
        EXPECT_EQ(result.err, "");
        // Gives read and write back so that contents() can read the file and the next case can
        // rewrite it.
        chmod(path.c_str(), 0600);
        EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"locked.txt", dos_text}}));
    }
}

// With force a read-only file is converted, and the replaced file gets mode 0444 back.
TEST_F(in_place_test, force_converts_a_read_only_file_and_keeps_it_read_only) {
    write_file(dir / "ro.txt", dos_text);
    chmod((dir / "ro.txt").c_str(), 0444);
    force = true;
    EXPECT_EQ(convert(dir / "ro.txt").result, 0);
    EXPECT_EQ(mode_of(dir / "ro.txt"), 0444u);
    EXPECT_EQ(read_file(dir / "ro.txt"), unix_text);
}

// A missing file is reported on standard output, and nothing is created in its directory.
TEST_F(in_place_test, missing_file) {
    printed result = convert(dir / "absent.txt");
    EXPECT_EQ(result.result, -1);
    EXPECT_EQ(result.out, "eolmorph: Unable to access file " + (dir / "absent.txt") + ".\n");
    EXPECT_TRUE(dir.entries().empty());
}

// With preserve the modification time comes back to the nanosecond and the access time to the
// second. Without it the modification time is current, judged as within the last 600 seconds.
TEST_F(in_place_test, preserve_keeps_the_times) {
    std::string path = dir / "old.txt";
    write_file(path, dos_text);
    const timespec old_times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);

    preserve = true;
    ASSERT_EQ(convert(path).result, 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, old_times[1].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, old_times[1].tv_nsec);
    EXPECT_EQ(st.st_atim.tv_sec, old_times[0].tv_sec);

    preserve = false;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    ASSERT_EQ(convert(path).result, 0);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_mtim.tv_sec, std::time(nullptr) - 600);
}

// Skipped unless run as root, since handing a file to another owner needs that; 4321 and 8765 are
// arbitrary ids.
TEST_F(in_place_test, preserve_keeps_the_owner_where_allowed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file away needs root";
    std::string path = dir / "owned.txt";
    write_file(path, dos_text);
    ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
    preserve = true;
    ASSERT_EQ(convert(path).result, 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
}

// Temporary names are a letter and a five-digit counter, made in the converted file's directory. A
// name already taken is skipped and its file is left untouched, and the counter is not reset
// between conversions.
TEST_F(in_place_test, temporary_names_come_from_the_sequence_in_the_files_directory) {
    write_file(dir / "A00000", "someone else's file");
    write_file(dir / "first.txt", dos_text);
    write_file(dir / "second.txt", dos_text);
    EXPECT_EQ(convert(dir / "first.txt").result, 0);
    EXPECT_EQ(convert(dir / "second.txt").result, 0);
    EXPECT_EQ(temp_letter, 'A');
    EXPECT_EQ(temp_counter, 3);  // A00000 was taken, A00001 and A00002 were used
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"A00000", "someone else's file"},
                                                              {"first.txt", unix_text},
                                                              {"second.txt", unix_text}}));
}

// A letter past 'Z' leaves no names to try: the result is -1 with a message on standard error, and
// the file keeps its text.
TEST_F(in_place_test, exhausted_temporary_names) {
    write_file(dir / "f.txt", dos_text);
    temp_letter = 'Z' + 1;
    printed result = convert(dir / "f.txt");
    EXPECT_EQ(result.result, -1);
    EXPECT_EQ(result.err, "eolmorph: Unable to create temporary filename.\n");
    EXPECT_EQ(read_file(dir / "f.txt"), dos_text);
}

// create_exclusive makes the file with mode 0600. On a name that already exists it returns nullptr
// instead of opening the file.
TEST_F(in_place_test, temporary_file_is_created_owner_only_and_never_over_another) {
    std::FILE *created = platform::create_exclusive((dir / "A00000").c_str());
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    EXPECT_EQ(mode_of(dir / "A00000"), 0600u);
    EXPECT_EQ(platform::create_exclusive((dir / "A00000").c_str()), nullptr);
}

// A failing step never loses a text: the file keeps the original or gets the converted
// text, and whatever else survives is named in the message.
TEST_F(in_place_test, failing_steps_lose_nothing) {
    // files is the whole directory expected after the failure. In the last case f.txt is gone,
    // with the original in f.bak and the converted text in A00000, as the message names them.
    const struct {
        const char *label;
        bool backup;
        platform::fault_plan faults;
        std::map<std::string, std::string> files;
        const char *message;  // %1 the file, %2 the backup, %3 the temporary file
    } cases[] = {
        {"write fails",
         false,
         {0, false, 4},
         {{"f.txt", dos_text}},
         "File read/write error while converting %1.\n"},
        {"rename fails",
         false,
         {0b1, false, -1},
         {{"f.txt", dos_text}},
         "Unable to replace %1; it is unchanged.\n"},
        {"backup link and rename fail",
         true,
         {0b1, true, -1},
         {{"f.txt", dos_text}},
         "Unable to make backup file %2.\n"},
        {"rename over the linked original fails",
         true,
         {0b1, false, -1},
         {{"f.txt", dos_text}},
         "Unable to replace %1; it is unchanged.\n"},
        {"renamed original is put back",
         true,
         {0b10, true, -1},
         {{"f.txt", dos_text}},
         "Unable to replace %1; it is unchanged.\n"},
        {"renamed original cannot be put back",
         true,
         {0b110, true, -1},
         {{"f.bak", dos_text}, {"A00000", unix_text}},
         "Unable to replace %1; original kept in %2, converted text in %3.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        kit_testing::scratch_dir here;
        // Every case starts from a fresh directory whose f.txt holds the DOS text.
        write_file(here / "f.txt", dos_text);
        expect_failed_conversion(here, c.backup, false, c.faults, c.message, c.files);
    }
}

}  // namespace
