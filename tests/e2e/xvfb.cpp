/*
 * Starts a virtual X server and, if asked, a window manager as child processes of the test. Serves
 * one HTML page over loopback HTTP. Offers X11 helpers: injecting keys and clicks through XTest,
 * finding a mapped window by its _NET_WM_NAME title and reading its rectangle on the root, reading
 * atom-list properties, taking a root screenshot through GDK, and locating a colour in the
 * resulting RGB bytes. Xvfb sets DISPLAY, and every later XOpenDisplay(nullptr) here goes to that
 * display; each helper opens its own short-lived connection through Spojenie.
 */
#include "xvfb.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace e2e {

// Xvfb is started with -displayfd so that it picks a free display number itself and writes it,
// ended by a newline, to the pipe; the parent's blocking read of that number doubles as the wait
// for the server to be ready.
Xvfb::Xvfb() {
  int rura[2];
  if (::pipe(rura) != 0) throw std::runtime_error("pipe");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(rura[0]);
    // Ends with the test, also when the test crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The pipe has no close-on-exec flag, so the write end stays open across execl and its number
    // is passed to Xvfb as text.
    const std::string fd = std::to_string(rura[1]);
    ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1400x900x24", "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(rura[1]);
  // Reads byte by byte up to the newline, so "1\n" gives ":1". If execl fails, the child exits
  // with 127 and the pipe closes with nothing written, which leaves cislo empty.
  std::string cislo;
  char c;
  while (::read(rura[0], &c, 1) == 1 && c != '\n') cislo += c;
  ::close(rura[0]);
  if (cislo.empty()) throw std::runtime_error("Xvfb did not start");
  displej_ = ":" + cislo;
  ::setenv("DISPLAY", displej_.c_str(), 1);
}

// Only a forked child (pid_ > 0) is signalled and then reaped, so the server is gone before the
// destructor returns.
Xvfb::~Xvfb() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

