/* Outside measurements of a GUI program on an X server.
 *   fd-live-probe paint X Y R G B TIMEOUT_MS PROGRAM [ARG...]
 *     starts PROGRAM and prints the milliseconds from its exec until the screen
 *     pixel at X Y has the colour R G B, then ends it (exit 1 on timeout).
 *   fd-live-probe sum X Y WIDTH HEIGHT
 *     prints a checksum of the screen's pixels in that rectangle (to tell
 *     whether something moves there).
 *   fd-live-probe cpu PID SECONDS
 *     prints the CPU time (user + system, every thread) PID used over SECONDS
 *     as a percentage of one core.
 *   fd-live-probe fix X Y WIDTH HEIGHT SETTLE_MS TIMEOUT_MS LAT LON [LAT LON...]
 *     for each position: waits until the rectangle has stood still for SETTLE_MS,
 *     sends the position to the simulator on the session bus (SetPosition) and
 *     prints the milliseconds from the send until the rectangle's pixels change
 *     (exit 1 when they do not within TIMEOUT_MS, or the call is refused).
 *   fd-live-probe click X Y WIDTH HEIGHT SETTLE_MS TIMEOUT_MS CLICK_X CLICK_Y COUNT
 *     the same for COUNT clicks of the first button at CLICK_X CLICK_Y (XTEST), each
 *     timed from the press. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#ifdef FD_PROBE_XTEST
#include <X11/extensions/XTest.h>
#endif
#include <dbus/dbus.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int cpu_ticks(pid_t pid, unsigned long long* ticks)
{
    char path[64], buf[4096];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    /* The command name may hold spaces; the fields follow its closing parenthesis. */
    char* p = strrchr(buf, ')');
    if (!p)
        return -1;
    unsigned long long utime = 0, stime = 0;
    /* state is field 3; utime and stime are fields 14 and 15. */
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    *ticks = utime + stime;
    return 0;
}

static int cpu(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: fd-live-probe cpu PID SECONDS\n");
        return 2;
    }
    const pid_t pid = (pid_t)atoi(argv[2]);
    const double seconds = atof(argv[3]);
    unsigned long long a, b;
    if (seconds <= 0 || cpu_ticks(pid, &a) != 0) {
        fprintf(stderr, "fd-live-probe: no process %s\n", argv[2]);
        return 1;
    }
    const double t0 = now_ms();
    struct timespec wait = {(time_t)seconds, (long)((seconds - (time_t)seconds) * 1e9)};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
    if (cpu_ticks(pid, &b) != 0) {
        fprintf(stderr, "fd-live-probe: process %s ended during the measurement\n", argv[2]);
        return 1;
    }
    const double elapsed = (now_ms() - t0) / 1000.0;
    printf("%.3f\n", 100.0 * (double)(b - a) / (double)sysconf(_SC_CLK_TCK) / elapsed);
    return 0;
}

static int paint(int argc, char** argv)
{
    if (argc < 9) {
        fprintf(stderr, "usage: fd-live-probe paint X Y R G B TIMEOUT_MS PROGRAM [ARG...]\n");
        return 2;
    }
    const int x = atoi(argv[2]), y = atoi(argv[3]);
    const unsigned long want = ((unsigned long)atoi(argv[4]) << 16) | ((unsigned long)atoi(argv[5]) << 8)
                             | (unsigned long)atoi(argv[6]);
    const double timeout = atof(argv[7]);
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "fd-live-probe: cannot open display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(d);
    const double t0 = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        /* Its messages are not ours to print. */
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[8], argv + 8);
        fprintf(stderr, "fd-live-probe: cannot start %s: %s\n", argv[8], strerror(errno));
        _exit(127);
    }
    double found = -1;
    while (now_ms() - t0 < timeout) {
        XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (img) {
            const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
            XDestroyImage(img);
            if (p == want) {
                found = now_ms() - t0;
                break;
            }
        }
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "fd-live-probe: %s ended before painting\n", argv[8]);
            XCloseDisplay(d);
            return 1;
        }
        usleep(500);
    }
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(d);
    if (found < 0) {
        fprintf(stderr, "fd-live-probe: no pixel %s %s %s at %d %d within %.0f ms\n", argv[4], argv[5], argv[6], x, y,
                timeout);
        return 1;
    }
    printf("%.1f\n", found);
    return 0;
}

