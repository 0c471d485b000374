// Owning handle for a C stream: closes it on every path that does not close it explicitly.
#pragma once

#include <cstdio>
#include <memory>

namespace imgseal {

struct stdio_closer {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using stdio_file = std::unique_ptr<std::FILE, stdio_closer>;

inline stdio_file open_file(const char *path, const char *mode) {
    return stdio_file(std::fopen(path, mode));
}

// Closes the stream now and tells whether everything written to it reached the file.
inline bool close_file(stdio_file &file) {
    return std::fclose(file.release()) == 0;
}

}  // namespace imgseal
