// Times what a person sees from outside the programs: when the X server receives each painting
// of a top-level window, when a window is mapped, and when a key press is sent. The programs
// under test need no hook; every time is the X server's own (milliseconds), so a key press and
// the frame it caused are compared on one clock.
//
//   frame_watch            reads commands on stdin, writes events on stdout, one per line
//
// Commands:
//   time                   answered with "time T MONO": the server's time and CLOCK_MONOTONIC
//   focus WIN              gives WIN the keyboard focus
//   key KEYSYM             presses and releases the key through XTEST; answered "key T", T the
//                          server's time just before the press
//   close WIN              asks WIN to close, as a window manager does (WM_DELETE_WINDOW)
// Events:
//   map WIN T / unmap WIN T
//   damage WIN T           WIN's contents changed; a frame paints as one or a few of these
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static Display *display;
static Window self;
static Atom marker;
static int damage_event;

// What the next PropertyNotify on our own window answers: a "time" or a "key" command.
enum { PENDING_MAX = 64 };
static char pending[PENDING_MAX];
static int pending_head, pending_tail;

static double monotonic_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Asks the server for a timestamp: the PropertyNotify of an empty append carries its time.
static void stamp(char kind) {
  pending[pending_tail++ % PENDING_MAX] = kind;
  XChangeProperty(display, self, marker, XA_STRING, 8, PropModeAppend, (unsigned char *)"", 0);
}

static void watch(Window window) {
  XWindowAttributes attributes;
  // Menus and tooltips are override-redirect, and input-only windows have no contents: only the
  // programs' own windows are watched.
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.override_redirect ||
      attributes.class == InputOnly)
    return;
  XDamageCreate(display, window, XDamageReportNonEmpty);
}

static void command(char *line) {
  unsigned long window = 0;
  char name[64];
  if (strncmp(line, "time", 4) == 0) {
    stamp('t');
  } else if (sscanf(line, "focus %lx", &window) == 1) {
    XSetInputFocus(display, (Window)window, RevertToParent, CurrentTime);
  } else if (sscanf(line, "key %63s", name) == 1) {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
    if (!code) {
      fprintf(stderr, "frame_watch: no key for %s\n", name);
      return;
    }
    stamp('k');
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
  } else if (sscanf(line, "close %lx", &window) == 1) {
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window)window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, (Window)window, False, NoEventMask, &event);
  } else {
    fprintf(stderr, "frame_watch: unknown command %s\n", line);
  }
  XFlush(display);
}

static void event(XEvent *event) {
  if (event->type == damage_event + XDamageNotify) {
    XDamageNotifyEvent *damage = (XDamageNotifyEvent *)event;
    // Emptied at once, so the next painting is reported again.
    XDamageSubtract(display, damage->damage, None, None);
    printf("damage %lx %lu\n", damage->drawable, damage->timestamp);
  } else if (event->type == CreateNotify) {
    watch(event->xcreatewindow.window);
  } else if (event->type == MapNotify && event->xmap.event == DefaultRootWindow(display) &&
             !event->xmap.override_redirect) {
    // MapNotify carries no time; the next stamp that follows it does.
    printf("map %lx\n", event->xmap.window);
  } else if (event->type == UnmapNotify && event->xunmap.event == DefaultRootWindow(display)) {
    printf("unmap %lx\n", event->xunmap.window);
  } else if (event->type == PropertyNotify && event->xproperty.window == self &&
             pending_head != pending_tail) {
    const char kind = pending[pending_head++ % PENDING_MAX];
    if (kind == 't')
      printf("time %lu %.1f\n", event->xproperty.time, monotonic_ms());
    else
      printf("key %lu\n", event->xproperty.time);
  }
}

// A window may go away between its creation and our look at it; that is no error here.
static int ignore_error(Display *d, XErrorEvent *error) {
  (void)d;
  (void)error;
  return 0;
}

int main(void) {
  display = XOpenDisplay(NULL);
  XSetErrorHandler(ignore_error);
  int error_base, major, minor;
  if (!display || !XDamageQueryExtension(display, &damage_event, &error_base) ||
      !XTestQueryExtension(display, &error_base, &error_base, &major, &minor)) {
    fprintf(stderr, "frame_watch: no X display with DAMAGE and XTEST\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  self = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, self, PropertyChangeMask);
  marker = XInternAtom(display, "FRAME_WATCH_STAMP", False);
  XSelectInput(display, root, SubstructureNotifyMask);
  Window root_return, parent, *children = NULL;
  unsigned int count = 0;
  if (XQueryTree(display, root, &root_return, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; i++)
      if (children[i] != self) watch(children[i]);
    XFree(children);
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");
  XFlush(display);

  struct pollfd sources[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
  char input[4096];
  size_t held = 0;
  for (;;) {
    while (XPending(display)) {
      XEvent next;
      XNextEvent(display, &next);
      event(&next);
    }
    if (poll(sources, 2, -1) < 0) return 1;
    if (sources[1].revents & (POLLIN | POLLHUP)) {
      // Read directly, not through stdio, so no command waits in a buffer that poll cannot see.
      const ssize_t got = read(0, input + held, sizeof input - 1 - held);
      if (got <= 0) return 0;
      held += (size_t)got;
      input[held] = 0;
      char *start = input, *end;
      while ((end = strchr(start, '\n'))) {
        *end = 0;
        command(start);
        start = end + 1;
      }
      held = strlen(start);
      memmove(input, start, held);
    }
  }
}