static int sum(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: fd-live-probe sum X Y WIDTH HEIGHT\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "fd-live-probe: cannot open display\n");
        return 2;
    }
    const int w = atoi(argv[4]), h = atoi(argv[5]);
    XImage* img = XGetImage(d, DefaultRootWindow(d), atoi(argv[2]), atoi(argv[3]), (unsigned)w, (unsigned)h,
                            AllPlanes, ZPixmap);
    if (!img) {
        fprintf(stderr, "fd-live-probe: cannot read the pixels\n");
        XCloseDisplay(d);
        return 1;
    }
    unsigned long long total = 1469598103934665603ULL;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            total = (total ^ (XGetPixel(img, i, j) & 0xFFFFFF)) * 1099511628211ULL;
    XDestroyImage(img);
    XCloseDisplay(d);
    printf("%llx\n", total);
    return 0;
}

/* A rectangle of the screen read through shared memory: a read costs a copy in the
 * server, not a transfer over the socket, so it can be repeated every 0.1 ms. */
struct Grab {
    Display* d;
    XImage* img;
    XShmSegmentInfo shm;
    int x, y;
    size_t bytes;
};

static int grab_open(struct Grab* g, Display* d, int x, int y, int w, int h)
{
    g->d = d;
    g->x = x;
    g->y = y;
    if (!XShmQueryExtension(d))
        return -1;
    const int screen = DefaultScreen(d);
    g->img = XShmCreateImage(d, DefaultVisual(d, screen), (unsigned)DefaultDepth(d, screen), ZPixmap, NULL, &g->shm,
                             (unsigned)w, (unsigned)h);
    if (!g->img)
        return -1;
    g->bytes = (size_t)g->img->bytes_per_line * (size_t)g->img->height;
    g->shm.shmid = shmget(IPC_PRIVATE, g->bytes, IPC_CREAT | 0600);
    if (g->shm.shmid < 0)
        return -1;
    g->shm.shmaddr = g->img->data = shmat(g->shm.shmid, NULL, 0);
    g->shm.readOnly = False;
    /* Removed at once: it goes when both ends have detached, however this ends. */
    shmctl(g->shm.shmid, IPC_RMID, NULL);
    if (g->shm.shmaddr == (void*)-1 || !XShmAttach(d, &g->shm))
        return -1;
    XSync(d, False);
    return 0;
}

static int grab(struct Grab* g)
{
    return XShmGetImage(g->d, DefaultRootWindow(g->d), g->img, g->x, g->y, AllPlanes) ? 0 : -1;
}

static void sleep_ms(double ms)
{
    struct timespec t = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

/* Waits until the rectangle has stood still for settle ms, then keeps its pixels. */
static int settle_into(struct Grab* g, char* before, double settle)
{
    if (grab(g) != 0)
        return -1;
    memcpy(before, g->img->data, g->bytes);
    double still = now_ms();
    while (now_ms() - still < settle) {
        sleep_ms(2);
        if (grab(g) != 0)
            return -1;
        if (memcmp(before, g->img->data, g->bytes) != 0) {
            memcpy(before, g->img->data, g->bytes);
            still = now_ms();
        }
    }
    return 0;
}

/* The milliseconds from t0 until the rectangle differs from before; -1 past timeout. */
static double until_changed(struct Grab* g, const char* before, double t0, double timeout)
{
    while (now_ms() - t0 < timeout) {
        if (grab(g) == 0 && memcmp(before, g->img->data, g->bytes) != 0)
            return now_ms() - t0;
        sleep_ms(0.1);
    }
    return -1;
}

static int open_grab(Display** d, struct Grab* g, char** before, char** argv)
{
    *d = XOpenDisplay(NULL);
    if (!*d) {
        fprintf(stderr, "fd-live-probe: cannot open display\n");
        return -1;
    }
    if (grab_open(g, *d, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5])) != 0) {
        fprintf(stderr, "fd-live-probe: the X server shares no memory (MIT-SHM)\n");
        return -1;
    }
    *before = malloc(g->bytes);
    return *before ? 0 : -1;
}

