/*
 * Runs programs under test as child processes. run_program feeds a child its input, collects its
 * standard output and error through pipes, and then waits for it. start_program starts a child in
 * the background with its streams tied to given descriptors, files or /dev/null, and the caller
 * must reap it with wait_program. Both build the words with command_line and finish in exec_child,
 * which resets signals, applies limits and runs the program directly or through the KIT_EMULATOR
 * command.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace kit_testing {
namespace {

std::vector<std::string> command_line(const std::string &path, const std::vector<std::string> &args,
                                      const program_options &options) {
    std::vector<std::string> words;
    const char *emulator = std::getenv("KIT_EMULATOR");
    std::string argv0 = options.argv0.empty() ? path : options.argv0;
    // With KIT_EMULATOR set to, say, "emu -x", the words become emu, -x, -0, argv0, the path and
    // then the arguments. Without it, argv0 leads the list and the path goes only to execv.
    if (emulator != nullptr && *emulator != '\0') {
        std::istringstream split(emulator);
        for (std::string word; split >> word;)
            words.push_back(word);
        words.push_back("-0");
        words.push_back(argv0);
        words.push_back(path);
    } else {
        words.push_back(argv0);
    }
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

[[noreturn]] void exec_child(const std::string &path, const std::vector<std::string> &words,
                             const program_options &options) {
    // The child exits with 126 here and with 127 after a failed exec. It uses _exit so that the
    // parent's stdio buffers and exit handlers are not run again in the child.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
        _exit(126);
    std::vector<char *> argv;
    for (const auto &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    // Signals start at their defaults whatever the test runner did with them.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    if (options.file_size_limit >= 0) {
        // Writes past the limit then fail with EFBIG instead of ending the program.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                     static_cast<rlim_t>(options.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // These are applied after the defaults above, so a listed SIGPIPE or SIGINT stays ignored.
    for (int ignored : options.ignored_signals)
        signal(ignored, SIG_IGN);
    const char *emulator = std::getenv("KIT_EMULATOR");
    if (emulator != nullptr && *emulator != '\0')
        execvp(argv[0], argv.data());
    else
        execv(path.c_str(), argv.data());
    _exit(127);
}

void check(bool ok, const char *what) {
    if (!ok)
        throw std::runtime_error(std::string(what) + " failed");
}

int decode_status(int raw) {
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

program_result run_program(const std::string &path, const std::vector<std::string> &args,
                           const program_options &options) {
    auto words = command_line(path, args, options);
    int in_pipe[2], out_pipe[2], err_pipe[2];
    check(pipe(out_pipe) == 0 && pipe(err_pipe) == 0, "pipe");
    int terminal = -1, terminal_peer = -1;
    // Terminal input gives the child the pty's peer end and leaves in_pipe[1] at -1, so
    // options.input is never written in this mode. The master is kept only to be closed at the
    // end.
    if (options.input_kind == stdin_kind::terminal) {
        check(openpty(&terminal, &terminal_peer, nullptr, nullptr, nullptr) == 0, "openpty");
        in_pipe[0] = terminal_peer;
        in_pipe[1] = -1;
    } else if (options.input_kind == stdin_kind::closed) {
        in_pipe[0] = open("/dev/null", O_RDONLY);
        in_pipe[1] = -1;
    } else {
        check(pipe(in_pipe) == 0, "pipe");
    }

    pid_t pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        // The file takes the pipe's write-end number, so the dup2 onto 1 below sends standard
        // output to the file. The pipe then has no writer left, and result.out stays empty.
        if (!options.output_path.empty()) {
            int fd = open(options.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                _exit(126);
            dup2(fd, out_pipe[1]);
            close(fd);
        }
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // Closing the child's copy of in_pipe[1] matters most: while it stayed open, the child's
        // standard input could never reach end of file.
        for (int fd :
             {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], terminal})
            if (fd > 2)
                close(fd);
        exec_child(path, words, options);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    program_result result;
    size_t fed = 0;
    int to_child = in_pipe[1];
    // Non-blocking writes return EAGAIN on a full pipe instead of stalling while the child waits
    // for its output to be drained.
    if (to_child >= 0)
        fcntl(to_child, F_SETFL, O_NONBLOCK);
    if (to_child >= 0 && options.input.empty()) {
        close(to_child);
        to_child = -1;
    }
    int from_out = out_pipe[0], from_err = err_pipe[0];
    while (from_out >= 0 || from_err >= 0) {
        // poll ignores negative descriptors, so finished streams drop out of the set without it
        // being rebuilt.
        pollfd fds[3] = {{from_out, POLLIN, 0}, {from_err, POLLIN, 0}, {to_child, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char chunk[65536];
        for (int i = 0; i < 2; ++i) {
            int &fd = i == 0 ? from_out : from_err;
            std::string &sink = i == 0 ? result.out : result.err;
            if (fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t n = read(fd, chunk, sizeof chunk);
                if (n > 0) {
                    sink.append(chunk, static_cast<size_t>(n));
                } else {
                    close(fd);
                    fd = -1;
                }
            }
        }
        if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(to_child, options.input.data() + fed, options.input.size() - fed);
            if (n > 0)
                fed += static_cast<size_t>(n);
            // Any write error other than EAGAIN abandons the rest of the input, so the loop can
            // still finish on the child's output.
            if (n < 0 && errno != EAGAIN)
                fed = options.input.size();
            if (fed == options.input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
    }
    if (to_child >= 0)
        close(to_child);
    if (terminal >= 0)
        close(terminal);
    result.status = wait_program(pid);
    return result;
}

pid_t start_program(const std::string &path, const std::vector<std::string> &args,
                    const program_options &options) {
    auto words = command_line(path, args, options);
    pid_t pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        // Each stream uses the caller's descriptor if given, otherwise the named file opened with
        // truncation, otherwise /dev/null.
        dup2(options.stdin_fd >= 0 ? options.stdin_fd : null_fd, 0);
        int out_fd = options.stdout_fd >= 0 ? options.stdout_fd
                     : options.output_path.empty()
                         ? null_fd
                         : open(options.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = options.error_path.empty()
                         ? null_fd
                         : open(options.error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        for (int fd : {null_fd, out_fd, err_fd})
            if (fd > 2)
                close(fd);
        if (options.stdin_fd > 2)
            close(options.stdin_fd);
        exec_child(path, words, options);
    }
    // The child is not waited for; the caller must reap it with wait_program.
    return pid;
}

int wait_program(pid_t pid) {
    int raw = 0;
    // waitpid is retried when a signal interrupts it; any other failure gives -1.
    while (waitpid(pid, &raw, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return decode_status(raw);
}

std::string required_env(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        std::fprintf(stderr, "the build must set %s for this test\n", name);
        std::exit(2);
    }
    return value;
}

}  // namespace kit_testing
