// The converter's platform layer for POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform.h"

namespace platform {

// Fault plan read by rename_file, link_file and write_bytes; tests fill it to make those calls
// fail.
fault_plan faults;

namespace {

// Each rename takes the next number in order whether or not it fails, so bit 1 of the mask fails
// the second rename of the run. A planned failure sets errno to EIO.
bool planned_rename_failure() {
    unsigned number = faults.renames_seen++;
    if (number < 32 && (faults.failing_renames >> number & 1u) != 0) {
        errno = EIO;
        return true;
    }
    return false;
}

}  // namespace

bool version_supported() {
    return true;
}

std::vector<std::string> expand_arguments(int argc, char *argv[]) {
    return std::vector<std::string>(argv, argv + argc);
}

bool stdin_is_interactive() {
    return isatty(STDIN_FILENO) != 0;
}

void set_binary_mode(std::FILE *) {}

int query_status(const char *path, file_status *status) {
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    // Keeps the permission, set-id and sticky bits and drops the file-type bits, so the mode can
    // be passed back to chmod.
    status->mode = st.st_mode & 07777;
    status->access_time = st.st_atim.tv_sec;
    status->access_nanoseconds = st.st_atim.tv_nsec;
    status->modify_time = st.st_mtim.tv_sec;
    status->modify_nanoseconds = st.st_mtim.tv_nsec;
    status->owner = static_cast<long>(st.st_uid);
    status->group = static_cast<long>(st.st_gid);
    return 0;
}

bool owner_may_read(const file_status &status) {
    return (status.mode & S_IRUSR) != 0;
}
bool owner_may_write(const file_status &status) {
    return (status.mode & S_IWUSR) != 0;
}

probe_result probe(const char *path) {
    struct stat st;
    // lstat is used, so a dangling symbolic link counts as present and its name is not taken.
    if (lstat(path, &st) == 0)
        return probe_result::present;
    return errno == ENOENT ? probe_result::missing : probe_result::unknown;
}

std::FILE *create_exclusive(const char *path) {
    // O_EXCL makes creation fail when the name already exists, a symbolic link included. The mode
    // gives the owner read and write only.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return nullptr;
    std::FILE *stream = fdopen(fd, "wb");
    if (stream == nullptr)
        close(fd);
    return stream;
}

long write_bytes(std::FILE *stream, const void *bytes, std::size_t count) {
    // This simulates a full disk. With 10 bytes left and a 16-byte request, 10 are written and the
    // budget drops to 0. The next call then fails with ENOSPC before writing anything.
    if (faults.fail_write_after >= 0) {
        if (faults.fail_write_after == 0) {
            errno = ENOSPC;
            return -1;
        }
        if (count > static_cast<std::size_t>(faults.fail_write_after))
            count = static_cast<std::size_t>(faults.fail_write_after);
    }
    // write on the descriptor skips the stream's buffer, and a partial count is returned as it is.
    ssize_t written = write(fileno(stream), bytes, count);
    if (written > 0 && faults.fail_write_after >= 0)
        faults.fail_write_after -= written;
    return written;
}

int remove_file(const char *path) {
    return unlink(path) == 0 ? 0 : -1;
}

int rename_file(const char *from, const char *to) {
    if (planned_rename_failure())
        return -1;
    return rename(from, to) == 0 ? 0 : -1;
}

int link_file(const char *from, const char *to) {
    if (faults.fail_links) {
        errno = EIO;
        return -1;
    }
    return link(from, to) == 0 ? 0 : -1;
}

bool rename_replaces() {
    return true;
}

int make_deletable(const char *path) {
    return chmod(path, S_IRUSR | S_IWUSR) == 0 ? 0 : -1;
}

int set_mode(const char *path, unsigned mode) {
    return chmod(path, mode) == 0 ? 0 : -1;
}

int set_times(const char *path, const file_status &status) {
    // Nanoseconds are restored with the seconds, so both times come back exactly as query_status
    // read them.
    const timespec times[2] = {{status.access_time, status.access_nanoseconds},
                               {status.modify_time, status.modify_nanoseconds}};
    return utimensat(AT_FDCWD, path, times, 0) == 0 ? 0 : -1;
}

int set_owner(const char *path, const file_status &status) {
    // An owner of -1, the file_status default, means there is no owner to restore, so chown is not
    // tried.
    if (status.owner < 0)
        return 0;
    return chown(path, static_cast<uid_t>(status.owner), static_cast<gid_t>(status.group)) == 0
               ? 0
               : -1;
}

bool same_name(const char *a, const char *b) {
    // Names compare byte for byte, case included.
    return std::string_view(a) == b;
}

std::size_t drive_length(const char *) {
    return 0;
}

}  // namespace platform
