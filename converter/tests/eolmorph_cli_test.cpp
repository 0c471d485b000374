// The built program end to end: invocation names, options, messages and their streams, exit
// statuses, standard-input mode, and interrupts.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "scratch_dir.h"

namespace {

using kit_testing::program_options;
using kit_testing::read_file;
using kit_testing::run_program;
using kit_testing::stdin_kind;
using kit_testing::write_file;

// The version line the program prints on standard output for -v, -h and -V, ahead of anything else
// it writes there.
const std::string banner = "eolmorph Ver 1.4 Converts text files between DOS and Unix formats.\n";

// Expected help text after the banner for -h. name is the invocation name with directory and
// extension removed and its case kept, e.g. "CRSTRIP" from "bin/CRSTRIP.EXE".
std::string usage(const std::string &name) {
    return "Usage: " + name +
           " [options] [file...]\n"
           "-a\tAlways convert (DOS to Unix: kill all CRs;\n"
           "\tUnix to DOS: convert all LFs to CRLFs)\n"
           "-b\tMake backup of original file (.bak).\n"
           "-d\tConvert DOS to Unix.\n"
           "-e\tAbort processing files on error in any file.\n"
           "-f\tForce: convert even if file is not writeable.\n"
           "-h\tDisplay help on usage and quit.\n"
           "-o\tOverwrite original file (no backup).\n"
           "-p\tPreserve file owner and time.\n"
           "-u\tConvert Unix to DOS.\n"
           "-v\tVerbose.\n"
           "-V\tShow version and quit.\n";
}

// Runs the program named by the EOLMORPH environment variable in a child process, and gives each
// test its own scratch directory.
class eolmorph_cli : public testing::Test {
  protected:
    kit_testing::program_result run(const std::vector<std::string> &args,
                                    program_options options = {}) {
        return run_program(program, args, options);
    }

    // Standard-input mode: input goes to the program's standard input, and argv0 sets the name the
    // program sees for itself.
    kit_testing::program_result filter(const std::vector<std::string> &args,
                                       const std::string &input, const std::string &argv0 = "") {
        program_options options;
        options.argv0 = argv0;
        options.input = input;
        return run(args, options);
    }

    const std::string program = kit_testing::required_env("EOLMORPH");
    kit_testing::scratch_dir dir;
};

// The invocation name picks the default direction. It is matched on the base name without
// extension and regardless of case (LFONLY, lfonly.exe, CrStrip.EXE), so lfonly-old falls back to
// eolmorph's Unix-to-DOS default. Options override the name, the last of -d and -u wins, and '/'
// marks an option as '-' does.
TEST_F(eolmorph_cli, invocation_name_and_options_choose_the_direction) {
    const std::string mixed = "a\r\nb\nc\r\n";
    const std::string to_unix = "a\nb\nc\n";
    const std::string to_dos = "a\r\nb\r\nc\r\n";
    // expected refers to one of the three strings above, so the cases must not outlive them.
    const struct {
        const char *argv0;
        std::vector<std::string> args;
        const std::string &expected;
    } cases[] = {
        {"eolmorph", {}, to_dos},
        {"LFONLY", {}, to_unix},
        {"/usr/local/bin/lfonly.exe", {}, to_unix},
        {"C:\\TOOLS\\CrStrip.EXE", {}, to_unix},
        {"crstrip", {}, to_unix},
        {"crlfify", {}, to_dos},
        {"CRLFALL.COM", {}, to_dos},
        {"lfonly-old", {}, to_dos},
        {"lfonly", {"-u"}, to_dos},
        {"crlfify", {"-d"}, to_unix},
        {"eolmorph", {"-d", "-u"}, to_dos},
        {"eolmorph", {"-u", "/d"}, to_unix},
    };
    for (const auto &c : cases) {
        std::string label = c.argv0;
        for (const auto &arg : c.args)
            label += " " + arg;
        // The label names the invocation and its options, so a failing case shows which one it
        // was.
        SCOPED_TRACE(label);
        auto result = filter(c.args, mixed, c.argv0);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.expected);
        EXPECT_EQ(result.err, "");
    }
}

