// The desktop shell on GTK 3 and WebKitGTK 4.1: the main-thread loop, web-view
// windows, the command bridge, the app's own origin served from the embedded
// files, the menu-bar item (ayatana-appindicator), global shortcuts
// (keybinder) and notifications (libnotify).
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platforma/hlavne_vlakno.hpp"
#include "platforma/shell.hpp"

namespace platforma::gtk {

// Opens the display and sets GTK up; false when there is none to open.
bool displej_otvor();

// The main thread: the GTK loop of the process's main thread.
class HlavneVlaknoGtk : public HlavneVlakno {
 public:
  HlavneVlaknoGtk();
  void posli(std::function<void()> praca) override;
  bool som_hlavne() const override;
  int spusti() override;
  void ukonci(int kod) override;
  // Told about an exception that escaped queued work (the loop goes on).
  void chyby_obsluhuj(std::function<void(std::exception_ptr)> f) { chyba_ = std::move(f); }

 private:
  std::thread::id vlakno_;
  std::atomic<bool> koniec_{false};
  std::atomic<bool> bezi_{false};
  std::atomic<int> kod_{0};
  std::function<void(std::exception_ptr)> chyba_;
};

// What the shell is built with.
struct Zostava {
  std::string produkt;
  std::string identifikator;
  // Shell operations each window's page may call through the bridge
  // ("event:listen", "window:start-dragging"…), by window label.
  std::map<std::string, std::set<std::string>> opravnenia;
  // Where the web views keep their data (cookies); empty: the system default.
  std::filesystem::path data_webu;
  // Where the menu-bar item keeps its icon files: a folder inside a private
  // folder that only this running instance uses; empty: the item shows no
  // icon.
  std::filesystem::path priecinok_ikon = {};
};

// Builds the shell; the display must be open. The shell lives until the end
// of the process.
std::shared_ptr<Shell> shell_vytvor(Zostava zostava, std::shared_ptr<HlavneVlaknoGtk> hlavne);

}  // namespace platforma::gtk
