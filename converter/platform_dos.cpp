// The converter's platform layer for DOS 3.1 and later, over the services of dos_services.h.
#include <unistd.h>

#include <cstring>

#include "dos_services.h"
#include "platform.h"

namespace platform {

// Only rename_file below consults this plan, so planned link and write faults change nothing on
// this platform.
fault_plan faults;

namespace {

// POSIX-style owner bits, used to build mode values from the read-only attribute so the shared
// permission checks apply unchanged.
constexpr unsigned owner_read = 0400;
constexpr unsigned owner_write = 0200;

bool has_wildcard(std::string_view text) {
    return text.find_first_of("*?") != text.npos;
}

// A wildcard outside double quotes makes an argument a pattern.
bool is_pattern(const char *argument) {
    // Each double quote toggles quoting, so a wildcard between a pair is ignored; an unclosed
    // quote hides every later wildcard.
    bool quoted = false;
    for (const char *c = argument; *c != '\0'; ++c) {
        if (*c == '"')
            quoted = !quoted;
        if (!quoted && (*c == '*' || *c == '?'))
            return true;
    }
    return false;
}

// Drive and directory of a path: everything up to its last separator or drive colon.
std::string directory_part(const char *path) {
    std::string_view text(path);
    std::size_t end = text.find_last_of("\\/");
    // With no separator, the prefix is just the drive: "C:*.TXT" yields "C:" and "*.TXT" the empty
    // string. Found names are then joined to the place the pattern named.
    std::size_t start = end == text.npos ? drive_length(path) : end + 1;
    return std::string(text.substr(0, start));
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool version_supported() {
    dos::version_number version = dos::get_version();
    // The minor number is compared as a number, so 3.9 is refused and 3.10 accepted.
    return version.major > 3 || (version.major == 3 && version.minor >= 10);
}

std::vector<std::string> expand_arguments(int argc, char *argv[]) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        // The program name in argv[0] is passed on as typed even when it holds a wildcard.
        if (i == 0 || !is_pattern(argv[i])) {
            arguments.emplace_back(argv[i]);
            continue;
        }
        std::vector<dos::directory_entry> entries = dos::find_entries(argv[i]);
        // A pattern that matches nothing is passed on as typed.
        if (entries.empty()) {
            arguments.emplace_back(argv[i]);
            continue;
        }
        constexpr unsigned not_plain =
            dos::directory | dos::volume_label | dos::hidden | dos::system_file;
        std::string prefix = directory_part(argv[i]);
        // Directories, volume labels, hidden and system entries are dropped, so a pattern that
        // matches only those adds no argument at all.
        for (const auto &entry : entries)
            if ((entry.attributes & not_plain) == 0)
                arguments.push_back(prefix + entry.name);
    }
    return arguments;
}

bool stdin_is_interactive() {
    return dos::is_character_device(0);
}

void set_binary_mode(std::FILE *stream) {
    dos::set_binary_mode(fileno(stream));
}

int query_status(const char *path, file_status *status) {
    unsigned attributes = 0;
    std::time_t modified = 0;
    // A path with a wildcard is reported as inaccessible, even when files match it.
    if (has_wildcard(path) || dos::get_attributes(path, attributes) != dos::result::ok ||
        dos::get_file_time(path, modified) != dos::result::ok)
        return -1;
    // Every file counts as owner-readable, and only the read-only attribute clears the write bit.
    // DOS keeps one time, which fills both the access and the modification fields.
    status->mode = owner_read | ((attributes & dos::read_only) != 0 ? 0 : owner_write);
    status->access_time = modified;
    status->modify_time = modified;
    return 0;
}

bool owner_may_read(const file_status &status) {
    return (status.mode & owner_read) != 0;
}
bool owner_may_write(const file_status &status) {
    return (status.mode & owner_write) != 0;
}

probe_result probe(const char *path) {
    unsigned attributes = 0;
    switch (dos::get_attributes(path, attributes)) {
        case dos::result::ok:
            return probe_result::present;
        case dos::result::file_not_found:
        case dos::result::path_not_found:
            return probe_result::missing;
        default:
            return probe_result::unknown;
    }
}

std::FILE *create_exclusive(const char *path) {
    int handle = dos::create_new_file(path);
    if (handle < 0)
        return nullptr;
    std::FILE *stream = fdopen(handle, "wb");
    if (stream == nullptr)
        close(handle);
    return stream;
}

long write_bytes(std::FILE *stream, const void *bytes, std::size_t count) {
    std::size_t written = std::fwrite(bytes, 1, count, stream);
    // This goes through the stream's buffer. A count that wrote anything is returned as it is, and
    // only a write of nothing for a nonzero request becomes -1.
    return written > 0 || count == 0 ? static_cast<long>(written) : -1;
}

int remove_file(const char *path) {
    return dos::delete_file(path) == dos::result::ok ? 0 : -1;
}

int rename_file(const char *from, const char *to) {
    // Every rename takes the next number, even one that fails. Renames numbered 32 or more are
    // never failed by the plan.
    unsigned number = faults.renames_seen++;
    if (number < 32 && (faults.failing_renames >> number & 1u) != 0)
        return -1;
    return dos::rename_file(from, to) == dos::result::ok ? 0 : -1;
}

// Files cannot get a second name here, so this call always fails.
int link_file(const char *, const char *) {
    return -1;
}

// A rename onto an existing name fails here, so a replacement has to delete the target first.
bool rename_replaces() {
    return false;
}

int make_deletable(const char *path) {
    return set_mode(path, owner_read | owner_write);
}

int set_mode(const char *path, unsigned mode) {
    unsigned attributes = 0;
    if (dos::get_attributes(path, attributes) != dos::result::ok)
        return -1;
    // Only the owner-write bit counts: when it is set, read-only is cleared, and otherwise it is
    // set. Other attributes, such as archive, are kept.
    attributes = (mode & owner_write) != 0 ? attributes & ~unsigned{dos::read_only}
                                           : attributes | dos::read_only;
    return dos::set_attributes(path, attributes) == dos::result::ok ? 0 : -1;
}

int set_times(const char *path, const file_status &status) {
    // Only the modification time is restored, since DOS stores one time per file.
    return dos::set_file_time(path, status.modify_time) == dos::result::ok ? 0 : -1;
}

// Files have no owner here, so there is nothing to restore and success is reported.
int set_owner(const char *, const file_status &) {
    return 0;
}

bool same_name(const char *a, const char *b) {
    // ASCII letters compare without case, as DOS names do, so "NOTES.BAK" matches "notes.bak". The
    // final test makes a name differ from any longer name it begins.
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

std::size_t drive_length(const char *path) {
    char letter = lower(path[0]);
    // "a:crstrip.exe" gives 2; a path that does not begin with a letter and a colon gives 0.
    return letter >= 'a' && letter <= 'z' && path[1] == ':' ? 2 : 0;
}

}  // namespace platform
