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

// Opens a stream that buffers in the given storage instead of a heap block of the library's
// choosing. The storage must outlive the stream.
template <std::size_t size>
stdio_file open_file(const char *path, const char *mode, char (&stream_buffer)[size]) {
    stdio_file file(std::fopen(path, mode));
    if (file)
        std::setvbuf(file.get(), stream_buffer, _IOFBF, size);
    return file;
}

// Closes the stream now and tells whether everything written to it reached the file.
inline bool close_file(stdio_file &file) {
    return std::fclose(file.release()) == 0;
}

}  // namespace imgseal