namespace {

// A connection of its own to the display of this process.
struct Spojenie {
  // Connects to the display named by DISPLAY; d stays null when no server answers, and every user
  // checks for that.
  Display* d = XOpenDisplay(nullptr);
  ~Spojenie() {
    if (d) XCloseDisplay(d);
  }
};

// The items of a window's property of the type in 32-bit format (ATOM,
// WINDOW…); none when it has none. An error (a window already gone) is the
// caller's to trap.
std::vector<unsigned long> vlastnost_32(Display* d, Window w, const char* meno, Atom typ) {
  Atom skutocny = None;
  int format = 0;
  unsigned long pocet = 0, zvysok = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> polozky;
  // Reads at most 64 32-bit units from offset 0, so a longer list comes back cut to its first 64
  // items; Xlib hands format-32 data back as an array of long, hence the unsigned long reading.
  if (XGetWindowProperty(d, w, XInternAtom(d, meno, False), 0, 64, False, typ, &skutocny, &format, &pocet, &zvysok,
                         &data) == Success &&
      data) {
    // A property of another type or format yields an empty list rather than misread bytes.
    if (skutocny == typ && format == 32) {
      const auto* p = reinterpret_cast<const unsigned long*>(data);
      polozky.assign(p, p + pocet);
    }
    XFree(data);
  }
  return polozky;
}

// Whether a window manager announces itself on the display's root window.
bool spravca_bezi() {
  Spojenie s;
  // Exactly one WINDOW in _NET_SUPPORTING_WM_CHECK counts as a running manager; a display that
  // cannot be reached counts as none.
  return s.d && vlastnost_32(s.d, DefaultRootWindow(s.d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).size() == 1;
}

}  // namespace

SpravcaOkien::SpravcaOkien(const std::string& meno) {
  // An empty name starts no manager and the constructor returns at once.
  if (meno.empty()) return;
  std::vector<std::string> argumenty;
  if (meno == "openbox") {
    argumenty = {"/usr/bin/openbox", "--sm-disable"};
  } else if (meno == "matchbox-window-manager") {
    argumenty = {"/usr/bin/matchbox-window-manager", "-use_titlebar", "no"};
  } else {
    throw std::runtime_error("unknown window manager " + meno);
  }
  // Built before the fork: the child of a process with threads only execs.
  std::vector<char*> argv;
  // argv points into the strings of argumenty, which live until execv in the child.
  for (auto& a : argumenty) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // Ends with the test, also when the test crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The manager's stdout and stderr go to /dev/null.
    const int nic = ::open("/dev/null", O_WRONLY);
    if (nic >= 0) {
      ::dup2(nic, 1);
      ::dup2(nic, 2);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Ready once it announces itself; a manager that ended or never came
  // fails the test's set-up.
  const auto koniec = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 20 ms, each time over a fresh connection, and reaps the child with WNOHANG to
  // notice that it exited before announcing itself.
  while (!spravca_bezi()) {
    int stav = 0;
    if (::waitpid(pid_, &stav, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error(meno + " ended at its start");
    }
    if (std::chrono::steady_clock::now() > koniec) throw std::runtime_error(meno + " did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

SpravcaOkien::~SpravcaOkien() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

// Binding port 0 on loopback lets the kernel choose a free port, which getsockname reads back for
// adresa(). The listening thread accepts until the destructor shuts the socket down and accept
// fails; it records each connection in spojenia_ and serves it on its own thread in vlakna_.
StrankaServer::StrankaServer(std::string html) : html_(std::move(html)) {
  soket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(soket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(soket_, 16) != 0)
    throw std::runtime_error("bind");
  socklen_t l = sizeof a;
  ::getsockname(soket_, reinterpret_cast<sockaddr*>(&a), &l);
  port_ = ntohs(a.sin_port);
  vlakno_ = std::thread([this] {
    for (;;) {
      const int k = ::accept(soket_, nullptr, nullptr);
      if (k < 0) return;
      // zamok_ is shared with obsluz, zadrz and the destructor.
      std::lock_guard g(zamok_);
      spojenia_.push_back(k);
      vlakna_.emplace_back([this, k] { obsluz(k); });
    }
  });
}

// One connection: one request, answered with the page (once released).
void StrankaServer::obsluz(int k) {
  char buf[4096];
  std::string ziadost;
  // Reads until the blank line that ends the headers, or until the peer closes or an error occurs;
  // any body is ignored.
  while (ziadost.find("\r\n\r\n") == std::string::npos) {
    const auto n = ::read(k, buf, sizeof buf);
    if (n <= 0) break;
    ziadost.append(buf, static_cast<std::size_t>(n));
  }
  {
    std::unique_lock g(zamok_);
    const auto a = ziadost.find(' ');
    // Records the request target, the text between the first and second spaces: "GET /a?b
    // HTTP/1.1" records "/a?b".
    if (a != std::string::npos) cesty_.push_back(ziadost.substr(a + 1, ziadost.find(' ', a + 1) - a - 1));
    // Waits while zadrz(true) holds answers back, until zadrz(false) releases them or the
    // destructor sets koniec_.
    zmena_.wait(g, [&] { return !drz_ || koniec_; });
  }
  // Every path gets the same page; Connection: close plus the write-side shutdown tell the client
  // the answer is complete.
  const std::string odpoved = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                              "Content-Length: " +
                              std::to_string(html_.size()) + "\r\nConnection: close\r\n\r\n" + html_;
  (void)!::write(k, odpoved.data(), odpoved.size());
  ::shutdown(k, SHUT_WR);
}

// The listener is shut first so that accept fails and vlakno_ can be joined; only after that do
// spojenia_ and vlakna_ stop growing, so they can be walked. Setting koniec_ wakes any handler
// still being held.
StrankaServer::~StrankaServer() {
  ::shutdown(soket_, SHUT_RDWR);
  ::close(soket_);
  vlakno_.join();
  {
    std::lock_guard g(zamok_);
    koniec_ = true;
    // A connection whose request never came ends its read.
    for (const int k : spojenia_) ::shutdown(k, SHUT_RDWR);
  }
  zmena_.notify_all();
  for (auto& v : vlakna_) v.join();
  // Descriptors are closed only after every handler has been joined, so none is closed while still
  // in use.
  for (const int k : spojenia_) ::close(k);
}

// While drz is true, handlers hold their answers; notify_all on release lets every held handler
// answer at once.
void StrankaServer::zadrz(bool drz) {
  {
    std::lock_guard g(zamok_);
    drz_ = drz;
  }
  zmena_.notify_all();
}

std::vector<std::string> StrankaServer::cesty() const {
  std::lock_guard g(zamok_);
  // Returns a copy, so the caller may read it while handlers keep appending.
  return cesty_;
}

std::string StrankaServer::adresa() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// Runs the default GLib main context without blocking while waiting for podmienka, checking it
// before and after each burst of pending events and sleeping 10 ms between rounds. It returns true
// as soon as the condition holds, and after limit it makes one last check.
bool pumpuj_kym(const std::function<bool()>& podmienka, std::chrono::milliseconds limit) {
  const auto koniec = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < koniec) {
    if (podmienka()) return true;
    // Within the limit also while events keep coming (a window of the test
    // under a flood of input).
    while (std::chrono::steady_clock::now() < koniec && g_main_context_iteration(nullptr, FALSE)) {
    }
    if (podmienka()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return podmienka();
}

namespace {

std::string vlastnost_textu(Display* d, Window w, Atom vlastnost, Atom typ) {
  Atom skutocny = None;
  int format = 0;
  unsigned long pocet = 0, zvysok = 0;
  unsigned char* data = nullptr;
  std::string text;
  // Reads up to 1024 32-bit units, that is up to 4096 bytes of an 8-bit text property; a different
  // type or format gives an empty string.
  if (XGetWindowProperty(d, w, vlastnost, 0, 1024, False, typ, &skutocny, &format, &pocet, &zvysok, &data) ==
          Success &&
      data) {
    if (skutocny == typ && format == 8) text.assign(reinterpret_cast<const char*>(data), pocet);
    XFree(data);
  }
  return text;
}

// The mapped window with the title under `w`, or None.
Window hladaj_okno(Display* d, Window w, const std::string& titulok, Atom meno, Atom utf8) {
  // Depth-first search: the window itself matches if it is viewable and carries the title;
  // otherwise its children are searched in XQueryTree order, and the first match wins.
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && vlastnost_textu(d, w, meno, utf8) == titulok)
    return w;
  Window koren = 0, rodic = 0;
  Window* deti = nullptr;
  unsigned pocet = 0;
  if (!XQueryTree(d, w, &koren, &rodic, &deti, &pocet)) return None;
  Window najdene = None;
  for (unsigned i = 0; i < pocet && najdene == None; ++i) najdene = hladaj_okno(d, deti[i], titulok, meno, utf8);
  if (deti) XFree(deti);
  return najdene;
}

}  // namespace

// Presses all keys in order, then releases them in reverse, like a chord: {"Control_L","a"}
// presses Control then a, and releases a then Control. A name with no keysym or no keycode fails
// before any event is sent.
bool klavesy_stlac(const std::vector<std::string>& klavesy) {
  Spojenie s;
  if (!s.d) return false;
  int udalost = 0, chyba = 0, hlavna = 0, vedlajsia = 0;
  if (!XTestQueryExtension(s.d, &udalost, &chyba, &hlavna, &vedlajsia)) return false;
  std::vector<KeyCode> kody;
  for (const auto& k : klavesy) {
    const KeySym symbol = XStringToKeysym(k.c_str());
    const KeyCode kod = symbol == NoSymbol ? 0 : XKeysymToKeycode(s.d, symbol);
    if (!kod) return false;
    kody.push_back(kod);
  }
  for (const KeyCode k : kody) XTestFakeKeyEvent(s.d, k, True, CurrentTime);
  for (auto it = kody.rbegin(); it != kody.rend(); ++it) XTestFakeKeyEvent(s.d, *it, False, CurrentTime);
  XSync(s.d, False);
  return true;
}

bool okno_s_titulkom(const std::string& titulok) {
  Spojenie s;
  if (!s.d) return false;
  return hladaj_okno(s.d, DefaultRootWindow(s.d), titulok, XInternAtom(s.d, "_NET_WM_NAME", False),
                     XInternAtom(s.d, "UTF8_STRING", False)) != None;
}

std::optional<Obdlznik> okno_obdlznik(const std::string& titulok) {
  Spojenie s;
  if (!s.d) return std::nullopt;
  const Window koren = DefaultRootWindow(s.d);
  const Window w = hladaj_okno(s.d, koren, titulok, XInternAtom(s.d, "_NET_WM_NAME", False),
                               XInternAtom(s.d, "UTF8_STRING", False));
  XWindowAttributes a{};
  if (w == None || !XGetWindowAttributes(s.d, w, &a)) return std::nullopt;
  int x = 0, y = 0;
  Window dieta = None;
  // XGetWindowAttributes gives the position relative to the parent, so the origin is translated to
  // root coordinates instead.
  if (!XTranslateCoordinates(s.d, w, koren, 0, 0, &x, &y, &dieta)) return std::nullopt;
  return Obdlznik{x, y, a.width, a.height};
}

// Returns the bounding box of the pixels within squared RGB distance under 64 of (r,g,b),
// searching kde clipped to the image, whose height is derived from the byte count. Target
// (100,100,100) matches (104,104,104) at distance 48 but not (108,100,100) at 64. Fewer than
// najmenej matching pixels gives none.
std::optional<Obdlznik> obdlznik_farby(const std::string& rgb, int sirka, const Obdlznik& kde, int r, int g, int b,
                                       std::size_t najmenej) {
  if (sirka <= 0) return std::nullopt;
  const int vyska = static_cast<int>(rgb.size() / 3 / static_cast<std::size_t>(sirka));
  int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  std::size_t n = 0;
  for (int y = std::max(kde.y, 0); y < std::min(kde.y + kde.h, vyska); ++y) {
    for (int x = std::max(kde.x, 0); x < std::min(kde.x + kde.w, sirka); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(sirka) + static_cast<std::size_t>(x)) * 3;
      const int dr = static_cast<unsigned char>(rgb[i]) - r, dg = static_cast<unsigned char>(rgb[i + 1]) - g,
                db = static_cast<unsigned char>(rgb[i + 2]) - b;
      if (dr * dr + dg * dg + db * db >= 64) continue;
      ++n;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (n < najmenej) return std::nullopt;
  return Obdlznik{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

std::optional<std::pair<int, int>> stred_farby(const std::string& rgb, int sirka, const Obdlznik& kde, int r, int g,
                                               int b, std::size_t najmenej) {
  const auto o = obdlznik_farby(rgb, sirka, kde, r, g, b, najmenej);
  if (!o) return std::nullopt;
  return stred(*o);
}

// The centre rounds toward the top-left: x=10 with w=4 gives 11, and with w=5 gives 12.
std::pair<int, int> stred(const Obdlznik& o) { return {o.x + (o.w - 1) / 2, o.y + (o.h - 1) / 2}; }

std::string popis(const Obdlznik& o) {
  return std::to_string(o.w) + "×" + std::to_string(o.h) + " at " + std::to_string(o.x) + "," + std::to_string(o.y);
}

std::vector<std::string> atomy_vlastnosti(unsigned long okno, const char* vlastnost) {
  Spojenie s;
  std::vector<std::string> mena;
  if (!s.d) return mena;
  // A window already gone has none: its error is dropped.
  auto* povodna = XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  for (const unsigned long a : vlastnost_32(s.d, okno, vlastnost, XA_ATOM)) {
    if (char* meno = XGetAtomName(s.d, a)) {
      mena.emplace_back(meno);
      XFree(meno);
    }
  }
  XSync(s.d, False);
  XSetErrorHandler(povodna);
  return mena;
}

bool klikni(int x, int y) {
  Spojenie s;
  if (!s.d) return false;
  int udalost = 0, chyba = 0, hlavna = 0, vedlajsia = 0;
  if (!XTestQueryExtension(s.d, &udalost, &chyba, &hlavna, &vedlajsia)) return false;
  // Screen -1 means the pointer's current screen; the sync before the button makes the press land
  // at the new position.
  XTestFakeMotionEvent(s.d, -1, x, y, CurrentTime);
  XSync(s.d, False);
  XTestFakeButtonEvent(s.d, 1, True, CurrentTime);
  XTestFakeButtonEvent(s.d, 1, False, CurrentTime);
  XSync(s.d, False);
  return true;
}

// Captures the whole root window of GDK's default display and saves it as PNG, after creating the
// parent directories with errors ignored. When pixely is given, it is filled with tightly packed
// RGB rows, dropping any alpha channel and row padding. Returns whether the PNG was saved.
bool snimka_uloz(const std::filesystem::path& subor, std::string* pixely, int* sirka, int* vyska) {
  GdkWindow* koren = gdk_get_default_root_window();
  const int w = gdk_window_get_width(koren), h = gdk_window_get_height(koren);
  GdkPixbuf* obraz = gdk_pixbuf_get_from_window(koren, 0, 0, w, h);
  if (!obraz) return false;
  std::error_code ec;
  std::filesystem::create_directories(subor.parent_path(), ec);
  const bool ok = gdk_pixbuf_save(obraz, subor.c_str(), "png", nullptr, nullptr);
  if (pixely) {
    pixely->clear();
    const int kanaly = gdk_pixbuf_get_n_channels(obraz), riadok = gdk_pixbuf_get_rowstride(obraz);
    const guchar* p = gdk_pixbuf_get_pixels(obraz);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixely->append(reinterpret_cast<const char*>(p + y * riadok + x * kanaly), 3);
    if (sirka) *sirka = w;
    if (vyska) *vyska = h;
  }
  g_object_unref(obraz);
  return ok;
}

std::size_t pocet_farby(const std::string& rgb, int r, int g, int b) {
  std::size_t n = 0;
  // Uses the same closeness test as obdlznik_farby over the whole buffer; a trailing partial pixel
  // is skipped.
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const int dr = static_cast<unsigned char>(rgb[i]) - r, dg = static_cast<unsigned char>(rgb[i + 1]) - g,
              db = static_cast<unsigned char>(rgb[i + 2]) - b;
    if (dr * dr + dg * dg + db * db < 64) ++n;
  }
  return n;
}

}  // namespace e2e
