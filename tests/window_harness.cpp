// SPDX-License-Identifier: MIT
#include "window_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

// Xlib comes last: its macros (None, True, Status, ...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

// Runs the tested program as a child process against an X server of its own and turns what that
// server shows into pixels and palette numbers. VirtualDisplay starts the server, the caller
// passes its name to Program as DISPLAY, wait_for_window watches the program's stderr file and
// then looks the window up by title, grab copies its pixels, and picture_rect with read_native
// reduce those to colour numbers. Both classes own a child process and must reap it exactly once.
// X errors go to one process-wide handler that only counts them, so a request on a vanished window
// fails instead of ending the tests.
extern char** environ;

namespace kelmori::testing {
namespace {

// What the program says, with KELMORI_FIRST_FRAME_LOG set, once its first frame is on view.
constexpr const char* kFirstFrameLine = "kelmori: first frame on view at ";

::Display* connection(void* x) {
  return static_cast<::Display*>(x);
}

// A window that goes away between two requests is not an error of the test. They are counted,
// for the one request that must know whether it was refused.
unsigned g_x_errors = 0;
// Xlib's default handler ends the process on a protocol error; returning from this one lets the
// test go on. Errors arrive after the request that caused them, so whoever compares the counter
// has to call XSync first.
int ignore_x_errors(::Display*, XErrorEvent*) {
  ++g_x_errors;
  return 0;
}

// `arguments` must not be empty, as its first entry is the program, looked up in PATH when it has
// no slash. The caller owns the returned child and has to wait for it.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
            posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  // The pointers lead into the caller's strings, which stay unchanged until the spawn call has
  // returned.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself rather than -1 with errno, so every non-zero
  // result is a failure.
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) {
    throw std::runtime_error("cannot start " + arguments[0]);
  }
  return pid;
}

