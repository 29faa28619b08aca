// Starting and stopping a private X server for window tests.
#include "kit/xvfb.h"

#include "kit/child.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#if __has_include(<X11/Xlib.h>) && __has_include(<X11/extensions/XTest.h>)
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// Runs a private Xvfb process, points SDL at it, and acts as a second X client that finds, clicks,
// reads, resizes and closes the window under test. Xvfb must live longer than whatever is
// connected to its display, as its destructor ends the server. XClient fills one process-wide
// table of X functions, which FullScreenManager also uses, from its own thread and over its own
// connection. Without the X headers both are built as stubs whose calls fail or do nothing.
#define KIT_HAS_XLIB 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kit {

namespace {
constexpr const char* XVFB = "/usr/bin/Xvfb";
// The limit holds for each wait on the pipe, not for the whole start.
constexpr int START_TIMEOUT_MS = 10000;
}  // namespace

bool Xvfb::installed() { return ::access(XVFB, X_OK) == 0; }

Xvfb::Xvfb(const char* screen) {
    if (!installed()) {
        error_ = "Xvfb is not installed";
        return;
    }
    int fds[2];
    // The plain pipe call leaves both ends open across exec, which the child needs: Xvfb writes
    // its display number to the inherited write end.
    if (::pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        // The server's input and messages go to /dev/null, so they do not mix with the test's
        // output.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // Xvfb picks a free display number itself and writes it to the descriptor when ready. It
        // must not reset when its last client leaves: a test that closes its window and opens
        // another would find the server mid-reset, refusing connections.
        const std::string fd = std::to_string(fds[1]);
        ::execl(XVFB, XVFB, "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        error_ = "fork failed";
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.empty() || number.back() != '\n') {
        const int r = ::poll(&p, 1, START_TIMEOUT_MS);
        if (r < 0 && errno == EINTR) continue;
        // 0 is a timeout, below 0 an error; either way the number stays incomplete and the check
        // after the loop reports it.
        if (r <= 0) break;
        char c;
        // The parent has closed its write end, so when the child exits, even after a failed exec,
        // the read returns 0 here at once instead of waiting out the timeout.
        if (::read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    ::close(fds[0]);
    // A lone newline or a number cut short is refused. "99" with its newline passes and becomes
    // ":99". On failure the child may still run; pid_ stays set so that the destructor ends it.
    if (number.size() < 2 || number.back() != '\n') {
        error_ = "Xvfb did not start";
        return;
    }
    number.pop_back();
    display_ = ":" + number;
}

Xvfb::~Xvfb() {
    // With 0 or -1, kill would signal a whole process group or every process it may reach, so a
    // server that was never started must stop here.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // The server gets 50 waits of 100 ms, about 5 seconds, to end by itself; after that it is
    // killed. Both ways end in a waitpid that collects it, so no zombie process stays.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
        ::usleep(100000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
}

#if defined(KIT_HAS_XLIB)

namespace {

// The X library functions the client calls, looked up in the libraries it loads.
struct XFunctions {
    // decltype takes only the type, so the program needs no X library at link time. A new X call
    // must get a member here and a look_up in XClient's constructor; calling the function by name
    // would bring the link dependency back.
    decltype(&XOpenDisplay) open_display = nullptr;
    decltype(&XCloseDisplay) close_display = nullptr;
    decltype(&XQueryTree) query_tree = nullptr;
    decltype(&XFetchName) fetch_name = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XGetWindowAttributes) get_attributes = nullptr;
    decltype(&XTranslateCoordinates) translate = nullptr;
    decltype(&XGetImage) get_image = nullptr;
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XSendEvent) send_event = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XSetErrorHandler) set_error_handler = nullptr;
    decltype(&XResizeWindow) resize_window = nullptr;
    decltype(&XMoveResizeWindow) move_resize_window = nullptr;
    decltype(&XGetGeometry) get_geometry = nullptr;
    decltype(&XSelectInput) select_input = nullptr;
    decltype(&XPending) pending = nullptr;
    decltype(&XNextEvent) next_event = nullptr;
    decltype(&XChangeProperty) change_property = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XCreateGC) create_gc = nullptr;
    decltype(&XSetForeground) set_foreground = nullptr;
    decltype(&XFillRectangle) fill_rectangle = nullptr;
    decltype(&XFreeGC) free_gc = nullptr;
    decltype(&XTestFakeMotionEvent) fake_motion = nullptr;
    decltype(&XTestFakeButtonEvent) fake_button = nullptr;
};
XFunctions g_x;

template <typename F>
bool look_up(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(::dlsym(lib, name));
    // A false result stops the chain of look-ups, so entries after a missing function stay null.
    return f != nullptr;
}

// Xlib's default handler ends the process on an error such as a window that has just gone. This
// one lets the call return its failure instead. Xlib ignores the return value.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

Display* as_display(void* d) { return static_cast<Display*>(d); }

// The window's attributes when it is shown; false otherwise.
bool viewable(Display* d, Window w, XWindowAttributes& a) {
    const auto previous = g_x.set_error_handler(ignore_x_error);
    const bool got = g_x.get_attributes(d, w, &a) != 0;
    // Errors arrive later than the requests that cause them. The sync brings them in while the
    // ignoring handler is still set; without it one could reach the restored handler.
    g_x.sync(d, False);
    g_x.set_error_handler(previous);
    // IsViewable needs the window's ancestors to be mapped too, not just the window itself.
    return got && a.map_state == IsViewable;
}

}  // namespace

