// The update service of the loopback server: below "/aktualizacie/klient" it
// answers "latest.json" (stable channel) and "test/latest.json" with the
// release published for the channel, and the release's signed archive. The
// archive's address in the manifest names this server as the client reached
// it. A folder made by scripts/balik (its latest.json with the archive and
// its signature) can be published as it is.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server.hpp"

namespace devserver {

class AktualizacieApi {
 public:
  struct Vydanie {
    nlohmann::json manifest;  // as published; the platforms' "url" is rewritten when served
    std::string archiv;       // the archive's bytes
  };

  // How the archive is sent.
  enum class Stahovanie {
    cele,       // at once
    pomale,     // half, a pause of `pauza`, then the rest
    zasekni,    // half, then nothing more (the connection stays open)
  };

  // Publishes a release for the channel ("stabilny" or "test").
  void zverejni(const std::string& kanal, Vydanie v);
  void zrus(const std::string& kanal);
  // Publishes the folder's "latest.json" and the archive it names (by the
  // file name of its "url"). Answers an error text, or nothing.
  std::optional<std::string> priecinok_zverejni(const std::string& kanal, const std::string& priecinok);
  void stahovanie_nastav(Stahovanie s, std::chrono::milliseconds pauza = std::chrono::milliseconds(0));
  // Ends the pause of the archives being sent `pomale` now, and of those
  // sent so until the next `stahovanie_nastav`.
  void stahovanie_uvolni();

  // Answers a request below "/aktualizacie/klient/"; nothing for any other path.
  std::optional<Odpoved> vybav(const Ziadost& z);

 private:
  std::mutex zamok_;
  std::map<std::string, Vydanie> vydania_;
  Stahovanie stahovanie_ = Stahovanie::cele;
  std::chrono::milliseconds pauza_{0};
  std::shared_ptr<std::atomic<bool>> uvolnene_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace devserver
