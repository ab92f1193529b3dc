// The support API of the loopback server: registration, the poll
// "/api/pair/podpora/me", one-time codes and the revoke of a grant. Each
// registration keeps its secret, its current code, the grant numbers the
// server lists and a session request waiting for the next poll.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server.hpp"

namespace devserver {

class PodporaApi {
 public:
  struct Registracia {
    std::string id;
    std::string tajomstvo;
    std::string kod;
    std::int64_t plati = 0;  // Unix seconds
    std::vector<std::uint64_t> trvale;
    std::string prikaz;  // answered once, by the next poll
    std::string technik;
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
  // A session request "vzdialena_plocha:<relacia>" for the next poll.
  void relacia_nastav(const std::string& id, const std::string& relacia, std::string technik);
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
};

// Unix seconds as "YYYY-MM-DDTHH:MM:SSZ".
std::string rfc3339(std::int64_t unix_s);

}  // namespace devserver
