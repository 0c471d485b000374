// Program-wide settings, written by the driver before the first conversion and only read
// afterwards, and the run state shared with the filter, the in-place conversion and the
// interrupt handling.
#pragma once

#include <cstdio>

enum class conversion_direction { dos_to_unix, unix_to_dos };

extern conversion_direction direction;
extern bool always_convert;
extern bool overwrite;  // off: keep the original as a ".bak" backup
extern bool abort_on_error;
extern bool force;
extern bool preserve;
extern bool verbose;

extern const char *program_name;  // put in front of every message
extern const char *current_name;  // named in the read/write error message
extern bool banner_shown;
extern FILE *open_output;  // the temporary output while it is open
extern char *temp_path;    // the temporary file while deleting it cannot lose text
