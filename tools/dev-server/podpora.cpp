/*
 * Simulates the support-pairing API of the dev server: devices register, then poll, ask for
 * one-time codes and manage permanent access grants through JSON requests that carry the
 * registration id in the query and a bearer secret. Test code prepares state through the setters,
 * such as the id of the next registration, the code lifetime, a fake clock and which technician
 * joined which session, and reads back registrations and revocations. A session set with
 * relacia_nastav becomes a one-shot command in the next /me poll, and nastavenie then decides from
 * the stored grants whether that session runs under permanent access. vybav and the setters and
 * readers guard the registrations with one mutex.
 */
#include "podpora.hpp"

#include <algorithm>
#include <ctime>
#include <random>

#include <nlohmann/json.hpp>

namespace devserver {

namespace {

using json = nlohmann::json;

// One generator is shared by all callers, seeded once from random_device and guarded by its own
// mutex. Each character is abeceda[g() % velkost], so velkost must not exceed the alphabet's
// length.
std::string nahodne(std::size_t n, const char* abeceda, std::size_t velkost) {
  static std::mt19937_64 g(std::random_device{}());
  static std::mutex m;
  std::lock_guard l(m);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += abeceda[g() % velkost];
  return s;
}

// With no '?', find returns npos and substr keeps the whole target.
std::string cesta_bez_dotazu(const std::string& ciel) { return ciel.substr(0, ciel.find('?')); }

// The value of "id=" in the query.
std::string id_z_dotazu(const std::string& ciel) {
  // Uses the same piece-by-piece matching as parameter_dotazu, fixed to "id". A missing id gives
  // "", which lookups then use as the key.
  const auto q = ciel.find('?');
  if (q == std::string::npos) return {};
  std::string dotaz = ciel.substr(q + 1);
  std::size_t i = 0;
  while (i <= dotaz.size()) {
    const auto amp = dotaz.find('&', i);
    const std::string cast = dotaz.substr(i, amp == std::string::npos ? std::string::npos : amp - i);
    if (cast.starts_with("id=")) return cast.substr(3);
    if (amp == std::string::npos) break;
    i = amp + 1;
  }
  return {};
}

Odpoved json_odpoved(int stav, const json& telo) {
  Odpoved o;
  o.stav = stav;
  o.telo = telo.dump();
  return o;
}

}  // namespace

// Formats in UTC with a Z suffix, for example 0 gives "1970-01-01T00:00:00Z".
std::string rfc3339(std::int64_t unix_s) {
  const std::time_t t = static_cast<std::time_t>(unix_s);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A clock set with cas_nastav replaces the wall clock, so tests can move code expiry by hand.
std::int64_t PodporaApi::teraz() const { return cas_ ? cas_() : static_cast<std::int64_t>(std::time(nullptr)); }

// Checks the same pair vybav checks: the registration named by id= must exist, and the header
// found under the lowercase key "authorization" must be exactly "Bearer " plus its secret.
bool PodporaApi::overeny(const Ziadost& z) const {
  std::lock_guard g(zamok_);
  const auto it = registracie_.find(id_z_dotazu(z.cesta));
  const auto auth = z.hlavicky.find("authorization");
  return it != registracie_.end() && auth != z.hlavicky.end() && auth->second == "Bearer " + it->second.tajomstvo;
}

std::optional<Odpoved> PodporaApi::vybav(const Ziadost& z) {
  const std::string cesta = cesta_bez_dotazu(z.cesta);
  // nullopt means the target is not handled here. Every target under this prefix gets a response,
  // 404 for an unknown path.
  if (!cesta.starts_with("/api/pair/podpora/")) return std::nullopt;
  if (cesta == "/api/pair/podpora/registracia" && z.metoda == "POST") {
    const json telo = json::parse(z.telo, nullptr, false);
    if (!telo.is_object()) return json_odpoved(400, {{"statusMessage", "Chýba popis zariadenia"}});
    std::lock_guard g(zamok_);
    Registracia r;
    // A preset id is used once and cleared. Otherwise the id is nine digits whose first is 1–9, so
    // it never starts with zero. The secret is 64 hex characters, and the body only has to be a
    // JSON object because nothing from it is stored.
    r.id = dalsie_id_.empty() ? nahodne(1, "123456789", 9) + nahodne(8, "0123456789", 10) : dalsie_id_;
    dalsie_id_.clear();
    r.tajomstvo = nahodne(64, "0123456789abcdef", 16);
    registracie_[r.id] = r;
    return json_odpoved(200, {{"id", r.id}, {"tajomstvo", r.tajomstvo}});
  }
  // The poll observer fires for every /me request before authentication and outside the lock, so
  // it also sees polls that end in 401.
  if (cesta == "/api/pair/podpora/me") {
    std::function<void()> pozorovatel;
    {
      std::lock_guard g(zamok_);
      pozorovatel = poll_pozorovatel_;
    }
    if (pozorovatel) pozorovatel();
  }
  std::lock_guard g(zamok_);
  const auto it = registracie_.find(id_z_dotazu(z.cesta));
  const auto auth = z.hlavicky.find("authorization");
  if (it == registracie_.end() || auth == z.hlavicky.end() || auth->second != "Bearer " + it->second.tajomstvo) {
    return json_odpoved(401, {{"statusMessage", "Neznáme tajomstvo"}});
  }
  auto& r = it->second;
  const std::int64_t t = teraz();
  // kod_plati appears only while a code exists and plati is later than now. With platnost_ 300 and
  // a code made at 1000, plati is 1300 and the code is reported up to 1299. The command is
  // returned once and then cleared, so the next poll lacks it.
  if (cesta == "/api/pair/podpora/me" && z.metoda == "GET") {
    json o = json::object();
    if (!r.kod.empty() && r.plati > t) o["kod_plati"] = rfc3339(r.plati);
    o["trvale"] = r.trvale;
    if (!r.prikaz.empty()) {
      o["prikaz"] = r.prikaz;
      o["technik"] = r.technik;
      r.prikaz.clear();
    }
    return json_odpoved(200, o);
  }
  if (cesta == "/api/pair/podpora/kod" && z.metoda == "POST") {
    // A new code replaces the previous one and starts its validity from now.
    r.kod = nahodne(6, "0123456789", 10);
    r.plati = t + platnost_;
    return json_odpoved(200, {{"kod", r.kod}, {"plati", rfc3339(r.plati)}});
  }
  if (cesta == "/api/pair/podpora/trvaly" && z.metoda == "POST") return udel(r, z);
  if (cesta == "/api/pair/podpora/trvaly/zrus" && z.metoda == "POST") {
    const json telo = json::parse(z.telo, nullptr, false);
    // is_number_unsigned rejects negative, fractional and non-numeric values.
    if (!telo.is_object() || !telo.contains("trvaly") || !telo["trvaly"].is_number_unsigned()) {
      return json_odpoved(400, {{"statusMessage", "Chýba číslo prístupu"}});
    }
    // The revocation and its reason are recorded before the lookup, so a number this registration
    // does not hold still appears in zrusene() even though the reply is 404.
    const auto cislo = telo["trvaly"].get<std::uint64_t>();
    zrusene_.emplace_back(cislo, telo.value("dovod", std::string()));
    if (std::erase(r.trvale, cislo) == 0) return json_odpoved(404, {{"statusMessage", "Prístup neexistuje"}});
    return json_odpoved(200, {{"ok", true}});
  }
  return json_odpoved(404, {{"statusMessage", "Nenájdené"}});
}

// Gives each technician name a stable number in first-seen order, so the first gets 101 and the
// second 102. A new name changes the map even though the method is const.
std::uint64_t PodporaApi::pouzivatel(const std::string& technik) const {
  const auto it = pouzivatelia_.find(technik);
  if (it != pouzivatelia_.end()) return it->second;
  const std::uint64_t id = 101 + pouzivatelia_.size();
  pouzivatelia_.emplace(technik, id);
  return id;
}

// Uses the same scheme for companies starting at 501. An empty name means no company and gets no
// number.
std::optional<std::uint64_t> PodporaApi::pracovisko(const std::string& firma) const {
  if (firma.empty()) return std::nullopt;
  const auto it = pracoviska_.find(firma);
  if (it != pracoviska_.end()) return it->second;
  const std::uint64_t id = 501 + pracoviska_.size();
  pracoviska_.emplace(firma, id);
  return id;
}

// The grant of permanent access, asked for during a session of this
// registration after the owner confirmed it.
Odpoved PodporaApi::udel(Registracia& r, const Ziadost& z) {
  // A missing or non-string field reads as "", so a request without "relacia" normally finds no
  // session and gets 404.
  const json telo = json::parse(z.telo, nullptr, false);
  auto text = [&](const char* kluc) {
    const auto it = telo.is_object() ? telo.find(kluc) : telo.end();
    return it != telo.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto relacia = r.relacie.find(text("relacia"));
  if (relacia == r.relacie.end()) return json_odpoved(404, {{"statusMessage", "Relácia tohto zariadenia neexistuje"}});
  const std::string rozsah = text("rozsah");
  if (rozsah != "technik" && rozsah != "firma") return json_odpoved(400, {{"statusMessage", "Neznámy rozsah"}});
  if (text("overenie").empty()) return json_odpoved(400, {{"statusMessage", "Chýba overenie majiteľa"}});
  const RelaciaTechnika& t = relacia->second;
  // Company scope needs a session joined for a company. This case replies 409 with a "dovod" field
  // instead of statusMessage.
  if (rozsah == "firma" && t.firma.empty()) return json_odpoved(409, {{"dovod", "Technik sa nepripojil za firmu"}});

  // Raises the counter above every number listed in any registration, including lists set with
  // trvale_nastav, so a new grant never repeats a number that is currently listed.
  for (const auto& [id, ina] : registracie_) {
    for (const std::uint64_t c : ina.trvale) dalsi_grant_ = std::max(dalsi_grant_, c + 1);
  }
  Udelenie u;
  u.id = dalsi_grant_++;
  u.instancia = "dev-server";
  u.rozsah = rozsah;
  u.user_id = pouzivatel(t.technik);
  u.workspace_id = pracovisko(t.firma);
  u.technik = t.technik;
  u.firma = t.firma;
  u.udelene_at = rfc3339(teraz());
  u.overenie = text("overenie");
  u.ucet = text("ucet");
  r.udelenia.push_back(u);
  r.trvale.push_back(u.id);

  // user_id always comes from pouzivatel here. workspace_id is null when the session had no
  // company.
  json g = {{"id", u.id},           {"instancia", u.instancia}, {"rozsah", u.rozsah},
            {"user_id", *u.user_id}, {"technik", u.technik},     {"firma", u.firma},
            {"udelene_at", u.udelene_at}};
  g["workspace_id"] = u.workspace_id ? json(*u.workspace_id) : json(nullptr);
  return json_odpoved(200, {{"trvaly", g}});
}

// Returns the first grant in grant order that is still listed in trvale and matches: technician
// scope by user number, company scope by workspace number when the session has a company. A grant
// removed through zrus or trvale_nastav stops matching but stays in udelenia.
const PodporaApi::Udelenie* PodporaApi::platne_udelenie(const Registracia& r, const RelaciaTechnika& t,
                                                        std::uint64_t user_id,
                                                        std::optional<std::uint64_t> workspace_id) {
  for (const auto& u : r.udelenia) {
    if (std::find(r.trvale.begin(), r.trvale.end(), u.id) == r.trvale.end()) continue;
    if (u.rozsah == "technik" && u.user_id == user_id) return &u;
    if (u.rozsah == "firma" && !t.firma.empty() && u.workspace_id == workspace_id) return &u;
  }
  return nullptr;
}

std::optional<json> PodporaApi::nastavenie(const std::string& id, const std::string& relacia, bool potvrdene) const {
  std::lock_guard g(zamok_);
  const auto reg = registracie_.find(id);
  if (reg == registracie_.end()) return std::nullopt;
  const auto rel = reg->second.relacie.find(relacia);
  if (rel == reg->second.relacie.end()) return std::nullopt;
  const RelaciaTechnika& t = rel->second;
  json n = {{"t", "nastavenie"}, {"v", 2}, {"potvrdenie", "ano"}, {"potvrdene", potvrdene}, {"technik", t.technik}};
  // With a matching grant the session runs as permanent access and names that grant. Otherwise it
  // runs as attended and offers permanent access for the technician and, when known, the company.
  if (const Udelenie* u = platne_udelenie(reg->second, t, pouzivatel(t.technik), pracovisko(t.firma))) {
    n["rezim"] = "trvaly";
    n["zaklad"] = "trvaly";
    json narok = {{"id", u->id}, {"instancia", u->instancia}, {"rozsah", u->rozsah}};
    if (u->user_id) narok["user_id"] = *u->user_id;
    if (u->workspace_id) narok["workspace_id"] = *u->workspace_id;
    n["trvaly"] = narok;
  } else {
    n["rezim"] = "obsluha";
    n["zaklad"] = "obsluha";
    json ponuka = {{"technik", true}};
    if (!t.firma.empty()) ponuka["firma"] = t.firma;
    n["trvaly_ponuka"] = ponuka;
  }
  return n;
}

// Applies only to the next registration, which clears it.
void PodporaApi::dalsie_id_nastav(std::string id) {
  std::lock_guard g(zamok_);
  dalsie_id_ = std::move(id);
}
// Seconds added to now for each new code. A code already issued keeps its expiry.
void PodporaApi::platnost_nastav(std::int64_t sekundy) {
  std::lock_guard g(zamok_);
  platnost_ = sekundy;
}
void PodporaApi::cas_nastav(std::function<std::int64_t()> cas) {
  std::lock_guard g(zamok_);
  cas_ = std::move(cas);
}
std::vector<PodporaApi::Registracia> PodporaApi::registracie() const {
  std::lock_guard g(zamok_);
  std::vector<Registracia> v;
  for (const auto& [id, r] : registracie_) v.push_back(r);
  return v;
}
std::optional<PodporaApi::Registracia> PodporaApi::registracia(const std::string& id) const {
  std::lock_guard g(zamok_);
  const auto it = registracie_.find(id);
  if (it == registracie_.end()) return std::nullopt;
  return it->second;
}
// Replaces the list of live grant numbers, and an unknown id is ignored. Grants left off the list
// stop matching in platne_udelenie.
void PodporaApi::trvale_nastav(const std::string& id, std::vector<std::uint64_t> ids) {
  std::lock_guard g(zamok_);
  if (auto it = registracie_.find(id); it != registracie_.end()) it->second.trvale = std::move(ids);
}
// Queues the command that the next /me poll returns and records the session's technician and
// company for udel and nastavenie. An unknown id is ignored, and reusing a session name overwrites
// its entry.
void PodporaApi::relacia_nastav(const std::string& id, const std::string& relacia, std::string technik,
                                std::string firma) {
  std::lock_guard g(zamok_);
  if (auto it = registracie_.find(id); it != registracie_.end()) {
    it->second.prikaz = "vzdialena_plocha:" + relacia;
    it->second.technik = technik;
    it->second.relacie[relacia] = {std::move(technik), std::move(firma)};
  }
}
void PodporaApi::registracia_pridaj(Registracia r) {
  std::lock_guard g(zamok_);
  registracie_[r.id] = std::move(r);
}
void PodporaApi::poll_sleduj(std::function<void()> pozorovatel) {
  std::lock_guard g(zamok_);
  poll_pozorovatel_ = std::move(pozorovatel);
}
// After this, authenticated requests with this id get 401.
void PodporaApi::zabudni(const std::string& id) {
  std::lock_guard g(zamok_);
  registracie_.erase(id);
}
std::vector<std::pair<std::uint64_t, std::string>> PodporaApi::zrusene() const {
  std::lock_guard g(zamok_);
  return zrusene_;
}

}  // namespace devserver
