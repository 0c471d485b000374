// What the converter needs of the system it runs on. Two implementations: the POSIX one
// (platform_posix.cpp) and the DOS one (platform_dos.cpp, over the DOS services of
// dos_services.h). Nothing else in the converter knows which platform it runs on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

struct file_status {
    unsigned mode = 0;  // permission bits
    std::time_t access_time = 0;
    long access_nanoseconds = 0;
    std::time_t modify_time = 0;
    long modify_nanoseconds = 0;
    long owner = -1;  // -1 where files have no owner
    long group = -1;
};

enum class probe_result { missing, present, unknown };

// False when the system is too old to run the program.
bool version_supported();

// The argument vector as the program's entry sees it (wildcards expanded where the command
// interpreter leaves that to the program).
std::vector<std::string> expand_arguments(int argc, char *argv[]);

// Standard input is a terminal (on DOS: any character device).
bool stdin_is_interactive();

// No byte of the stream is translated or taken as an end-of-file mark.
void set_binary_mode(std::FILE *stream);

int query_status(const char *path, file_status *status);
bool owner_may_read(const file_status &status);
bool owner_may_write(const file_status &status);

// Exists, does not exist, or cannot tell (any other failure).
probe_result probe(const char *path);

// Creates path for binary writing, owner-only; fails rather than replace an existing file.
std::FILE *create_exclusive(const char *path);

// Writes up to count bytes of converted text to the stream's file, straight past the
// stream's buffer, so that no byte is held where a failed write could drop it. Returns the
// number written, or -1 with errno set (EINTR: a signal came before anything was written).
long write_bytes(std::FILE *stream, const void *bytes, std::size_t count);

int remove_file(const char *path);
int rename_file(const char *from, const char *to);
// Gives to a second name to the file at from, keeping from (POSIX: a hard link).
int link_file(const char *from, const char *to);
// True when rename_file replaces an existing target atomically.
bool rename_replaces();
// Prepares a file for deletion: owner read and write only (DOS: read-only attribute off).
int make_deletable(const char *path);

int set_mode(const char *path, unsigned mode);
int set_times(const char *path, const file_status &status);
int set_owner(const char *path, const file_status &status);

// The two names denote the same directory entry, compared as the file system compares names.
bool same_name(const char *a, const char *b);

// Length of the drive prefix of path ("C:" on DOS), 0 where there are no drives.
std::size_t drive_length(const char *path);

// Test seam: makes the next calls fail, to show that no text is lost when they do.
struct fault_plan {
    unsigned failing_renames = 0;  // bit n set: the rename numbered n (from 0) fails
    bool fail_links = false;
    long fail_write_after = -1;  // bytes written before every later write fails, as on a full disk
    unsigned renames_seen = 0;
};
extern fault_plan faults;

}  // namespace platform
