// Starts a program and reports when a colour first covers an area of the X
// screen: the moment a page becomes visible to the user.
//
//   screen_watch [--colour RRGGBB] [--min-pixels N] [--timeout SECONDS] -- PROGRAM [ARG...]
//
// Standard output receives, each on its own line, in CLOCK_MONOTONIC seconds
// (the clock of Python's time.monotonic()):
//   start T PID      just before the program is executed
//   visible T        the first frame in which at least N pixels of the screen
//                    have exactly the colour (or "visible none" at the timeout,
//                    or when the program ended first)
//
// The screen is read only when the X server reports damage, so the watcher
// costs next to nothing while the program is busy starting. It stays a child
// subreaper after that: every process that the program starts, even one that
// detaches, remains below the watcher, so the benchmark can find the whole
// tree and end it. The watcher ends when the last of them has ended.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct options {
    std::uint32_t colour = 0xf3efe6;
    long min_pixels = 10000;
    double timeout = 60;
    char** command = nullptr;
};

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: screen_watch [--colour RRGGBB] [--min-pixels N] [--timeout SECONDS] -- PROGRAM [ARG...]\n");
    std::exit(2);
}

options parse(int argc, char** argv) {
    options parsed;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--") break;
        if (i + 1 >= argc) usage();
        const char* value = argv[++i];
        if (flag == "--colour") parsed.colour = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 16));
        else if (flag == "--min-pixels") parsed.min_pixels = std::strtol(value, nullptr, 10);
        else if (flag == "--timeout") parsed.timeout = std::strtod(value, nullptr);
        else usage();
    }
    if (i + 1 >= argc) usage();
    parsed.command = argv + i + 1;
    return parsed;
}

// The whole screen, read through shared memory: one copy in the X server, no
// transfer through the socket.
class screen_grab {
public:
    explicit screen_grab(Display* display) : m_display(display) {
        const int screen = DefaultScreen(display);
        m_image = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                  ZPixmap, nullptr, &m_shm, static_cast<unsigned>(DisplayWidth(display, screen)),
                                  static_cast<unsigned>(DisplayHeight(display, screen)));
        if (!m_image) return;
        m_shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(m_image->bytes_per_line) * static_cast<size_t>(m_image->height),
                             IPC_CREAT | 0600);
        m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        XShmAttach(display, &m_shm);
        XSync(display, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    }
    screen_grab(const screen_grab&) = delete;
    screen_grab& operator=(const screen_grab&) = delete;
    ~screen_grab() {
        if (!m_image) return;
        XShmDetach(m_display, &m_shm);
        XDestroyImage(m_image);
        shmdt(m_shm.shmaddr);
    }

    bool ready() const { return m_image && m_image->bits_per_pixel == 32; }

    long count(std::uint32_t colour) {
        XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, 0, 0, AllPlanes);
        long found = 0;
        for (int y = 0; y < m_image->height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(m_image->data + static_cast<long>(y) * m_image->bytes_per_line);
            for (int x = 0; x < m_image->width; ++x) found += (row[x] & 0xffffff) == colour;
        }
        return found;
    }

private:
    Display* m_display;
    XShmSegmentInfo m_shm{};
    XImage* m_image = nullptr;
};

pid_t start(char** command) {
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        std::fprintf(stderr, "screen_watch: %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }
    return child;
}

// Waits for damage and looks at the screen after each burst of it. Returns
// the time at which the damage that showed the colour was reported.
double watch(Display* display, const options& options, pid_t child) {
    int damage_event = 0;
    int damage_error = 0;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) return -1;
    screen_grab grab(display);
    if (!grab.ready()) return -1;
    const Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    XSync(display, False);
    const double deadline = now() + options.timeout;
    bool damaged = true;  // look once before the first report
    double damaged_at = now();
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damage_event + XDamageNotify) {
                if (!damaged) damaged_at = now();
                damaged = true;
            }
        }
        if (damaged) {
            XDamageSubtract(display, damage, None, None);
            damaged = false;
            if (grab.count(options.colour) >= options.min_pixels) return damaged_at;
        }
        if (waitpid(child, nullptr, WNOHANG) == child || now() > deadline) return -1;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 50);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = parse(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "screen_watch: cannot open the display\n");
        return 1;
    }
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    const double started = now();
    const pid_t child = start(parsed.command);
    std::printf("start %.6f %d\n", started, static_cast<int>(child));
    std::fflush(stdout);

    const double visible = watch(display, parsed, child);
    if (visible < 0) std::printf("visible none\n");
    else std::printf("visible %.6f\n", visible);
    std::fflush(stdout);
    XCloseDisplay(display);

    int status = 0;
    int child_status = 0;
    for (;;) {
        const pid_t ended = wait(&status);
        if (ended < 0 && errno == EINTR) continue;
        if (ended < 0) break;
        if (ended == child) child_status = status;
    }
    return WIFEXITED(child_status) ? WEXITSTATUS(child_status) : 128 + WTERMSIG(child_status);
}