XClient::XClient(const std::string& display) {
    libs_[0] = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    libs_[1] = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    // With either library missing no display is opened, and each method then returns its failure
    // value.
    if (!libs_[0] || !libs_[1]) return;
    void* x = libs_[0];
    void* t = libs_[1];
    // Looked up once: a full-screen manager's thread may be calling them meanwhile.
    static std::once_flag looked_up;
    // The result is shared by every later client: call_once does not try again, so a function
    // missing once counts as missing for the whole process. The table's pointers stay valid
    // because the libraries are never closed.
    static bool found = false;
    std::call_once(looked_up, [x, t] {
        found = look_up(x, "XOpenDisplay", g_x.open_display) && look_up(x, "XCloseDisplay", g_x.close_display) &&
                look_up(x, "XQueryTree", g_x.query_tree) && look_up(x, "XFetchName", g_x.fetch_name) &&
                look_up(x, "XFree", g_x.free) && look_up(x, "XGetWindowAttributes", g_x.get_attributes) &&
                look_up(x, "XTranslateCoordinates", g_x.translate) && look_up(x, "XGetImage", g_x.get_image) &&
                look_up(x, "XInternAtom", g_x.intern_atom) && look_up(x, "XSendEvent", g_x.send_event) &&
                look_up(x, "XSync", g_x.sync) && look_up(x, "XSetErrorHandler", g_x.set_error_handler) &&
                look_up(x, "XResizeWindow", g_x.resize_window) && look_up(x, "XCreateGC", g_x.create_gc) &&
                look_up(x, "XSetForeground", g_x.set_foreground) &&
                look_up(x, "XFillRectangle", g_x.fill_rectangle) && look_up(x, "XFreeGC", g_x.free_gc) &&
                look_up(x, "XMoveResizeWindow", g_x.move_resize_window) &&
                look_up(x, "XGetGeometry", g_x.get_geometry) && look_up(x, "XSelectInput", g_x.select_input) &&
                look_up(x, "XPending", g_x.pending) && look_up(x, "XNextEvent", g_x.next_event) &&
                look_up(x, "XChangeProperty", g_x.change_property) && look_up(x, "XFlush", g_x.flush) &&
                look_up(t, "XTestFakeMotionEvent", g_x.fake_motion) &&
                look_up(t, "XTestFakeButtonEvent", g_x.fake_button);
    });
    if (!found) return;
    display_ = g_x.open_display(display.c_str());
}