static int fix(int argc, char** argv)
{
    if (argc < 10 || (argc - 8) % 2 != 0) {
        fprintf(stderr, "usage: fd-live-probe fix X Y WIDTH HEIGHT SETTLE_MS TIMEOUT_MS LAT LON [LAT LON...]\n");
        return 2;
    }
    const double settle = atof(argv[6]), timeout = atof(argv[7]);
    Display* d;
    struct Grab g;
    char* before;
    if (open_grab(&d, &g, &before, argv) != 0)
        return 2;
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &err);
    if (!bus) {
        fprintf(stderr, "fd-live-probe: no session bus: %s\n", err.message ? err.message : "?");
        return 2;
    }
    int status = 0;
    for (int i = 8; i + 1 < argc && status == 0; i += 2) {
        if (settle_into(&g, before, settle) != 0)
            return 1;
        const double lat = atof(argv[i]), lon = atof(argv[i + 1]);
        const dbus_int64_t when = 0;
        DBusMessage* m = dbus_message_new_method_call("jp.fd630.Simulator", "/Console", "jp.fd630.Console1",
                                                      "SetPosition");
        dbus_message_append_args(m, DBUS_TYPE_DOUBLE, &lat, DBUS_TYPE_DOUBLE, &lon, DBUS_TYPE_INT64, &when,
                                 DBUS_TYPE_INVALID);
        DBusPendingCall* pending = NULL;
        const double t0 = now_ms();
        dbus_connection_send_with_reply(bus, m, &pending, (int)timeout);
        dbus_connection_flush(bus);
        dbus_message_unref(m);
        const double changed = until_changed(&g, before, t0, timeout);
        dbus_pending_call_block(pending);
        DBusMessage* reply = dbus_pending_call_steal_reply(pending);
        dbus_pending_call_unref(pending);
        const char* refused = NULL;
        if (!reply || dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR)
            refused = reply ? dbus_message_get_error_name(reply) : "no reply";
        if (refused) {
            fprintf(stderr, "fd-live-probe: SetPosition %s %s: %s\n", argv[i], argv[i + 1], refused);
            status = 1;
        } else if (changed < 0) {
            fprintf(stderr, "fd-live-probe: the pixels did not change within %.0f ms of %s %s\n", timeout, argv[i],
                    argv[i + 1]);
            status = 1;
        } else {
            printf("%.2f\n", changed);
            fflush(stdout);
        }
        if (reply)
            dbus_message_unref(reply);
    }
    XShmDetach(d, &g.shm);
    XCloseDisplay(d);
    free(before);
    return status;
}

static int click(int argc, char** argv)
{
    if (argc != 11) {
        fprintf(stderr, "usage: fd-live-probe click X Y WIDTH HEIGHT SETTLE_MS TIMEOUT_MS CLICK_X CLICK_Y COUNT\n");
        return 2;
    }
    const double settle = atof(argv[6]), timeout = atof(argv[7]);
    Display* d;
    struct Grab g;
    char* before;
    if (open_grab(&d, &g, &before, argv) != 0)
        return 2;
#ifndef FD_PROBE_XTEST
    fprintf(stderr, "fd-live-probe: built without XTEST (libxtst-dev)\n");
    return 2;
#else
    int event, error, major, minor;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        fprintf(stderr, "fd-live-probe: the X server has no XTEST\n");
        return 2;
    }
    XTestFakeMotionEvent(d, DefaultScreen(d), atoi(argv[8]), atoi(argv[9]), 0);
    XSync(d, False);
    int status = 0;
    for (int i = 0; i < atoi(argv[10]) && status == 0; ++i) {
        if (settle_into(&g, before, settle) != 0)
            return 1;
        /* From the press, as a user's click reaches the program. */
        const double t0 = now_ms();
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
        const double changed = until_changed(&g, before, t0, timeout);
        if (changed < 0) {
            fprintf(stderr, "fd-live-probe: the pixels did not change within %.0f ms of click %d\n", timeout, i + 1);
            status = 1;
        } else {
            printf("%.2f\n", changed);
            fflush(stdout);
        }
    }
    XShmDetach(d, &g.shm);
    XCloseDisplay(d);
    free(before);
    return status;
#endif
}

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "sum") == 0)
        return sum(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "cpu") == 0)
        return cpu(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "paint") == 0)
        return paint(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "fix") == 0)
        return fix(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "click") == 0)
        return click(argc, argv);
    fprintf(stderr, "usage: fd-live-probe paint X Y R G B TIMEOUT_MS PROGRAM [ARG...]\n"
                    "       fd-live-probe sum X Y WIDTH HEIGHT\n"
                    "       fd-live-probe cpu PID SECONDS\n"
                    "       fd-live-probe fix X Y WIDTH HEIGHT SETTLE_MS TIMEOUT_MS LAT LON [LAT LON...]\n"
                    "       fd-live-probe click X Y WIDTH HEIGHT SETTLE_MS TIMEOUT_MS CLICK_X CLICK_Y COUNT\n");
    return 2;
}
