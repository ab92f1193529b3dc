// Test helpers: a private Xvfb, a loopback page server, waiting on the GTK
// loop and a screenshot of the display.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

// Starts Xvfb on a free display and sets DISPLAY for this process.
class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  const std::string& displej() const { return displej_; }

 private:
  pid_t pid_ = -1;
  std::string displej_;
};

// A window manager on the display of this process, started when the display
// has no other: "openbox", "matchbox-window-manager" (without title bars, as
// kiosks run it), or none for an empty name. Ready once it manages the
// display; ended with the object, and with the test when the test crashes.
class SpravcaOkien {
 public:
  explicit SpravcaOkien(const std::string& meno);
  ~SpravcaOkien();
  SpravcaOkien(const SpravcaOkien&) = delete;
  SpravcaOkien& operator=(const SpravcaOkien&) = delete;

 private:
  pid_t pid_ = -1;
};

// Serves one HTML page on 127.0.0.1 (port 0) to every GET, never to be
// kept in a cache.
class StrankaServer {
 public:
  explicit StrankaServer(std::string html);
  ~StrankaServer();
  std::string adresa() const;  // "http://127.0.0.1:PORT/"

  // While held, a request is read and noted but answered only once the
  // server is released (or ends): a page whose load takes that long.
  void zadrz(bool drz);
  // The paths of the requests read so far, oldest first.
  std::vector<std::string> cesty() const;

 private:
  void obsluz(int spojenie);

  int soket_ = -1;
  int port_ = 0;
  std::string html_;
  mutable std::mutex zamok_;
  std::condition_variable zmena_;
  bool drz_ = false;
  bool koniec_ = false;
  std::vector<std::string> cesty_;
  std::vector<int> spojenia_;
  std::vector<std::thread> vlakna_;
  std::thread vlakno_;
};

// Runs the GTK loop until the condition holds or the time runs out.
// How many pixels of packed RGB lie within a small distance of the colour.
std::size_t pocet_farby(const std::string& rgb, int r, int g, int b);

bool pumpuj_kym(const std::function<bool()>& podmienka, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Presses the keys (X keysym names such as "Super_L", "k") one after another
// through XTest and releases them in reverse order, as a person would press
// a shortcut; false when the display has no XTest or a name is unknown.
bool klavesy_stlac(const std::vector<std::string>& klavesy);

// Whether a mapped top-level window with the title (UTF-8) is on the display.
bool okno_s_titulkom(const std::string& titulok);

// Where a mapped top-level window with the title lies on the display.
struct Obdlznik {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Obdlznik&) const = default;
};
// Its middle pixel.
std::pair<int, int> stred(const Obdlznik& o);
// "w×h at x,y", for messages.
std::string popis(const Obdlznik& o);
std::optional<Obdlznik> okno_obdlznik(const std::string& titulok);

// The bounds of the pixels of a colour within a part of a screenshot (packed
// RGB of the given width); nothing when fewer than `najmenej` pixels match.
std::optional<Obdlznik> obdlznik_farby(const std::string& rgb, int sirka, const Obdlznik& kde, int r, int g, int b,
                                       std::size_t najmenej = 100);
// The middle of those bounds.
std::optional<std::pair<int, int>> stred_farby(const std::string& rgb, int sirka, const Obdlznik& kde, int r, int g,
                                               int b, std::size_t najmenej = 100);

// The names of the atoms in an X window's property of type ATOM
// ("_NET_WM_STATE", "_NET_WM_WINDOW_TYPE"…), as another client reads them;
// none when the window has no such property or is gone.
std::vector<std::string> atomy_vlastnosti(unsigned long okno, const char* vlastnost);

// Clicks the first button at a point of the display through XTest.
bool klikni(int x, int y);

// Saves a screenshot of the whole display as PNG; answers whether it worked
// and, through `pixely`, the RGB bytes with their width and height.
bool snimka_uloz(const std::filesystem::path& subor, std::string* pixely = nullptr, int* sirka = nullptr,
                 int* vyska = nullptr);

}  // namespace e2e
