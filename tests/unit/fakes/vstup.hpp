// An input platform that records what would be posted, one line an event.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platforma/vstup.hpp"

namespace test {

class ZaznamovyVstup : public platforma::VstupSystemu {
 public:
  bool mozne() override { return mozne_.load(); }
  bool pohyb(int x, int y) override {
    return zaznam("pohyb " + std::to_string(x) + "," + std::to_string(y), [&](platforma::StavMysi& m) {
      // The system keeps the pointer on the screen.
      m.x = std::clamp(x, 0, sirka_ - 1);
      m.y = std::clamp(y, 0, vyska_ - 1);
    });
  }
  bool tlacidlo(int t, bool dole) override {
    return zaznam("tlacidlo " + std::to_string(t) + (dole ? " dole" : " hore"), [&](platforma::StavMysi& m) {
      const unsigned b = t >= 1 && t <= 3 ? 1u << (t - 1) : 0u;
      m.tlacidla = dole ? m.tlacidla | b : m.tlacidla & ~b;
    });
  }
  // The pointer as the system would tell it: nothing until `mys_sleduj`.
  std::optional<platforma::StavMysi> mys() override {
    std::function<void(const std::string&)> po;
    std::function<void(int)> po_citani;
    std::string udalost;
    std::optional<platforma::StavMysi> m;
    int citanie = 0;
    {
      std::lock_guard g(zamok_);
      if (!sledovana_) return std::nullopt;
      m = mys_;
      citanie = citani_++;
      po_citani = po_citani_;
      if (neoznamena_) {
        neoznamena_ = false;
        po = po_udalosti_;
        udalost = udalosti_.back();
      }
    }
    if (po) po(udalost);
    if (po_citani) po_citani(citanie);
    return m;
  }
  std::pair<int, int> ciel_pohybu(int x, int y) override {
    std::lock_guard g(zamok_);
    return {std::clamp(x, 0, sirka_ - 1), std::clamp(y, 0, vyska_ - 1)};
  }
  // While exclusive, what the person does through `osoba` waits, as another
  // program's input waits for a grabbed X server.
  void vyhradne(bool zapnut) override {
    std::lock_guard g(zamok_);
    vyhradne_ = zapnut;
    if (!zapnut && odlozena_) {
      mys_ = *odlozena_;
      odlozena_.reset();
    }
  }
  bool koliesko(int dx, int dy) override {
    return zaznam("koliesko " + std::to_string(dx) + "," + std::to_string(dy));
  }
  bool klaves(std::uint32_t ks, bool dole) override {
    char buf[32];
    std::snprintf(buf, sizeof buf, "klaves %#x %s", ks, dole ? "dole" : "hore");
    return zaznam(buf);
  }
  bool znak(char32_t c) override {
    char buf[32];
    std::snprintf(buf, sizeof buf, "znak U+%04X", static_cast<unsigned>(c));
    return zaznam(buf);
  }

  std::vector<std::string> udalosti() {
    std::lock_guard g(zamok_);
    return udalosti_;
  }
  // The n-th event from now on (0: the next one) fails.
  void zlyhaj_na(int n) {
    std::lock_guard g(zamok_);
    zlyhaj_ = n;
  }
  // Set by the test while the session reads it on a runtime thread.
  std::atomic<bool> mozne_{true};

  // From now on the pointer can be read: it starts at `m` on a screen of
  // w × h, follows the posted events and what the person does.
  void mys_sleduj(platforma::StavMysi m, int w, int h) {
    std::lock_guard g(zamok_);
    sledovana_ = true;
    mys_ = m;
    sirka_ = w;
    vyska_ = h;
  }
  // The person at the computer moves the pointer or presses its buttons
  // (through another program's connection: it waits for an exclusive
  // section to end).
  void osoba(platforma::StavMysi m) {
    std::lock_guard g(zamok_);
    if (vyhradne_)
      odlozena_ = m;
    else
      mys_ = m;
  }
  // The same with a device of the system's own, whose input does not wait.
  void osoba_hned(platforma::StavMysi m) {
    std::lock_guard g(zamok_);
    mys_ = m;
  }
  // Called after each reading of the pointer with its number (0 the first).
  void po_citani(std::function<void(int)> f) {
    std::lock_guard g(zamok_);
    po_citani_ = std::move(f);
  }
  // Called right after each event took effect, before anything else.
  void hned_po_udalosti(std::function<void(const std::string&)> f) {
    std::lock_guard g(zamok_);
    hned_po_ = std::move(f);
  }
  // Called with each event posted once the pointer has next been read
  // after it, and after that reading: the person acting between the
  // injector's look at where its event left the pointer and its next event.
  void po_udalosti(std::function<void(const std::string&)> f) {
    std::lock_guard g(zamok_);
    po_udalosti_ = std::move(f);
  }

 private:
  bool zaznam(std::string u, const std::function<void(platforma::StavMysi&)>& zmena = nullptr) {
    std::function<void(const std::string&)> hned_po;
    {
      std::lock_guard g(zamok_);
      if (zlyhaj_ == 0) {
        zlyhaj_ = -1;
        return false;
      }
      if (zlyhaj_ > 0) --zlyhaj_;
      if (zmena) zmena(mys_);
      udalosti_.push_back(u);
      neoznamena_ = true;
      hned_po = hned_po_;
    }
    if (hned_po) hned_po(u);
    return true;
  }
  std::mutex zamok_;
  std::vector<std::string> udalosti_;
  int zlyhaj_ = -1;
  bool sledovana_ = false;
  platforma::StavMysi mys_;
  int sirka_ = 0, vyska_ = 0;
  std::function<void(const std::string&)> po_udalosti_;
  std::function<void(int)> po_citani_;
  std::function<void(const std::string&)> hned_po_;
  bool neoznamena_ = false;
  int citani_ = 0;
  bool vyhradne_ = false;
  std::optional<platforma::StavMysi> odlozena_;
};

}  // namespace test
