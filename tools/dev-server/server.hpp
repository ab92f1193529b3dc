// A loopback administration server (Beast, 127.0.0.1, a free port): pairing
// by code, the device assignment with a waiting command, the command report,
// screenshot and telemetry uploads, and the nudge socket with its modes; and
// the support API with its own signal socket (podpora.hpp); the session
// sockets with their technician side (plocha.hpp). Everything it
// receives is recorded for tests to look at.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace devserver {

class PodporaApi;
class AktualizacieApi;
class Relacie;
class KioskStranky;

struct Ziadost {
  std::string metoda;
  std::string cesta;                           // the target as sent
  std::map<std::string, std::string> hlavicky;  // names in lower case
  std::string telo;
  std::string sni;  // the name the client sent in TLS, empty without
  std::chrono::steady_clock::time_point kedy;  // when it was read
  bool ma_hlavicku(const std::string& meno) const { return hlavicky.count(meno) > 0; }
};

// A fixed answer for a path, in place of the server's own logic.
struct Odpoved {
  int stav = 200;
  std::string telo;
  std::string typ = "application/json";
  std::vector<std::pair<std::string, std::string>> hlavicky;  // a "Date" here replaces the server's
  std::string surova;  // when set: these bytes are written as they are and the connection closes
  // When set: each text is written as it is, followed by its pause; then the
  // connection closes (a long pause holds it open without sending).
  std::vector<std::pair<std::string, std::chrono::milliseconds>> casti;
  // When set: a pause of `casti` also ends once this answers true.
  std::function<bool()> uvolnene;
};

enum class SignalRezim {
  podnet,    // accepts, answers pings, sends nudges on request
  ticho,     // accepts, then never reads nor writes (no pongs)
  zatvor,    // accepts, then closes with a close code
  odmietni,  // answers the upgrade with an HTTP status
  zasekni,   // never answers the upgrade request
  hluchy,    // accepts, reads frames but answers nothing (no pongs, no close reply)
};

struct TlsNastavenie {
  std::string cert_pem;
  std::string kluc_pem;
  int max_verzia = 0;  // e.g. TLS1_2_VERSION; 0: the library's highest
};

class Server {
 public:
  explicit Server(std::optional<TlsNastavenie> tls = std::nullopt, unsigned short port = 0);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  unsigned short port() const;
  std::string adresa() const;  // "http://127.0.0.1:<port>" or https

  // Pairing.
  std::string kod() const;
  void kod_nastav(std::string kod);
  std::string token() const;
  void zariadenie_nastav(std::int64_t id, std::string nazov);

  // "/api/pair/me": the assignment object, a command waiting until it is
  // reported, and the answer that the device was removed.
  void priradenie_nastav(nlohmann::json priradenie);
  void prikaz_nastav(std::string prikaz);
  void odpoj(bool odpojene = true);

  void odpoved_nastav(const std::string& cesta, Odpoved o);
  void odpoved_zrus(const std::string& cesta);

  // Called (on the server's thread) with every command report, telemetry
  // report and screenshot as it arrives, after it was recorded.
  void hlasenia_sleduj(std::function<void(const Ziadost&)> pozorovatel);

  // Requests received, optionally only those of a path (without query).
  std::vector<Ziadost> ziadosti(const std::string& cesta = "") const;
  std::size_t pocet(const std::string& cesta) const;

  // The nudge socket.
  void signal_rezim(SignalRezim rezim, int stav = 401, int kod_zatvorenia = 1000);
  void podnet_posli(const std::string& text = R"({"t":"poll"})");
  int signal_pokusy() const;     // upgrade requests seen
  int signal_pripojenia() const;  // connections accepted
  int signal_otvorene() const;    // accepted and still open
  int signal_zatvorenia() const;  // close frames received in the mode `hluchy`

  // The support API, and the support signal socket with the same modes.
  PodporaApi& podpora();
  // The remote-desktop sessions: the device's session sockets and the
  // technician's side (plocha.hpp).
  Relacie& plocha();
  // The kiosk page and the attendance site, at "http://localhost:<port>".
  KioskStranky& stranky();
  // The update service below "/aktualizacie/klient".
  AktualizacieApi& aktualizacie();
  std::string adresa_stranok() const;
  void podpora_signal_rezim(SignalRezim rezim, int stav = 401, int kod_zatvorenia = 1000);
  void podpora_podnet_posli(const std::string& text = R"({"t":"poll"})");
  int podpora_signal_pokusy() const;
  int podpora_signal_pripojenia() const;
  int podpora_signal_otvorene() const;
  int podpora_signal_zatvorenia() const;

  // Waits until the condition holds (checked every 10 ms) or the time runs out.
  static bool pockaj(const std::function<bool()>& podmienka, std::chrono::milliseconds limit);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
