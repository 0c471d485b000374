// Catches what a stream writes while an object of this class lives, so that a fuzz target can
// check the messages instead of flooding the terminal. The descriptor goes back to where it
// was before the check runs, so a failure report reaches the real output.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class fd_capture {
  public:
    fd_capture(std::FILE *stream) : stream_(stream), fd_(fileno(stream)) {
        std::fflush(stream_);
        file_ = std::tmpfile();
        saved_ = dup(fd_);
        if (file_ == nullptr || saved_ < 0 || dup2(fileno(file_), fd_) < 0)
            std::abort();
    }
    fd_capture(const fd_capture &) = delete;
    fd_capture &operator=(const fd_capture &) = delete;

    // Puts the descriptor back and returns everything written to it meanwhile.
    std::string finish() {
        std::string text;
        if (file_ == nullptr)
            return text;
        std::fflush(stream_);
        dup2(saved_, fd_);
        close(saved_);
        std::rewind(file_);
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0)
            text.append(chunk, n);
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }
    ~fd_capture() { finish(); }

  private:
    std::FILE *stream_;
    int fd_;
    int saved_ = -1;
    std::FILE *file_ = nullptr;
};

// Reports a mismatch with the input's own words and stops the run, so that libFuzzer keeps
// the input as a crash artifact.
[[noreturn]] inline void fuzz_fail(const char *what) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
}

#define FUZZ_CHECK(condition)      \
    do {                           \
        if (!(condition))          \
            fuzz_fail(#condition); \
    } while (0)
