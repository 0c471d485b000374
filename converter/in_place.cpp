#include "in_place.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver.h"
#include "settings.h"
#include "temp_name.h"

namespace {

struct path_parts {
    std::string head;  // drive and directory, up to and including the last separator
    std::string stem;  // the file name up to its last '.'
};

path_parts split_path(const char *path) {
    std::size_t drive = platform::drive_length(path);
    std::string_view rest(path + drive);
    std::size_t name_start = rest.find_last_of("\\/");
    name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
    std::string_view name = rest.substr(name_start);
    return {std::string(path, drive + name_start), std::string(name.substr(0, name.rfind('.')))};
}

// The names that live for one call; released on every path.
struct owned_names {
    char *temp = nullptr;
    char *backup = nullptr;
    ~owned_names() {
        if (temp_path == temp)
            temp_path = nullptr;
        std::free(temp);
        std::free(backup);
    }
};

// Gives the converted text in temp the file's name, keeping the original under backup when
// one is named. Both texts always survive somewhere: on failure the original is back under
// its name and the caller discards temp, unless keep_temp is set because temp is the only
// copy of the converted text.
int replace_file(const char *path, const char *temp, const char *backup,
                 const platform::file_status &status, bool &keep_temp) {
    if (backup != nullptr) {
        if (platform::probe(backup) != platform::probe_result::missing &&
            platform::remove_file(backup) != 0) {
            std::fprintf(stderr, "%s: Unable to remove old backup file %s.\n", program_name,
                         backup);
            return -1;
        }
        bool linked = platform::rename_replaces() && platform::link_file(path, backup) == 0;
        if (!linked && platform::rename_file(path, backup) != 0) {
            std::fprintf(stderr, "%s: Unable to make backup file %s.\n", program_name, backup);
            return -1;
        }
        if (platform::rename_file(temp, path) == 0)
            return 0;
        // A linked original is still under path; a renamed one must be brought back.
        if (linked)
            platform::remove_file(backup);
        else if (platform::rename_file(backup, path) != 0) {
            keep_temp = true;
            std::fprintf(stderr,
                         "%s: Unable to replace %s; original kept in %s, converted text in %s.\n",
                         program_name, path, backup, temp);
            return -1;
        }
        std::fprintf(stderr, "%s: Unable to replace %s; it is unchanged.\n", program_name, path);
        return -1;
    }

    if (platform::rename_replaces()) {
        if (platform::rename_file(temp, path) == 0)
            return 0;
        std::fprintf(stderr, "%s: Unable to replace %s; it is unchanged.\n", program_name, path);
        return -1;
    }
    // Where a rename cannot replace, the original must go first.
    platform::make_deletable(path);
    if (platform::remove_file(path) != 0) {
        platform::set_mode(path, status.mode);
        std::fprintf(stderr, "%s: Unable to replace %s; it is unchanged.\n", program_name, path);
        return -1;
    }
    if (platform::rename_file(temp, path) == 0)
        return 0;
    keep_temp = true;
    std::fprintf(stderr, "%s: Unable to replace %s; converted text kept in %s.\n", program_name,
                 path, temp);
    return -1;
}

}  // namespace

int check_access(const char *path, platform::file_status *status) {
    if (platform::query_status(path, status) != 0) {
        std::printf("%s: Unable to access file %s.\n", program_name, path);
        return -1;
    }
    if (!platform::owner_may_read(*status)) {
        std::printf("%s: No read permission for %s.\n", program_name, path);
        return -1;
    }
    if (force || platform::owner_may_write(*status))
        return 0;
    std::printf("%s: No write permission for %s.\n", program_name, path);
    return -1;
}

int convert_file(const char *path) {
    platform::file_status status;
    if (check_access(path, &status) != 0)
        return -1;

    path_parts parts = split_path(path);
    owned_names names;
    names.temp = dup_or_die((parts.head + "XXXXXX").c_str());
    if (!overwrite) {
        names.backup = dup_or_die((parts.head + parts.stem + ".bak").c_str());
        if (platform::same_name(names.backup, path)) {
            std::fprintf(stderr, "%s: File cannot have a .bak extension when used with -b flag.\n",
                         path);
            return -1;
        }
    }
    if (make_temp_name(names.temp) == nullptr) {
        std::fprintf(stderr, "%s: Unable to create temporary filename.\n", program_name);
        return -1;
    }

    std::FILE *input = std::fopen(path, "rb");
    if (input == nullptr) {
        std::fprintf(stderr, "%s: Unable to open file %s.\n", program_name, path);
        return -1;
    }
    current_name = path;
    std::FILE *output = platform::create_exclusive(names.temp);
    if (output == nullptr) {
        std::fprintf(stderr, "%s: Unable to open file %s.\n", program_name, names.temp);
        std::fclose(input);
        return -1;
    }
    open_output = output;
    temp_path = names.temp;

    if (run_filter(input, output) != 0) {
        platform::remove_file(names.temp);
        temp_path = nullptr;
        return -1;
    }

    // An interrupt that came during the conversion still discards it; from here on an
    // interrupt leaves the temporary file, which may be the only converted copy.
    poll_interrupt();
    temp_path = nullptr;
    bool keep_temp = false;
    if (replace_file(path, names.temp, names.backup, status, keep_temp) != 0) {
        if (!keep_temp)
            platform::remove_file(names.temp);
        return -1;
    }
    // Restoring owner, times and mode is best effort: the text is in place either way. The
    // times go first, while the file is still writable; the owner before the mode, because a
    // change of owner clears the set-id bits.
    if (preserve) {
        platform::set_times(path, status);
        platform::set_owner(path, status);
    }
    platform::set_mode(path, status.mode);
    poll_interrupt();
    return 0;
}
