// Simulated DOS services over the host's file system: files are real, attributes live in a
// table, and the DOS rules the converter depends on (renames never replace, read-only files
// cannot be deleted, names compare without case) are enforced here.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>

#include "dos_services_sim.h"

namespace dos_sim {

// Returned as-is by dos::get_version; tests may lower it to reach the platform's version check,
// and reset puts 6.22 back.
dos::version_number version{6, 22};
// Only handle 0 consults this: is_character_device is true for handle 0 while this is set, and
// false for every other handle.
bool stdin_is_device = false;
// set_binary_mode appends each handle it gets, duplicates included; only reset empties it.
std::vector<int> binary_handles;
// Keys are paths exactly as callers spell them, equal only up to letter case, so "A.TXT" and
// "a.txt" share an entry but "./a.txt" is another; the directory bit is never stored here.
std::map<std::string, unsigned, name_less> attributes;
std::set<std::string, name_less> undeletable;

// Compares byte by byte after tolower: "abc" < "ABD" since 'c' < 'd', while "abc" and "ABC" are
// each not less than the other, so the containers treat them as one key.
bool name_less::operator()(const std::string &a, const std::string &b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Files on the host disk are left untouched; only the simulated state returns to its start.
void reset() {
    version = {6, 22};
    stdin_is_device = false;
    binary_handles.clear();
    attributes.clear();
    undeletable.clear();
}

}  // namespace dos_sim

namespace dos {
namespace {

// A path never given attributes reads as 0, no bits set.
unsigned table_attributes(const char *path) {
    auto found = dos_sim::attributes.find(path);
    return found == dos_sim::attributes.end() ? 0 : found->second;
}

// A missing name gives file_not_found and a path through a plain file (ENOTDIR) gives
// path_not_found; any other stat failure is failed.
result status_of(const char *path, struct stat &st) {
    if (stat(path, &st) == 0)
        return result::ok;
    return errno == ENOENT    ? result::file_not_found
           : errno == ENOTDIR ? result::path_not_found
                              : result::failed;
}

}  // namespace

version_number get_version() {
    return dos_sim::version;
}

std::vector<directory_entry> find_entries(const char *pattern) {
    std::string_view text(pattern);
    std::size_t slash = text.find_last_of("\\/");
    std::string directory = slash == text.npos ? "." : std::string(text.substr(0, slash + 1));
    std::string name_pattern(slash == text.npos ? text : text.substr(slash + 1));

    std::vector<std::string> names;
    // A directory that cannot be opened yields an empty list.
    if (DIR *dir = opendir(directory.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (fnmatch(name_pattern.c_str(), entry->d_name, FNM_CASEFOLD) == 0)
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    // Sorting makes the order independent of readdir.
    std::sort(names.begin(), names.end());

    std::vector<directory_entry> entries;
    // Without a directory part the bare name is looked up, matching table keys set through bare
    // names.
    std::string prefix = slash == text.npos ? "" : directory;
    for (const auto &name : names) {
        unsigned attributes = 0;
        // The result is ignored: an entry removed meanwhile keeps attributes 0.
        get_attributes((prefix + name).c_str(), attributes);
        entries.push_back({name, attributes});
    }
    return entries;
}

result get_attributes(const char *path, unsigned &attributes) {
    struct stat st;
    result found = status_of(path, st);
    if (found != result::ok)
        return found;
    // The directory bit comes from stat, every other bit from the table.
    attributes = table_attributes(path) | (S_ISDIR(st.st_mode) ? unsigned{directory} : 0u);
    return result::ok;
}

result set_attributes(const char *path, unsigned attributes) {
    struct stat st;
    result found = status_of(path, st);
    if (found != result::ok)
        return found;
    // Setting 0x11 on a directory stores 0x01; get_attributes adds 0x10 back from stat.
    dos_sim::attributes[path] = attributes & ~unsigned{directory};
    return result::ok;
}

result get_file_time(const char *path, std::time_t &modified) {
    struct stat st;
    result found = status_of(path, st);
    if (found == result::ok)
        modified = st.st_mtime;
    return found;
}

// Access and modification times both become modified; every failure, a missing file included, maps
// to failed.
result set_file_time(const char *path, std::time_t modified) {
    const utimbuf times{modified, modified};
    return utime(path, &times) == 0 ? result::ok : result::failed;
}

result delete_file(const char *path) {
    struct stat st;
    result found = status_of(path, st);
    if (found != result::ok)
        return found;
    // Read-only or listed undeletable paths are refused before unlink, as DOS refuses them.
    if ((table_attributes(path) & read_only) != 0 || dos_sim::undeletable.count(path) != 0)
        return result::access_denied;
    if (unlink(path) != 0)
        return result::access_denied;
    // A later file with this name starts without attributes.
    dos_sim::attributes.erase(path);
    return result::ok;
}

result rename_file(const char *from, const char *to) {
    struct stat st;
    result found = status_of(from, st);
    if (found != result::ok)
        return found;
    // Any existing target refuses the rename, so nothing is ever replaced.
    if (stat(to, &st) == 0)
        return result::file_exists;
    if (rename(from, to) != 0)
        return result::access_denied;
    // The attribute entry moves to the new name with its value unchanged.
    auto moved = dos_sim::attributes.extract(from);
    if (!moved.empty()) {
        moved.key() = to;
        dos_sim::attributes.insert(std::move(moved));
    }
    return result::ok;
}

// O_EXCL makes this return -1 when the name exists.
int create_new_file(const char *path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

bool is_character_device(int handle) {
    return handle == 0 && dos_sim::stdin_is_device;
}

void set_binary_mode(int handle) {
    dos_sim::binary_handles.push_back(handle);
}

}  // namespace dos
