// The support API of the loopback server: registration, the poll
// "/api/pair/podpora/me", one-time codes, the grant of permanent access and
// its revoke. Each registration keeps its secret, its current code, the
// grant numbers the server lists with what it knows of each grant, its
// sessions with their technician and company, and a session request waiting
// for the next poll.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server.hpp"

namespace devserver {

class PodporaApi {
 public:
  // A permanent grant as the server made it.
  struct Udelenie {
    std::uint64_t id = 0;
    std::string instancia;
    std::string rozsah;  // "technik" or "firma"
    std::optional<std::uint64_t> user_id;
    std::optional<std::uint64_t> workspace_id;
    std::string technik;
    std::string firma;
    std::string udelene_at;
    std::string overenie;
    std::string ucet;
  };
  // Who connects in a session; the company empty when the technician works
  // for none.
  struct RelaciaTechnika {
    std::string technik;
    std::string firma;
  };

  struct Registracia {
    std::string id;
    std::string tajomstvo;
    std::string kod;
    std::int64_t plati = 0;  // Unix seconds
    std::vector<std::uint64_t> trvale;
    std::string prikaz;  // answered once, by the next poll
    std::string technik;
    std::map<std::string, RelaciaTechnika> relacie;  // by session identifier
    std::vector<Udelenie> udelenia;                 // valid while listed in `trvale`
  };

  // Answers a request below "/api/pair/podpora/" (the socket aside);
  // nothing for any other path.
  std::optional<Odpoved> vybav(const Ziadost& z);
  // Whether a request names a registration ("?id=") and carries its secret.
  bool overeny(const Ziadost& z) const;

  // The ID the next registration gets (else nine random digits).
  void dalsie_id_nastav(std::string id);
  // How long a new code is valid (600 s unless set).
  void platnost_nastav(std::int64_t sekundy);
  // The clock of "plati" and "kod_plati" (the real one unless set).
  void cas_nastav(std::function<std::int64_t()> cas);

  std::vector<Registracia> registracie() const;
  std::optional<Registracia> registracia(const std::string& id) const;
  void trvale_nastav(const std::string& id, std::vector<std::uint64_t> ids);
  // A session request "vzdialena_plocha:<relacia>" for the next poll, of a
  // technician who connects for a company unless `firma` is empty.
  void relacia_nastav(const std::string& id, const std::string& relacia, std::string technik,
                      std::string firma = {});
  // The "nastavenie" message of a session of that registration: a grant the
  // server still lists that covers the technician or the company is claimed
  // (mode "trvaly"); otherwise the person at the computer is asked (mode
  // "obsluha") and a grant is offered, for the company too when there is
  // one. `potvrdene`: the server confirms the session. Nothing for a session
  // it does not know.
  std::optional<nlohmann::json> nastavenie(const std::string& id, const std::string& relacia,
                                           bool potvrdene) const;
  // Knows a registration made elsewhere (a second server of the same device).
  void registracia_pridaj(Registracia r);
  // Called on the server's thread with every poll before it is answered; it
  // may hold that poll (and the server) until it returns.
  void poll_sleduj(std::function<void()> pozorovatel);
  // Forgets a registration: its secret is answered 401 from now on.
  void zabudni(const std::string& id);
  // The revokes received: grant number and reason.
  std::vector<std::pair<std::uint64_t, std::string>> zrusene() const;

 private:
  std::int64_t teraz() const;
  mutable std::mutex zamok_;
  std::map<std::string, Registracia> registracie_;
  std::string dalsie_id_;
  std::int64_t platnost_ = 600;
  std::function<std::int64_t()> cas_;
  std::vector<std::pair<std::uint64_t, std::string>> zrusene_;
  std::function<void()> poll_pozorovatel_;
  std::uint64_t dalsi_grant_ = 1000;
  // Ids given out on first sight: technician → user id, company → workspace id.
  mutable std::map<std::string, std::uint64_t> pouzivatelia_;
  mutable std::map<std::string, std::uint64_t> pracoviska_;

  Odpoved udel(Registracia& r, const Ziadost& z);
  static const Udelenie* platne_udelenie(const Registracia& r, const RelaciaTechnika& t,
                                         std::uint64_t user_id, std::optional<std::uint64_t> workspace_id);
  std::uint64_t pouzivatel(const std::string& technik) const;
  std::optional<std::uint64_t> pracovisko(const std::string& firma) const;
};

// Unix seconds as "YYYY-MM-DDTHH:MM:SSZ".
std::string rfc3339(std::int64_t unix_s);

}  // namespace devserver
