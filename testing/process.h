// Runs a program of this build as a child process and collects what it did.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kit_testing {

enum class stdin_kind { text, terminal, closed };

struct program_options {
    std::string argv0;  // invocation name; defaults to the path
    stdin_kind input_kind = stdin_kind::text;
    std::string input;                 // fed to standard input for stdin_kind::text
    std::string cwd;                   // working directory; empty keeps ours
    std::string output_path;           // standard output to this file instead
    int stdin_fd = -1;                 // start_program: standard input from this
    int stdout_fd = -1;                // start_program: standard output to this
    std::string error_path;            // start_program: standard error to this file
    long file_size_limit = -1;         // largest file the program may write, in bytes
    std::vector<int> ignored_signals;  // started with these ignored; others default
};

struct program_result {
    int status = -1;  // exit status, or 128 + signal number when killed
    std::string out;
    std::string err;
};

// Runs path with args, through the emulator named by $KIT_EMULATOR when the suite is
// cross-built, and waits for it.
program_result run_program(const std::string &path, const std::vector<std::string> &args,
                           const program_options &options = {});

// Starts path with args; standard input, output and error from and to /dev/null unless
// the options name others.
pid_t start_program(const std::string &path, const std::vector<std::string> &args,
                    const program_options &options = {});

// Waits for a started program; returns its status as run_program does.
int wait_program(pid_t pid);

// The value of an environment variable that the build sets for the test (a program's path,
// say); ends the test program with a message when it is missing.
std::string required_env(const char *name);

}  // namespace kit_testing
