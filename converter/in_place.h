// In-place conversion of one named file through a temporary file in its own directory,
// optionally keeping the original under a ".bak" name.
#pragma once

#include "platform.h"

// Checks that path exists, that its owner may read it and (unless force) write it; leaves
// its mode, times and owner in status. Prints its own messages. Returns 0 or -1.
int check_access(const char *path, platform::file_status *status);

// Converts path in place. Returns 0 once the converted text has taken the file's place,
// -1 otherwise, with the file as it was; prints its own messages.
int convert_file(const char *path);
