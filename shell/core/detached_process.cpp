// Double fork: the intermediate child exits at once, so the tool is adopted
// by init (or a subreaper) and never becomes our zombie; setsid detaches it
// from our session and terminal. The tool's exec failure travels back over a
// close-on-exec pipe: end-of-file means the exec succeeded.
//
// Between fork and exec only async-signal-safe calls are made, because the
// application has other threads: everything the child needs is prepared
// before the first fork.

#include "core/detached_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fmt/format.h>
#include <string>

#include "core/os_error.hpp"

namespace brindlewick::shell {
namespace {

// Owns one file descriptor.
class descriptor {
public:
    explicit descriptor(int fd = -1) : m_fd(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() { reset(); }
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Reports errno to the parent and ends the child. Only async-signal-safe calls.
[[noreturn]] void report_and_exit(int pipe_fd) {
    const int error = errno;
    [[maybe_unused]] auto written = ::write(pipe_fd, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void run_tool(const char* tool, char* const argv[], int null_fd, int pipe_fd) {
    if (::setsid() < 0) report_and_exit(pipe_fd);
    for (int stream = 0; stream <= 2; ++stream)
        if (::dup2(null_fd, stream) < 0) report_and_exit(pipe_fd);
    // The tool starts with default signal handling and an empty mask
    // whatever this process has set up, and inherits none of our other
    // descriptors (the pipe is already close-on-exec).
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
    sigset_t empty;
    ::sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
#if defined(__linux__)
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
    ::execv(tool, argv);
    report_and_exit(pipe_fd);
}

[[noreturn]] void intermediate_child(const char* tool, char* const argv[], int null_fd, int pipe_fd) {
    const pid_t grandchild = ::fork();
    if (grandchild < 0) report_and_exit(pipe_fd);
    if (grandchild == 0) run_tool(tool, argv, null_fd, pipe_fd);
    ::_exit(0);
}

void reap(pid_t child) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Reads the child's errno, or 0 on end-of-file (the tool started).
int read_outcome(int pipe_fd) {
    int error = 0;
    ssize_t got;
    while ((got = ::read(pipe_fd, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == 0) return 0;
    if (got != static_cast<ssize_t>(sizeof error)) return got < 0 ? errno : EIO;
    return error;
}

}  // namespace

result<void> launch_detached(const std::filesystem::path& tool, std::string_view target) {
    if (!target.empty() && target.front() == '-')
        return fail(fmt::format("refusing to open \"{}\": a target that begins with \"-\" would be read as an option", target));
    // The tool would receive only the text before a NUL byte: another
    // target than the one the caller checked.
    if (const auto nul = target.find('\0'); nul != std::string_view::npos)
        return fail(
            fmt::format("refusing to open \"{}\": a NUL byte would cut the target short", target.substr(0, nul)));

    std::string tool_text = tool.native();
    std::string target_text(target);
    std::array<char*, 3> argv{tool_text.data(), target_text.data(), nullptr};

    descriptor null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (null_device.get() < 0) return fail(os_error_text(errno));
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0) return fail(os_error_text(errno));
    descriptor read_end(ends[0]);
    descriptor write_end(ends[1]);

    const pid_t child = ::fork();
    if (child < 0) return fail(os_error_text(errno));
    if (child == 0) intermediate_child(tool_text.c_str(), argv.data(), null_device.get(), write_end.get());

    write_end.reset();
    reap(child);
    if (const int error = read_outcome(read_end.get())) return fail(os_error_text(error));
    return {};
}

}  // namespace brindlewick::shell