// -h and -V end the run with status 0 before later options or operands are looked at. An unknown
// -x and a missing file after -h produce nothing, -V placed before -h prints only the banner, and
// -v before -h prints the banner once.
TEST_F(eolmorph_cli, banner_usage_and_version) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-h"}, banner + usage("CRSTRIP")},
        {{"-v", "-h"}, banner + usage("CRSTRIP")},
        {{"-h", "-x", "missing.txt"}, banner + usage("CRSTRIP")},
        {{"-V"}, banner},
        {{"/V", "-h"}, banner},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        program_options options;
        options.argv0 = "bin/CRSTRIP.EXE";
        auto result = run(c.args, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

// Every option is parsed before any file is touched: -b comes first, yet f.txt keeps its content.
// The unknown option is reported on standard error in its '/' form, with status 1.
TEST_F(eolmorph_cli, unknown_option_fails_before_any_work) {
    write_file(dir / "f.txt", "a\n");
    auto result = run({"-b", "-q", "-", dir / "f.txt"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Unknown option: /q.\n");
    EXPECT_EQ(read_file(dir / "f.txt"), "a\n");
}

TEST_F(eolmorph_cli, standard_input_mode) {
    // With -v the banner comes before the converted text on standard output.
    auto verbose = filter({"-v", "-d"}, "x\r\n");
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.out, banner + "x\n");

    auto empty = filter({}, "");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "");

    // A lone "-" ends the options and leaves no operand.
    auto dash = filter({"-d", "-"}, "y\r\n");
    EXPECT_EQ(dash.status, 0);
    EXPECT_EQ(dash.out, "y\n");
}

// With a terminal on standard input and no file named, the run stops with status 1. The refusal
// goes to standard output (after the banner when -v is given) under the invocation name, not
// "eolmorph".
TEST_F(eolmorph_cli, terminal_on_standard_input_is_refused) {
    for (bool with_banner : {false, true}) {
        program_options options;
        options.input_kind = stdin_kind::terminal;
        options.argv0 = "lfonly";
        auto result =
            run(with_banner ? std::vector<std::string>{"-v"} : std::vector<std::string>{}, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, (with_banner ? banner : "") +
                                  "lfonly: Need to specify filename or redirect stdin.\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(eolmorph_cli, failed_standard_output_gives_255) {
    program_options options;
    options.input = "text\n";
    // /dev/full fails every write, so the output error ends the run with status 255 and is
    // reported on standard error under the name stdin.
    options.output_path = "/dev/full";
    auto result = run({}, options);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "eolmorph: File read/write error while converting stdin.\n");
}

// Without -e a missing file is reported on standard output and the loop goes on with status 0. -v
// prints each name before that file is processed, so the missing name comes ahead of its message.
// With -e the first failure ends the run with status 1 before a.txt is touched, leaving no backup
// or temporary file.
TEST_F(eolmorph_cli, file_loop_statuses_and_verbose_names) {
    const std::string missing = dir / "missing.txt";
    const std::string a = dir / "a.txt", b = dir / "b.txt";
    const std::string access_message = "eolmorph: Unable to access file " + missing + ".\n";

    write_file(a, "1\r\n");
    write_file(b, "2\r\n");
    // "-" ends the options so that the absolute paths, which begin with '/', are taken as
    // operands.
    auto going_on = run({"-d", "-v", "-", missing, a, b});
    EXPECT_EQ(going_on.status, 0);
    EXPECT_EQ(going_on.out, banner + missing + "\n" + access_message + a + "\n" + b + "\n");
    EXPECT_EQ(going_on.err, "");
    EXPECT_EQ(read_file(a), "1\n");
    EXPECT_EQ(read_file(b), "2\n");

    write_file(a, "1\r\n");
    auto stopping = run({"-d", "-e", "-", missing, a});
    EXPECT_EQ(stopping.status, 1);
    EXPECT_EQ(stopping.out, access_message);
    EXPECT_EQ(read_file(a), "1\r\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A relative operand resolves against the program's working directory. With -b the original goes
// to notes.bak, extension replaced, while notes.txt gets the default Unix-to-DOS conversion.
TEST_F(eolmorph_cli, file_in_the_current_directory_and_backup) {
    write_file(dir / "notes.txt", "n\n");
    program_options options;
    options.cwd = dir.path();
    auto result = run({"-b", "notes.txt"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(dir / "notes.txt"), "n\r\n");
    EXPECT_EQ(read_file(dir / "notes.bak"), "n\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"notes.bak", "notes.txt"}));
}

// Absolute paths begin with '/', an option mark: a lone "-" before them ends the options.

// A file large enough that the conversion is still running when the signal comes.
std::string large_dos_text() {
    std::string line = "a line of text that goes on for a while, then ends\r\n";
    std::string text;
    // Reserving the whole 64 MiB (64u << 20 = 67108864 bytes) up front spares repeated
    // reallocation; the text ends with the first whole line past that size.
    text.reserve(64u << 20);
    while (text.size() < (64u << 20))
        text += line;
    return text;
}

// Polls up to 20000 times with 1 ms sleeps, so it gives up and returns false after roughly 20
// seconds at the least.
bool wait_for(const std::function<bool()> &condition) {
    for (int i = 0; i < 20000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// For SIGINT and for SIGTERM the program must exit with status 1, remove its temporary A00000 and
// leave big.txt byte for byte as it was.
TEST_F(eolmorph_cli, interrupt_during_conversion_leaves_the_original_and_no_temporary_file) {
    const std::string original = large_dos_text();
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal_number));
        // A fresh directory each round, so nothing left by one signal can pass for the other's
        // result.
        kit_testing::scratch_dir here;
        write_file(here / "big.txt", original);
        pid_t pid = kit_testing::start_program(program, {"-d", "-v", "-", here / "big.txt"});
        // The temporary file exists only once the handlers are in place.
        ASSERT_TRUE(wait_for([&] { return kit_testing::file_exists(here / "A00000"); }));
        kill(pid, signal_number);
        EXPECT_EQ(kit_testing::wait_program(pid), 1);
        EXPECT_EQ(here.entries(), std::vector<std::string>{"big.txt"});
        // Comparing with == instead of EXPECT_EQ keeps a failure from printing two 64 MiB strings.
        EXPECT_TRUE(read_file(here / "big.txt") == original) << "original changed";
    }
}

// When SIGINT is handled, the converted text is written out, "Terminated by user." goes to
// standard error, and the status is 1. When SIGINT is ignored at start, it stays ignored, the
// input is converted to its end, and the status is 0.
TEST_F(eolmorph_cli, interrupt_in_standard_input_mode) {
    const struct {
        const char *label;
        bool ignored_at_start;
        int status;
    } cases[] = {
        {"handled: what was converted is written out, status 1", false, 1},
        {"ignored when started: stays ignored, the run goes on", true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        int feed[2];
        // O_CLOEXEC keeps stray copies of the pipe out of the started program. An inherited write
        // end would hold the pipe open after close(feed[1]), and the program would never see end
        // of input.
        ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
        program_options options;
        options.stdin_fd = feed[0];
        options.output_path = dir / "out";
        options.error_path = dir / "err";
        if (c.ignored_at_start)
            options.ignored_signals = {SIGINT};
        pid_t pid = kit_testing::start_program(program, {"-d", "-v"}, options);
        ASSERT_EQ(write(feed[1], "one\r\ntwo\r\n", 10), 10);
        // Once the program has taken the bytes it is past start-up and blocked reading more.
        ASSERT_TRUE(wait_for([&] {
            int waiting = -1;
            // FIONREAD gives the count of unread bytes in the pipe; zero means the program has
            // taken all ten.
            return ioctl(feed[0], FIONREAD, &waiting) == 0 && waiting == 0;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, SIGINT);
        // The pause lets the handled case act on the signal before end of input arrives; closing
        // the write end then lets the ignoring case finish normally.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        close(feed[1]);
        EXPECT_EQ(kit_testing::wait_program(pid), c.status);
        close(feed[0]);
        // In both cases the banner and both converted lines reach the output.
        EXPECT_EQ(read_file(dir / "out"), banner + "one\ntwo\n");
        EXPECT_EQ(read_file(dir / "err"),
                  c.ignored_at_start ? "" : "eolmorph: Terminated by user.\n");
    }
}

// A DOS text of about the given size, lines of varied length.
std::string dos_lines(std::size_t size) {
    std::string text;
    for (unsigned n = 0; text.size() < size; ++n)
        text += std::string(n * 7 % 90, 'x') + "\r\n";
    return text;
}

// The kernel's name of the place where a process waits tells that it is blocked writing a pipe.
bool blocked_writing_pipe(pid_t pid) {
    // Any failure to read /proc/PID/wchan counts as not blocked, so the caller's wait simply runs
    // out.
    std::string wchan;
    try {
        wchan = read_file("/proc/" + std::to_string(pid) + "/wchan");
    } catch (const std::exception &) {
        return false;
    }
    return wchan.find("pipe_write") != std::string::npos;
}

// The output pipe is already full, so the program blocks in its first write. SIGINT sent there
// must still let every block already read come out, with status 1 and nothing on standard error.
TEST_F(eolmorph_cli, interrupt_while_output_is_blocked_still_writes_out_converted_blocks) {
    const std::string input = dos_lines(1u << 20);
    write_file(dir / "in", input);
    int in_fd = open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
    int out[2];
    // Non-blocking while filling, so the filler loop stops at a full pipe instead of hanging.
    ASSERT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
    // A full pipe: the program's first write blocks before it has written anything.
    std::size_t filler = 0;
    // filler counts the test's own bytes, which sit ahead of the program's output and are removed
    // after reading.
    for (ssize_t n; (n = write(out[1], std::string(4096, 'f').data(), 4096)) > 0;)
        filler += n;
    // F_SETFL 0 makes both ends blocking again: the program's writes must wait for room, and the
    // reads below wait until end of file.
    fcntl(out[1], F_SETFL, 0);
    fcntl(out[0], F_SETFL, 0);
    program_options options;
    options.stdin_fd = in_fd;
    options.stdout_fd = out[1];
    options.error_path = dir / "err";
    pid_t pid = kit_testing::start_program(program, {"-d"}, options);
    // Closing the test's copies means read on out[0] sees end of file once the program has exited.
    close(in_fd);
    close(out[1]);
    // If wchan cannot be read or never shows pipe_write within wait_for's limit, the program is
    // killed and reaped, and the test is skipped.
    if (!wait_for([&] { return blocked_writing_pipe(pid); })) {
        kill(pid, SIGKILL);
        kit_testing::wait_program(pid);
        GTEST_SKIP() << "cannot see where the program waits (/proc/PID/wchan); not run";
    }
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string output;
    char chunk[65536];
    // Draining frees the program's pending write. The loop ends when the program exits and its
    // write end closes.
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        output.append(chunk, n);
    close(out[0]);
    EXPECT_EQ(kit_testing::wait_program(pid), 1);
    EXPECT_EQ(read_file(dir / "err"), "");
    ASSERT_GE(output.size(), filler);
    output.erase(0, filler);

    // What came out is the conversion of a whole number of 16 KiB input blocks: every block
    // read before the signal went out, the interrupted write included. (The text has CRs only
    // before LFs, so dropping them all converts any prefix, a CR held at its end included.)
    std::string expected;
    for (char c : input)
        if (c != '\r')
            expected += c;
    bool whole_blocks = false;
    // Tries each prefix of whole 16 KiB blocks: a prefix of 16384 bytes holding crs CRs converts
    // to 16384 - crs bytes, so an output of exactly that size is a whole number of blocks.
    for (std::size_t read = 16384; read <= input.size() && !whole_blocks; read += 16384) {
        std::size_t crs = 0;
        for (std::size_t k = 0; k < read; ++k)
            crs += input[k] == '\r';
        whole_blocks = output.size() == read - crs;
    }
    EXPECT_TRUE(whole_blocks) << output.size() << " bytes out";
    // Comparing with == keeps a failure from dumping megabytes of text.
    EXPECT_TRUE(output == expected.substr(0, output.size())) << "not the converted text";
}

// -a with -d drops every CR, while plain -d keeps a CR that no LF follows, a final one included.
// -a in the default Unix-to-DOS direction gives every LF a CR, even one already after a CR. "-ad
// /u" shows letters joined in one word, with a later /u overriding d.
TEST_F(eolmorph_cli, options_act_as_documented) {
    const struct {
        std::vector<std::string> args;
        std::string in, out;
    } filters[] = {
        {{"-a", "-d"}, "a\rb\r\n\r", "ab\n"},
        {{"-d"}, "a\rb\r\n\r", "a\rb\n\r"},
        {{"-a"}, "a\r\nb\n", "a\r\r\nb\r\n"},
        {{"-ad", "/u"}, "a\r\n", "a\r\r\n"},
    };
    for (const auto &c : filters) {
        SCOPED_TRACE(c.args[0]);
        auto result = filter(c.args, c.in);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
    }

    const std::string path = dir / "f.txt";
    write_file(path, "x\r\n");
    EXPECT_EQ(run({"-b", "-o", "-d", "-", path}).status, 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.txt"});  // -o after -b: no backup

    write_file(path, "x\r\n");
    // Read-only: without -f the refusal is printed on standard output, and with -f the file is
    // converted.
    chmod(path.c_str(), 0444);
    EXPECT_EQ(run({"-d", "-", path}).out, "eolmorph: No write permission for " + path + ".\n");
    EXPECT_EQ(run({"-fd", "-", path}).status, 0);
    EXPECT_EQ(read_file(path), "x\n");

    // Element 0 is the access time and element 1 the modification time, as utimensat takes them.
    const timespec old_times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    EXPECT_EQ(run({"-p", "-f", "-u", "-", path}).status, 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // -p keeps the modification time and the 0444 mode while -u turns the text back to CR LF.
    EXPECT_EQ(st.st_mtim.tv_sec, old_times[1].tv_sec);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(read_file(path), "x\r\n");
}

// A small file system of its own, filled up by the conversion.
class full_file_system : public eolmorph_cli {
  protected:
    // Each test gets a 256 KiB tmpfs mounted over its scratch directory. Without root, or when the
    // mount fails, the test is skipped, and mounted tells TearDown whether there is anything to
    // undo.
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "mounting a small tmpfs needs root; not run";
        if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); not run";
        mounted = true;
    }
    void TearDown() override {
        // MNT_DETACH unmounts lazily, so this succeeds even while the mount is still busy, before
        // the scratch directory is removed.
        if (mounted)
            umount2(dir.path().c_str(), MNT_DETACH);
    }
    bool mounted = false;
};

// 150 KiB of 5-byte "line\n" is 30720 lines, and Unix to DOS adds a CR to each, giving 184320
// bytes. Together with the 153600-byte original that exceeds 256 KiB (262144 bytes), so writing
// the temporary file fails.
TEST_F(full_file_system, conversion_fails_and_loses_nothing) {
    std::string text;
    while (text.size() < 150 * 1024)
        text += "line\n";
    write_file(dir / "f.txt", text);
    auto result = run({"-u", "-", dir / "f.txt"});
    EXPECT_EQ(result.status, 0);  // without -e the run goes on
    // A read/write error goes to standard error, unlike the access messages, which go to standard
    // output.
    EXPECT_EQ(result.err,
              "eolmorph: File read/write error while converting " + (dir / "f.txt") + ".\n");
    // The failed temporary file is removed, and the directory holds only the original.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.txt"});
    EXPECT_TRUE(read_file(dir / "f.txt") == text) << "original changed";
}

}  // namespace
