/* mapwait: the time from starting a program to its window showing on the X display.
   usage: mapwait [-c] TITLE COMMAND [ARG...]
   Starts COMMAND, waits until a top-level window titled TITLE is mapped on the display that
   DISPLAY names, ends COMMAND and prints the milliseconds in between. With -c it also prints the
   processor time COMMAND had used by its end (user and system, in milliseconds), which a machine
   busy with other work changes less. Exits with 1 when no such window is mapped within 30
   seconds, 2 on a usage error or without a display. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static const double kLimitMs = 30000;

static double nowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

static int hasTitle(Display* display, Window window, const char* title)
{
    char* name = NULL;
    if (!XFetchName(display, window, &name) || name == NULL)
        return 0;
    const int same = strcmp(name, title) == 0;
    XFree(name);
    return same;
}

static double processorMs(const struct rusage* usage)
{
    return (usage->ru_utime.tv_sec + usage->ru_stime.tv_sec) * 1e3 +
        (usage->ru_utime.tv_usec + usage->ru_stime.tv_usec) / 1e3;
}

/* Ends the program: SIGTERM, then SIGKILL if it is still there a few seconds later (a program
   that handles SIGTERM may not end on it). Returns the processor time it used. */
static double endProgram(pid_t child)
{
    struct rusage usage = {0};
    kill(child, SIGTERM);
    for (int waited = 0; waited < 500; ++waited) {
        if (wait4(child, NULL, WNOHANG, &usage) != 0)
            return processorMs(&usage);
        usleep(10000);
    }
    kill(child, SIGKILL);
    wait4(child, NULL, 0, &usage);
    return processorMs(&usage);
}

/* Handles the events already received; true once the window has been mapped. */
static int sawWindowMapped(Display* display, const char* title)
{
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && hasTitle(display, event.xmap.window, title))
            return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    const int withProcessorTime = argc > 1 && strcmp(argv[1], "-c") == 0;
    argv += withProcessorTime;
    argc -= withProcessorTime;
    if (argc < 3) {
        fprintf(stderr, "usage: mapwait [-c] TITLE COMMAND [ARG...]\n");
        return 2;
    }
    const char* title = argv[1];
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "mapwait: no display\n");
        return 2;
    }
    /* Top-level windows are children of the root window: their mapping is reported there. */
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[2], argv + 2);
        perror("mapwait: cannot start the program");
        _exit(127);
    }
    if (child < 0) {
        perror("mapwait: fork");
        return 2;
    }

    /* Sleeps on the display's connection rather than polling it, so as to leave the processor
       to the program being timed. */
    struct pollfd connection = {.fd = ConnectionNumber(display), .events = POLLIN};
    int mapped = 0;
    double now = start;
    while (!(mapped = sawWindowMapped(display, title)) && (now = nowMs()) < start + kLimitMs)
        poll(&connection, 1, (int)(start + kLimitMs - now) + 1);
    const double end = nowMs();

    const double processor = endProgram(child);
    XCloseDisplay(display);
    if (!mapped) {
        fprintf(stderr, "mapwait: no window titled %s\n", title);
        return 1;
    }
    if (withProcessorTime)
        printf("%.2f %.2f\n", end - start, processor);
    else
        printf("%.2f\n", end - start);
    return 0;
}
