/*
 * Keeps per-session state for the remote-desktop relay: each session name maps to the device's
 * current socket, the open technician sockets and a record of what the device sent. Device frames
 * are recorded, copied to the session's technicians and then passed to the observer; technician
 * frames go only to the device. Each method holds the one mutex just long enough to read or change
 * the map, and socket sends and the observer run after it is released.
 */
#include "plocha.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace devserver {

extern const unsigned char technik_html[];
extern const std::size_t technik_html_dlzka;

// The length comes from its own symbol, so the bytes are copied by count and not up to a
// terminator.
std::string technik_stranka() {
  return std::string(reinterpret_cast<const char*>(technik_html), technik_html_dlzka);
}

// Matches whole name=value pieces between '&' separators, so "r" does not match "rr=1". The first
// match is returned without percent-decoding, and both a missing parameter and an empty value give
// "". Example: target "/x?a=1&r=ab" with name "r" checks "a=1", then "r=ab", and returns "ab".
std::string parameter_dotazu(const std::string& ciel, const std::string& meno) {
  const auto q = ciel.find('?');
  if (q == std::string::npos) return {};
  const std::string dotaz = ciel.substr(q + 1);
  std::size_t i = 0;
  for (;;) {
    const auto amp = dotaz.find('&', i);
    const std::string cast = dotaz.substr(i, amp == std::string::npos ? std::string::npos : amp - i);
    if (cast.starts_with(meno + "=")) return cast.substr(meno.size() + 1);
    if (amp == std::string::npos) return {};
    i = amp + 1;
  }
}

// operator[] creates the session on first contact, and a new device socket replaces any earlier
// one, which is why zariadenie_odislo compares sockets.
void Relacie::zariadenie_prislo(const std::string& r, std::shared_ptr<SoketPlochy> s) {
  std::lock_guard g(zamok_);
  auto& st = relacie_[r];
  st.zariadenie = std::move(s);
  ++st.zaznam.pripojenia;
  st.zaznam.otvorene = true;
}

void Relacie::zariadenie_poslalo(const std::string& r, RamecPlochy f) {
  std::function<void(const std::string&, const RamecPlochy&)> pozorovatel;
  std::list<std::shared_ptr<SoketPlochy>> technici;
  {
    std::lock_guard g(zamok_);
    auto& st = relacie_[r];
    auto& prijate = st.zaznam.prijate;
    prijate.push_back(f);
    // Images and file chunks are kept only as far back as a test looks.
    if (!f.text && ++st.binarnych > binarnych_max) {
      auto it = std::find_if(prijate.begin(), prijate.end(), [](const RamecPlochy& x) { return !x.text; });
      prijate.erase(it);
      --st.binarnych;
    }
    // Copies are taken under the lock, so the sends and the observer below run unlocked and a
    // change to the technician list meanwhile does not affect this loop.
    pozorovatel = pozorovatel_;
    technici = st.technici;
  }
  for (const auto& t : technici) t->posli(f);
  if (pozorovatel) pozorovatel(r, f);
}

void Relacie::zariadenie_odislo(const std::string& r, const std::shared_ptr<SoketPlochy>& s, std::optional<int> kod) {
  std::lock_guard g(zamok_);
  auto& st = relacie_[r];
  // The close code is recorded even for a replaced socket, but only the current device socket
  // clears the open state, so a late close of an older socket leaves a newer connection marked
  // open.
  if (kod) st.zaznam.kod_zatvorenia = kod;
  if (st.zariadenie != s) return;
  st.zariadenie.reset();
  st.zaznam.otvorene = false;
}

void Relacie::technik_prisiel(const std::string& r, std::shared_ptr<SoketPlochy> s) {
  std::optional<RamecPlochy> info;
  {
    std::lock_guard g(zamok_);
    auto& st = relacie_[r];
    st.technici.push_back(s);
    st.zaznam.technikov = static_cast<int>(st.technici.size());
    // A technician who joins a running connection learns its displays from
    // the device's last "info".
    if (st.zariadenie) {
      // Scans newest first. Binary frames and text that is not a JSON object whose "t" is "info"
      // are skipped, and parse errors give a discarded value instead of an exception.
      for (auto it = st.zaznam.prijate.rbegin(); it != st.zaznam.prijate.rend(); ++it) {
        if (!it->text) continue;
        const auto j = nlohmann::json::parse(it->data, nullptr, false);
        if (j.is_object() && j.value("t", nlohmann::json()) == "info") {
          info = *it;
          break;
        }
      }
    }
  }
  // With no device socket open or no "info" recorded yet, the technician gets nothing here.
  if (info) s->posli(std::move(*info));
}

void Relacie::technik_odisiel(const std::string& r, const std::shared_ptr<SoketPlochy>& s) {
  std::lock_guard g(zamok_);
  auto& st = relacie_[r];
  st.technici.remove(s);
  st.zaznam.technikov = static_cast<int>(st.technici.size());
}

// False for an unknown session or one whose device socket is gone, and the frame is then dropped.
// True only means the frame was handed to the socket's queue.
bool Relacie::posli(const std::string& r, RamecPlochy f) {
  std::shared_ptr<SoketPlochy> s;
  {
    std::lock_guard g(zamok_);
    auto it = relacie_.find(r);
    if (it == relacie_.end() || !it->second.zariadenie) return false;
    s = it->second.zariadenie;
  }
  s->posli(std::move(f));
  return true;
}

bool Relacie::zatvor(const std::string& r) {
  std::shared_ptr<SoketPlochy> s;
  {
    std::lock_guard g(zamok_);
    auto it = relacie_.find(r);
    if (it == relacie_.end() || !it->second.zariadenie) return false;
    s = it->second.zariadenie;
  }
  s->zatvor();
  return true;
}

std::optional<Relacie::Zaznam> Relacie::zaznam(const std::string& r) const {
  std::lock_guard g(zamok_);
  auto it = relacie_.find(r);
  if (it == relacie_.end()) return std::nullopt;
  return it->second.zaznam;
}

// Returns the raw JSON text of each matching message in arrival order, read from the retained
// frames.
std::vector<std::string> Relacie::spravy(const std::string& r, const std::string& t) const {
  std::vector<std::string> v;
  std::lock_guard g(zamok_);
  auto it = relacie_.find(r);
  if (it == relacie_.end()) return v;
  for (const auto& f : it->second.zaznam.prijate) {
    if (!f.text) continue;
    const auto j = nlohmann::json::parse(f.data, nullptr, false);
    if (j.is_object() && j.value("t", nlohmann::json()) == t) v.push_back(f.data);
  }
  return v;
}

void Relacie::sleduj(std::function<void(const std::string&, const RamecPlochy&)> f) {
  std::lock_guard g(zamok_);
  pozorovatel_ = std::move(f);
}

}  // namespace devserver