XClient::~XClient() {
    if (display_) g_x.close_display(as_display(display_));
    // The libraries stay loaded: SDL may share them, and X keeps per-library state for the process.
}

// Searches only the direct children of the root window, so a window placed inside a window
// manager's frame would not be found. Returns 0 when no shown window has exactly this title.
unsigned long XClient::find_window(const std::string& title) {
    if (!display_) return 0;
    Display* d = as_display(display_);
    Window root = DefaultRootWindow(d), parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!g_x.query_tree(d, root, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    // Windows may disappear between the query and the calls on them, so errors are ignored until
    // the names are read.
    const auto previous = g_x.set_error_handler(ignore_x_error);
    std::vector<Window> named;
    for (unsigned int i = 0; i < count; ++i) {
        char* name = nullptr;
        if (g_x.fetch_name(d, children[i], &name) && name) {
            if (title == name) named.push_back(children[i]);
            g_x.free(name);
        }
    }
    g_x.sync(d, False);
    g_x.set_error_handler(previous);
    // A program may make and drop windows of the same name before it shows one.
    for (Window w : named) {
        XWindowAttributes a;
        // The server lists children from the bottom of the stack up, so of several shown windows
        // with this title the lowest is taken.
        if (found == 0 && viewable(d, w, a)) found = w;
    }
    if (children) g_x.free(children);
    return found;
}

// Moves the real pointer and presses its button through XTest, so the server delivers the click to
// whatever lies on top at that point, as with a user's mouse. True means the input was sent, not
// that the window acted on it.
bool XClient::click(unsigned long window, int x, int y) {
    if (!display_) return false;
    Display* d = as_display(display_);
    XWindowAttributes a;
    if (!viewable(d, window, a)) return false;
    int root_x = 0, root_y = 0;
    Window child = 0;
    // XTest takes screen positions: with the window at (100, 50), its point (10, 20) is (110, 70).
    if (!g_x.translate(d, window, DefaultRootWindow(d), x, y, &root_x, &root_y, &child)) return false;
    g_x.fake_motion(d, DefaultScreen(d), root_x, root_y, CurrentTime);
    // The server must have moved the pointer before the press, which goes to wherever the pointer
    // is.
    g_x.sync(d, False);
    g_x.fake_button(d, 1, True, CurrentTime);
    g_x.sync(d, False);
    g_x.fake_button(d, 1, False, CurrentTime);
    g_x.sync(d, False);
    return true;
}

// Returns the rectangle row by row from its top left, or an empty vector on any failure, so
// callers must check the size before they index.
std::vector<uint32_t> XClient::pixels(unsigned long window, int x, int y, int width, int height) {
    std::vector<uint32_t> out;
    if (!display_ || width <= 0 || height <= 0) return out;
    Display* d = as_display(display_);
    XWindowAttributes a;
    // The server answers a rectangle outside the window with an error, so it is refused
    // beforehand. One that runs off the screen still fails in the call below, which then returns
    // null.
    if (!viewable(d, window, a) || x < 0 || y < 0 || x + width > a.width || y + height > a.height) return out;
    const auto previous = g_x.set_error_handler(ignore_x_error);
    XImage* image = g_x.get_image(d, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
    g_x.sync(d, False);
    g_x.set_error_handler(previous);
    if (!image) return out;
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        // XGetPixel is a macro that calls through the image's own function pointers, so it needs
        // no entry in the table; XDestroyImage below works the same way. The mask keeps the 24
        // colour bits.
        for (int col = 0; col < width; ++col) out.push_back(static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return out;
}

// Sends the message a window manager sends for its close button, so the program can shut down in
// its own way rather than lose its connection. True says only that the message went out; the
// window may still be open.
bool XClient::ask_to_close(unsigned long window) {
    if (!display_) return false;
    Display* d = as_display(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    // False lets the server create a name it does not know yet, so a missing atom is no special
    // case.
    e.xclient.message_type = g_x.intern_atom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(g_x.intern_atom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    const bool sent = g_x.send_event(d, window, False, NoEventMask, &e) != 0;
    g_x.sync(d, False);
    return sent;
}

bool XClient::resize(unsigned long window, int width, int height) {
    if (!display_ || width <= 0 || height <= 0) return false;
    Display* d = as_display(display_);
    XWindowAttributes a;
    if (!viewable(d, window, a)) return false;
    g_x.resize_window(d, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    g_x.sync(d, False);
    // Reads the size back after the sync, so true means the server really applied it.
    return viewable(d, window, a) && a.width == width && a.height == height;
}

// Paints one marker pixel in the window's corner and waits until something else covers it, so only
// a frame drawn after this call counts. The program's own corner pixel must not be FF00FFh, or its
// frame would go unnoticed.
bool XClient::wait_for_frame(unsigned long window, int timeout_ms, const std::function<bool()>& gone) {
    constexpr uint32_t MARK = 0xFF00FF;
    if (!display_) return false;
    Display* d = as_display(display_);
    XWindowAttributes a;
    if (!viewable(d, window, a)) return false;
    // The kit's server has a 24-bit true-colour screen, where a pixel's value is its 0xRRGGBB.
    GC gc = g_x.create_gc(d, window, 0, nullptr);
    g_x.set_foreground(d, gc, MARK);
    g_x.fill_rectangle(d, window, gc, 0, 0, 1, 1);
    g_x.free_gc(d, gc);
    // The marker must be in place before the first look, or the old corner would pass for a new
    // frame.
    g_x.sync(d, False);
    bool presented = false;
    wait_until(
        [&] {
            // Ends the wait early when the program has gone; presented is still false then.
            if (gone()) return true;
            const std::vector<uint32_t> corner = pixels(window, 0, 0, 1, 1);
            // An empty result, as when the window is hidden, does not count as a frame.
            presented = corner.size() == 1 && corner[0] != MARK;
            return presented;
        },
        timeout_ms);
    return presented;
}

// The XClient member serves to load the function table. The thread gets a display connection of
// its own, since an Xlib connection must not be used from two threads without extra locking.
FullScreenManager::FullScreenManager(const std::string& display) : libraries_(display) {
    if (!libraries_.ok()) return;
    display_ = g_x.open_display(display.c_str());
    if (!display_) return;
    Display* d = as_display(display_);
    // Requests to the root window for any of its windows reach the clients that watch its
    // substructure, which any number of clients may do.
    g_x.select_input(d, DefaultRootWindow(d), SubstructureNotifyMask);
    // Makes sure the server has taken the selection before the constructor returns, so a request
    // sent right afterwards is not missed.
    g_x.sync(d, False);
    // The thread starts last because it uses display_ at once.
    thread_ = std::thread([this] { serve(); });
}

FullScreenManager::~FullScreenManager() {
    if (!display_) return;
    // The thread must have ended before its connection is closed. It looks at the flag at least
    // about every 10 ms when idle, so the join is short.
    stop_ = true;
    thread_.join();
    g_x.close_display(as_display(display_));
}

// Plays the part of a window manager for full screen only: it takes state requests from the root
// window, resizes the window, and records the new state in the window's property for the program
// to read.
void FullScreenManager::serve() {
    Display* d = as_display(display_);
    const Atom state = g_x.intern_atom(d, "_NET_WM_STATE", False);
    const Atom full_screen = g_x.intern_atom(d, "_NET_WM_STATE_FULLSCREEN", False);
    struct Place {
        Window window;
        int x, y;
        unsigned width, height;
    };
    std::vector<Place> before;  // the windows in full screen, and where they stood
    while (!stop_) {
        // Events may already sit in Xlib's own queue, where a poll of the socket would not show
        // them, so the queue is asked first. The poll's limit lets the loop see stop_ without any
        // event.
        if (g_x.pending(d) == 0) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        XEvent e;
        g_x.next_event(d, &e);
        if (e.type != ClientMessage || e.xclient.message_type != state) continue;
        const Atom first = static_cast<Atom>(e.xclient.data.l[1]);
        const Atom second = static_cast<Atom>(e.xclient.data.l[2]);
        // One request may change two states at once, so full screen can be in either place.
        if (first != full_screen && second != full_screen) continue;
        const Window w = e.xclient.window;
        auto in = std::find_if(before.begin(), before.end(), [w](const Place& p) { return p.window == w; });
        const long action = e.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
        // A toggle turns full screen on only for a window not in the list. Adding twice or
        // removing twice changes nothing, which keeps the first saved place from being overwritten
        // with the full-screen one.
        const bool on = action == 1 || (action == 2 && in == before.end());
        if (on && in == before.end()) {
            Place place{w, 0, 0, 0, 0};
            Window root = 0;
            unsigned border = 0, depth = 0;
            // The place is read before the window is moved, as it is what a later removal goes
            // back to.
            g_x.get_geometry(d, w, &root, &place.x, &place.y, &place.width, &place.height, &border, &depth);
            before.push_back(place);
            g_x.move_resize_window(d, w, 0, 0, static_cast<unsigned>(DisplayWidth(d, DefaultScreen(d))),
                                   static_cast<unsigned>(DisplayHeight(d, DefaultScreen(d))));
            // Replaces the whole property, so full screen becomes the only state listed. Format 32
            // means an array of longs in Xlib, which an Atom matches.
            g_x.change_property(d, w, state, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&full_screen), 1);
        } else if (!on && in != before.end()) {
            g_x.move_resize_window(d, w, in->x, in->y, in->width, in->height);
            // Zero elements leave the property there but empty: no state is set.
            g_x.change_property(d, w, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
            // The entry goes last, since its place is needed for the move above.
            before.erase(in);
        }
        g_x.flush(d);
    }
}

#else

// These stubs keep the same interface when the X headers are missing; each call answers as it
// would with a display that did not open.
XClient::XClient(const std::string&) {}
XClient::~XClient() = default;
unsigned long XClient::find_window(const std::string&) { return 0; }
bool XClient::click(unsigned long, int, int) { return false; }
std::vector<uint32_t> XClient::pixels(unsigned long, int, int, int, int) { return {}; }
bool XClient::ask_to_close(unsigned long) { return false; }
bool XClient::resize(unsigned long, int, int) { return false; }
bool XClient::wait_for_frame(unsigned long, int, const std::function<bool()>&) { return false; }
FullScreenManager::FullScreenManager(const std::string& display) : libraries_(display) {}
FullScreenManager::~FullScreenManager() = default;
void FullScreenManager::serve() {}

#endif

// Must exist before SDL starts its video part, which reads these variables then. The software
// renderer needs no graphics hardware, which a virtual server does not offer.
XDisplayEnv::XDisplayEnv(const std::string& display)
    : display_("DISPLAY", display), video_("SDL_VIDEO_DRIVER", "x11"), render_("SDL_RENDER_DRIVER", "software") {
#if defined(__SANITIZE_ADDRESS__)
    // Allocations made by this thread from here until the destructor are not reported as leaks.
    // The switch is counted per thread, so the object must be destroyed on the thread that made
    // it.
    __lsan_disable();
#endif
}

XDisplayEnv::~XDisplayEnv() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

// Asks which drivers SDL was built with, not whether a display can be reached.
bool XDisplayEnv::x11_available() {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        if (SDL_strcmp(SDL_GetVideoDriver(i), "x11") == 0) return true;
    }
    return false;
}

// Does the same for a scope that needs no display. The count lets it nest inside an XDisplayEnv:
// checking resumes only when both are gone.
LeakCheckOff::LeakCheckOff() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
}

LeakCheckOff::~LeakCheckOff() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

}  // namespace kit
