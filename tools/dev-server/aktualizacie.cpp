/*
 * Keeps one release per channel under `zamok_` and answers requests for a channel's manifest or
 * archive from it. Publishing replaces the channel's release, and the mode set by
 * `stahovanie_nastav` decides how `vybav` splits the archive. Each `pomale` response holds the
 * release flag current when it was built, so `stahovanie_uvolni` ends its pause while a later
 * `stahovanie_nastav` gives new responses a fresh flag.
 */
#include "aktualizacie.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace devserver {

namespace {

constexpr std::string_view koren = "/aktualizacie/klient/";

std::optional<std::string> subor_citaj(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return std::nullopt;
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Only "test" gets a prefix; every other channel, "stabilny" included, is served at the root, and
// in `vybav` the first such channel in key order wins.
std::string kanal_cesty(const std::string& kanal) { return kanal == "test" ? "test/" : ""; }

}  // namespace

void AktualizacieApi::zverejni(const std::string& kanal, Vydanie v) {
  std::lock_guard g(zamok_);
  vydania_[kanal] = std::move(v);
}

void AktualizacieApi::zrus(const std::string& kanal) {
  std::lock_guard g(zamok_);
  vydania_.erase(kanal);
}

std::optional<std::string> AktualizacieApi::priecinok_zverejni(const std::string& kanal,
                                                               const std::string& priecinok) {
  const std::filesystem::path p(priecinok);
  const auto text = subor_citaj(p / "latest.json");
  if (!text) return "chýba " + (p / "latest.json").string();
  Vydanie v;
  // Parsing without exceptions yields a discarded value on bad JSON, which the object check below
  // rejects.
  v.manifest = nlohmann::json::parse(*text, nullptr, false);
  if (!v.manifest.is_object() || !v.manifest.contains("platforms") || !v.manifest["platforms"].is_object()) {
    return "latest.json nie je manifest";
  }
  // Entries without a string "url" are skipped; with several archives the last one read is kept.
  for (auto& [kluc, polozka] : v.manifest["platforms"].items()) {
    if (!polozka.is_object() || !polozka.value("url", nlohmann::json()).is_string()) continue;
    const std::string url = polozka["url"].get<std::string>();
    // The file name follows the last '/', e.g. "a/b/c.tar.gz" gives "c.tar.gz"; with no '/', npos
    // + 1 wraps to 0 and the whole url is used.
    const auto archiv = subor_citaj(p / url.substr(url.rfind('/') + 1));
    if (!archiv) return "chýba balík " + url;
    v.archiv = *archiv;
  }
  if (v.archiv.empty()) return "manifest nemenuje žiadny balík";
  zverejni(kanal, std::move(v));
  return std::nullopt;
}

void AktualizacieApi::stahovanie_nastav(Stahovanie s, std::chrono::milliseconds pauza) {
  std::lock_guard g(zamok_);
  stahovanie_ = s;
  pauza_ = pauza;
  uvolnene_ = std::make_shared<std::atomic<bool>>(false);
}

void AktualizacieApi::stahovanie_uvolni() {
  std::lock_guard g(zamok_);
  uvolnene_->store(true);
}

std::optional<Odpoved> AktualizacieApi::vybav(const Ziadost& z) {
  // The query string is dropped before matching.
  const std::string cesta = z.cesta.substr(0, z.cesta.find('?'));
  if (!cesta.starts_with(koren)) return std::nullopt;
  const std::string zvysok = cesta.substr(koren.size());
  Odpoved nenajdene;
  nenajdene.stav = 404;
  nenajdene.telo = R"({"statusMessage":"Nenájdené"})";
  const auto host = z.hlavicky.find("host");
  std::lock_guard g(zamok_);
  const std::string zaklad = "http://" + (host != z.hlavicky.end() ? host->second : std::string("127.0.0.1"));
  for (const auto& [kanal, v] : vydania_) {
    const std::string predpona = kanal_cesty(kanal);
    if (zvysok == predpona + "latest.json") {
      nlohmann::json m = v.manifest;
      for (auto& [kluc, polozka] : m["platforms"].items()) {
        if (polozka.is_object()) polozka["url"] = zaklad + std::string(koren) + predpona + "balik.tar.gz";
      }
      Odpoved o;
      o.telo = m.dump();
      return o;
    }
    if (zvysok == predpona + "balik.tar.gz") {
      // In the split modes the status line and headers travel inside the first part, announcing
      // the full length; e.g. 1001 bytes send 500, then 501 only in `pomale`.
      const std::string hlava = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                std::to_string(v.archiv.size()) + "\r\nConnection: close\r\n\r\n";
      Odpoved o;
      o.typ = "application/octet-stream";
      if (stahovanie_ == Stahovanie::cele) {
        o.telo = v.archiv;
        return o;
      }
      const std::size_t pol = v.archiv.size() / 2;
      o.casti.emplace_back(hlava + v.archiv.substr(0, pol),
                           stahovanie_ == Stahovanie::pomale ? pauza_ : std::chrono::hours(24));
      if (stahovanie_ == Stahovanie::pomale) {
        o.casti.emplace_back(v.archiv.substr(pol), std::chrono::milliseconds(0));
        o.uvolnene = [u = uvolnene_] { return u->load(); };
      }
      return o;
    }
  }
  return nenajdene;
}

}  // namespace devserver
