/* Outside measurements of a GUI program on an X server.
 *   fd-live-probe paint X Y R G B TIMEOUT_MS PROGRAM [ARG...]
 *     starts PROGRAM and prints the milliseconds from its exec until the screen
 *     pixel at X Y has the colour R G B, then ends it (exit 1 on timeout).
 *   fd-live-probe sum X Y WIDTH HEIGHT
 *     prints a checksum of the screen's pixels in that rectangle (to tell
 *     whether something moves there).
 *   fd-live-probe cpu PID SECONDS
 *     prints the CPU time (user + system, every thread) PID used over SECONDS
 *     as a percentage of one core. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "sum") == 0)
        return sum(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "cpu") == 0)
        return cpu(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "paint") == 0)
        return paint(argc, argv);
    fprintf(stderr, "usage: fd-live-probe paint X Y R G B TIMEOUT_MS PROGRAM [ARG...]\n"
                    "       fd-live-probe sum X Y WIDTH HEIGHT\n"
                    "       fd-live-probe cpu PID SECONDS\n");
    return 2;
}
