// The DOS system services that the converter's DOS platform layer calls. On DOS these are
// thin wrappers over the system's own calls; here they are simulated (dos_services_sim.cpp)
// so that every DOS rule of the converter runs under test.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace dos {

struct version_number {
    int major;
    int minor;
};

enum attribute : unsigned {
    read_only = 0x01,
    hidden = 0x02,
    system_file = 0x04,
    volume_label = 0x08,
    directory = 0x10,
    archive = 0x20,
};

enum class result { ok, file_not_found, path_not_found, access_denied, file_exists, failed };

struct directory_entry {
    std::string name;  // without drive and directory
    unsigned attributes;
};

version_number get_version();

// Every entry that matches pattern (which may hold '*' and '?'), whatever its attributes,
// in the order the directory search returns them.
std::vector<directory_entry> find_entries(const char *pattern);

result get_attributes(const char *path, unsigned &attributes);
result set_attributes(const char *path, unsigned attributes);
result get_file_time(const char *path, std::time_t &modified);
result set_file_time(const char *path, std::time_t modified);

result delete_file(const char *path);
// Fails with file_exists when to names an existing file: DOS renames never replace.
result rename_file(const char *from, const char *to);
// Creates a new file for writing; fails when the name exists. Returns a handle, or -1.
int create_new_file(const char *path);

// The handle refers to a character device rather than a file.
bool is_character_device(int handle);
// No translation of CR LF and no Ctrl-Z end-of-file mark on the handle.
void set_binary_mode(int handle);

}  // namespace dos