std::vector<std::string> inherited_environment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  return env;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The server needs the write end only. The parent closes its own copy of that end after the
  // spawn, so a server that dies early shows up as end of file on the read end and not as a wait
  // until the timeout.
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -displayfd: the server picks a free display number and writes it once it accepts clients.
  m_server = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen,
                    "-nolisten", "tcp", "-noreset"},
                   inherited_environment(), &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);

  std::string number;
  // The 30 seconds count for each byte, not for the whole number. On a hang-up poll also returns
  // 1, but read then gives 0 and the loop ends.
  pollfd wait_for{ready[0], POLLIN, 0};
  char c = 0;
  while (poll(&wait_for, 1, 30000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(ready[0]);
  // The destructor does not run for a constructor that throws, so the child is stopped and reaped
  // here.
  if (number.empty()) {
    kill(m_server, SIGTERM);
    waitpid(m_server, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  m_name = ":" + number;
  XSetErrorHandler(ignore_x_errors);
  m_x = XOpenDisplay(m_name.c_str());
  if (m_x == nullptr) throw std::runtime_error("cannot connect to Xvfb at " + m_name);
}

// The last grab's image in memory shared with the server, which writes a window's pixels
// straight into it: the tests grab a 1280x960 window many times a second, and through the
// socket each grab would be 5 MB copied twice and a fresh buffer's pages faulted in.
struct SharedImage {
  ::Display* x;
  // Kept beside the image because XImage does not record its visual, and shared_image compares it
  // before using the image again.
  Visual* visual;
  // A null shmaddr means that the server holds no attachment; the destructor goes by that.
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  // The server detaches first, and XSync waits until it has done so before the memory is unmapped
  // here. The connection must therefore still be open when this runs.
  ~SharedImage() {
    if (segment.shmaddr != nullptr) {
      XShmDetach(x, &segment);
      XSync(x, False);
      shmdt(segment.shmaddr);
    }
    if (image != nullptr) {
      image->data = nullptr;  // the segment's, not Xlib's to free
      XDestroyImage(image);
    }
  }
};

namespace {

// An image of the window's size, depth and visual in `shared`, made anew when one of them
// changes; nothing where the server cannot share memory with this process.
XImage* shared_image(::Display* x, const XWindowAttributes& attributes,
                     std::unique_ptr<SharedImage>& shared, bool& can_share) {
  // The image stays owned by `shared`: its pixels last until the next grab, and the pointer until
  // the window's size, depth or visual changes.
  if (shared && shared->image->width == attributes.width &&
      shared->image->height == attributes.height && shared->image->depth == attributes.depth &&
      shared->visual == attributes.visual) {
    return shared->image;
  }
  shared.reset();
  // A refusal is remembered in `can_share`, so later grabs go straight to XGetImage without trying
  // again.
  if (!can_share || XShmQueryExtension(x) == False) {
    can_share = false;
    return nullptr;
  }
  // The temporary's destructor runs at the end of this statement and does nothing, as its shmaddr
  // and image are still null. Copying a filled SharedImage would release the same segment twice.
  auto made = std::make_unique<SharedImage>(SharedImage{x, attributes.visual});
  // With null data Xlib only works out the image's header. Its bytes_per_line is needed for the
  // size of the segment: 1280 pixels of 4 bytes make 5120 bytes a line, and 960 lines make
  // 4,915,200 bytes.
  made->image = XShmCreateImage(x, attributes.visual, attributes.depth, ZPixmap, nullptr,
                                &made->segment, attributes.width, attributes.height);
  if (made->image == nullptr) {
    can_share = false;
    return nullptr;
  }
  const int id =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(made->image->bytes_per_line) * attributes.height,
             IPC_CREAT | 0600);
  // shmat reports failure as -1, not null. A failed shmget is given the same value, so one check
  // below covers both.
  void* address = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
  // Removed at once, so that no segment outlives the test; it stays while attached.
  if (id >= 0) shmctl(id, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) {
    can_share = false;
    return nullptr;
  }
  made->segment.shmid = id;
  // Xlib reads pixels through `data`, while the destructor unmaps through `shmaddr`; both need the
  // same address.
  made->segment.shmaddr = made->image->data = static_cast<char*>(address);
  made->segment.readOnly = False;
  // The server tells of a segment it cannot attach by an error, after the call.
  const unsigned errors = g_x_errors;
  // XShmAttach only queues the request. XSync makes the server answer, so that a refusal has
  // reached ignore_x_errors before the counter is compared.
  if (XShmAttach(x, &made->segment) == False || (XSync(x, False), g_x_errors != errors)) {
    // Cleared so that the destructor of `made` does not detach a segment the server never
    // attached; the local mapping is undone by hand instead.
    made->segment.shmaddr = nullptr;
    shmdt(address);
    can_share = false;
    return nullptr;
  }
  shared = std::move(made);
  return shared->image;
}

}  // namespace

// The order matters: the shared image needs the open connection to detach, and the connection must
// close before the server ends, because Xlib exits the process when a server vanishes under it.
VirtualDisplay::~VirtualDisplay() {
  m_shared.reset();
  if (m_x != nullptr) XCloseDisplay(connection(m_x));
  kill(m_server, SIGTERM);
  waitpid(m_server, nullptr, 0);
}

// Looks at the root's direct children only. That is enough because no window manager runs on this
// server to put windows inside frames of its own.
std::optional<unsigned long> VirtualDisplay::find_window(const std::string& title) {
  ::Display* x = connection(m_x);
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return {};
  std::optional<unsigned long> found;
  // XQueryTree lists the children from the bottom of the stack up, so of two windows with the same
  // title the lower one is found.
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes{};
    if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
      if (title == name && XGetWindowAttributes(x, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::optional<Screenshot> VirtualDisplay::grab(unsigned long window) {
  ::Display* x = connection(m_x);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x, window, &attributes) == 0) return {};
  XImage* image = shared_image(x, attributes, m_shared, m_can_share);
  // `shared` also decides who owns the image: only one made by XGetImage is freed at the end. If
  // the window has gone, both ways fail and the result is empty.
  const bool shared = image != nullptr && XShmGetImage(x, window, image, 0, 0, AllPlanes) != False;
  if (!shared) {
    image = XGetImage(x, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
  }
  Screenshot shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
  const auto rgb = [&](unsigned long pixel) {
    return Rgb{static_cast<std::uint8_t>((pixel & image->red_mask) >> 16),
               static_cast<std::uint8_t>((pixel & image->green_mask) >> 8),
               static_cast<std::uint8_t>(pixel & image->blue_mask)};
  };
  // Xvfb's 24-bit screen gives 32-bit pixels in the machine's byte order: read them as they
  // lie (the tests grab a 1280x960 window many times a second); anything else through Xlib.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                      image->blue_mask == 0xff;
  for (int y = 0; y < shot.height; ++y) {
    Rgb* row = shot.pixels.data() + static_cast<std::size_t>(y) * shot.width;
    // Lines lie bytes_per_line apart, which may include padding, so the step is not worked out
    // from the width.
    const auto* line = reinterpret_cast<const std::uint8_t*>(image->data) +
                       static_cast<std::size_t>(y) * image->bytes_per_line;
    for (int xx = 0; xx < shot.width; ++xx) {
      if (direct) {
        // The low byte comes first: pixel 0x00112233 lies in memory as 33 22 11 00, so red is p[2]
        // and blue is p[0].
        const std::uint8_t* p = line + 4 * xx;
        row[xx] = {p[2], p[1], p[0]};
      } else {
        row[xx] = rgb(XGetPixel(image, xx, y));
      }
    }
  }
  if (!shared) XDestroyImage(image);
  return shot;
}

void VirtualDisplay::press(unsigned long window, const std::vector<std::string>& keys) {
  ::Display* x = connection(m_x);
  XSetInputFocus(x, window, RevertToParent, CurrentTime);
  std::vector<KeyCode> codes;
  for (const std::string& key : keys) {
    // A key code stands for a key and not for a character, so a shifted character needs its Shift
    // key listed as well.
    codes.push_back(XKeysymToKeycode(x, XStringToKeysym(key.c_str())));
  }
  // For "Control_L", "c" this gives Control down, c down, c up, Control up, so c arrives while
  // Control is held.
  for (KeyCode code : codes) XTestFakeKeyEvent(x, code, True, 0);
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    XTestFakeKeyEvent(x, *code, False, 0);
  }
  // Waits until the server has taken the events, not until the program has acted on them.
  XSync(x, False);
}

void VirtualDisplay::close(unsigned long window) {
  ::Display* x = connection(m_x);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the message to the client that created the window,
  // whatever events that client selected. It is a request, and the program may take its time to
  // end.
  XSendEvent(x, window, False, NoEventMask, &event);
  XSync(x, False);
}

void VirtualDisplay::move_pointer(unsigned long window, int x, int y) {
  ::Display* x11 = connection(m_x);
  int root_x = 0, root_y = 0;
  ::Window child = 0;
  // XTEST moves the pointer in root coordinates: in a window whose corner is at 100, 50 the point
  // 10, 20 becomes 110, 70.
  XTranslateCoordinates(x11, window, DefaultRootWindow(x11), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(x11, DefaultScreen(x11), root_x, root_y, 0);
  XSync(x11, False);
}

void VirtualDisplay::press_button(bool down) {
  ::Display* x11 = connection(m_x);
  XTestFakeButtonEvent(x11, 1, down ? True : False, 0);
  XSync(x11, False);
}

void VirtualDisplay::click(unsigned long window, int x, int y) {
  move_pointer(window, x, y);
  press_button(true);
  press_button(false);
}

Program::Program(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& env, const std::string& stderr_path)
    : m_stderr_path(stderr_path) {
  std::vector<std::string> environment{"KELMORI_FIRST_FRAME_LOG=1"};
  for (const std::string& entry : inherited_environment()) {
    const std::string name = entry.substr(0, entry.find('='));
    // The program sees the test's display only, never the desktop the tests may run on.
    if (env.count(name) == 0 && name != "DISPLAY" && name != "WAYLAND_DISPLAY" &&
        name != "KELMORI_FIRST_FRAME_LOG") {
      environment.push_back(entry);
    }
  }
  // A name in `env` has already displaced the inherited entry, so an empty value leaves the
  // variable unset in the child rather than set to nothing.
  for (const auto& [name, value] : env) {
    if (!value.empty()) environment.push_back(name + "=" + value);
  }
  std::vector<std::string> command{KELMORI_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Truncating matters: window_ready reads this file from its start, and a line left by an earlier
  // run would pass for this one's.
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  m_pid = spawn(command, environment, &actions);
  posix_spawn_file_actions_destroy(&actions);
}

// Signals only a child that has not been reaped, since the system may give a reaped pid to another
// process.
Program::~Program() {
  if (running()) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

// The first waitpid that returns the pid also reaps the child, so the status is stored at once and
// later calls answer from m_exit. An exit with 1 is stored as 1, an end by SIGKILL as 128 + 9 =
// 137.
bool Program::running() {
  if (m_exit) return false;
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
  m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

std::optional<int> Program::wait_for_exit(std::chrono::milliseconds timeout) {
  // poll_for tests whether the optional holds a value, not the value itself, so exit status 0 ends
  // the wait too.
  return poll_for(timeout, [&]() -> std::optional<int> {
    if (running()) return {};
    return m_exit;
  });
}

void Program::signal(int number) {
  if (running()) kill(m_pid, number);
}

bool Program::window_ready() const {
  std::ifstream in(m_stderr_path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kFirstFrameLine, 0) == 0) return true;
  }
  return false;
}

std::optional<std::int64_t> Program::start_time_of_day() const {
  constexpr std::string_view kStart = "(time of day at start: ";
  std::ifstream in(m_stderr_path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(kStart);
    if (line.rfind(kFirstFrameLine, 0) != 0 || at == std::string::npos) continue;
    // For "(time of day at start: 1234)" parsing stops at the bracket and gives 1234. A line
    // without digits there is passed over.
    std::int64_t ticks = 0;
    const char* digits = line.c_str() + at + kStart.size();
    const auto [end, error] = std::from_chars(digits, line.c_str() + line.size(), ticks);
    if (error == std::errc() && end != digits) return ticks;
  }
  return std::nullopt;
}

std::optional<unsigned long> wait_for_window(VirtualDisplay& display, Program& program,
                                             std::chrono::milliseconds timeout) {
  // An exit ends this wait early, which is why window_ready is asked again below. The search for
  // the window then has a full timeout of its own, so the call can take up to twice `timeout`.
  const bool ready =
      poll_for(timeout, [&] { return program.window_ready() || !program.running(); });
  if (!ready || !program.window_ready()) return {};
  return poll_for(timeout, [&] { return display.find_window("Kelmori"); });
}

std::optional<PixelRect> picture_rect(const Screenshot& shot) {
  // The box starts inside out, so the first pixel that counts sets all four edges; `right` stays
  // -1 when there is none.
  int left = shot.width, right = -1, top = shot.height, bottom = -1;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const Rgb c = shot.at(x, y);
      // A little brightness still counts as black: 16, 16, 16 adds up to 48 and is left out, 17,
      // 16, 16 is not.
      if (c.r + c.g + c.b > 48) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return {};
  return PixelRect{left, top, right - left + 1, bottom - top + 1};
}

NativePicture read_native(const Screenshot& shot, const PixelRect& rect, int width, int height) {
  NativePicture picture{width, height, {}};
  picture.pixels.resize(static_cast<std::size_t>(width) * height);
  const auto nearest_to = [](const Rgb& c) {
    std::uint8_t nearest = 255;
    // The limit is 1728, and a colour has to be strictly nearer: 23 off in each channel gives 1587
    // and matches, 24 off gives 1728 and stays 255. Of two equally near colours the lower number
    // wins.
    int best = 3 * 24 * 24;  // farther than this from every colour: none of them
    for (int i = 0; i < 16; ++i) {
      const int dr = c.r - kPalette[i].r, dg = c.g - kPalette[i].g, db = c.b - kPalette[i].b;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < best) best = distance, nearest = static_cast<std::uint8_t>(i);
    }
    return nearest;
  };
  // Neighbours mostly share a colour: the last one's answer is kept.
  Rgb last = shot.width > 0 && shot.height > 0 ? shot.at(0, 0) : Rgb{};
  std::uint8_t last_nearest = nearest_to(last);
  for (int y = 0; y < height; ++y) {
    // Takes the screen row at the centre of native row y. With 200 rows shown in 960, row 0 reads
    // 960 / 400 = 2 and row 1 reads 2880 / 400 = 7, both rounded down.
    const int sy = rect.y + static_cast<int>((2LL * y + 1) * rect.h / (2LL * height));
    for (int x = 0; x < width; ++x) {
      const int sx = rect.x + static_cast<int>((2LL * x + 1) * rect.w / (2LL * width));
      std::uint8_t nearest = 255;
      // A picture larger than the window has centres off the screenshot; those pixels stay 255.
      if (sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height) {
        const Rgb c = shot.at(sx, sy);
        if (c.r != last.r || c.g != last.g || c.b != last.b) {
          last = c;
          last_nearest = nearest_to(c);
        }
        nearest = last_nearest;
      }
      picture.pixels[static_cast<std::size_t>(y) * width + x] = nearest;
    }
  }
  return picture;
}

void wait_a_moment() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The lines of a text, without SDL's notices about the disk audio driver.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Empty lines are kept, and a newline at the very end of the text adds no further entry.
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("CRITICAL:", 0) != 0 && line.rfind(kFirstFrameLine, 0) != 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace kelmori::testing
