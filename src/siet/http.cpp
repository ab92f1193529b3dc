/*
 * Runs one HTTP request through a libcurl easy handle and collects the answer. vykonaj first
 * checks the address's scheme and host, the headers and the TLS settings. It then sets the
 * handle's options and points the header and body callbacks at a shared Prenos record, which they
 * fill while curl_easy_perform runs. The result is built from that record and the handle's info.
 * posli moves vykonaj onto the blocking pool, and the request builders together with
 * formular_zakoduj shape the HttpPoziadavka it sends.
 */
#include "siet/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "jadro/text.hpp"
#include "siet/adresy.hpp"

namespace siet {

namespace {

// libcurl's global init has to run before any easy handle is used. call_once runs it on the first
// request from whatever thread, and concurrent first callers wait until it is done.
void curl_priprav() {
  static std::once_flag raz;
  std::call_once(raz, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lowercases byte by byte; the cast to unsigned char keeps bytes of 128 or more from reaching
// std::tolower as negative values, which it does not accept.
std::string male(std::string_view s) {
  std::string v(s);
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v;
}

// A header name needs at least one byte, and every byte must be visible ASCII (33 to 126) other
// than the colon that would end the name.
bool meno_hlavicky_platne(std::string_view m) {
  if (m.empty()) return false;
  return std::all_of(m.begin(), m.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7f && c != ':';
  });
}

// Per-transfer state that both callbacks receive through their user pointer; it lives on vykonaj's
// stack for the whole curl_easy_perform.
struct Prenos {
  HttpOdpoved odpoved;
  bool hlavicky_hotove = false;  // the current answer's header block ended
  std::size_t max_telo = 0;
  bool prilis_velke = false;  // the body ran over its limit: the request fails
  CURL* curl = nullptr;
  const std::function<void(std::size_t, std::optional<std::uint64_t>)>* priebeh = nullptr;
};

// libcurl hands over one header line at a time, line ending included, and takes it as handled only
// when the full length n comes back. Example: "Content-Type:  text/html \r\n" is stored as
// "Content-Type" and "text/html"; a line without a colon is skipped.
std::size_t hlavicka_prijmi(char* data, std::size_t velkost, std::size_t pocet, void* uzivatel) {
  auto& p = *static_cast<Prenos*>(uzivatel);
  const std::size_t n = velkost * pocet;
  std::string_view riadok(data, n);
  while (!riadok.empty() && (riadok.back() == '\n' || riadok.back() == '\r')) riadok.remove_suffix(1);
  if (riadok.starts_with("HTTP/")) {
    // Every answer read on the way (a 100-continue, a redirect) starts anew.
    p.odpoved.hlavicky.clear();
    p.hlavicky_hotove = false;
    return n;
  }
  if (riadok.empty()) {
    p.hlavicky_hotove = true;
    return n;
  }
  const auto dvojbodka = riadok.find(':');
  if (dvojbodka == std::string_view::npos) return n;
  std::string meno(riadok.substr(0, dvojbodka));
  std::string_view hodnota = riadok.substr(dvojbodka + 1);
  while (!hodnota.empty() && (hodnota.front() == ' ' || hodnota.front() == '\t')) hodnota.remove_prefix(1);
  while (!hodnota.empty() && (hodnota.back() == ' ' || hodnota.back() == '\t')) hodnota.remove_suffix(1);
  p.odpoved.hlavicky.emplace_back(std::move(meno), std::string(hodnota));
  return n;
}

std::size_t telo_prijmi(char* data, std::size_t velkost, std::size_t pocet, void* uzivatel) {
  auto& p = *static_cast<Prenos*>(uzivatel);
  const std::size_t n = velkost * pocet;
  // The room left is max_telo minus what is already stored; std::min keeps the unsigned
  // subtraction from wrapping. Example: with a limit of 10 and 8 bytes stored, a 3-byte chunk
  // exceeds the 2 left and fails.
  if (n > p.max_telo - std::min(p.max_telo, p.odpoved.telo.size())) {
    // Anything but the whole count stops the transfer.
    p.prilis_velke = true;
    // The request fails anyway, so the partial body is dropped and its memory released.
    p.odpoved.telo.clear();
    p.odpoved.telo.shrink_to_fit();
    return 0;
  }
  p.odpoved.telo.append(data, n);
  if (p.priebeh && *p.priebeh) {
    // The status is read at every chunk because redirect and error bodies pass through here too;
    // only 2xx bodies report progress, and an unknown length (-1) becomes nullopt.
    long stav = 0;
    curl_easy_getinfo(p.curl, CURLINFO_RESPONSE_CODE, &stav);
    if (stav >= 200 && stav <= 299) {
      curl_off_t celkom = -1;
      curl_easy_getinfo(p.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &celkom);
      (*p.priebeh)(n, celkom >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(celkom)) : std::nullopt);
    }
  }
  return n;
}

// Anything but 0 aborts the transfer.
int zastavenie_skontroluj(void* uzivatel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // The user pointer is the address of vykonaj's stop_token parameter, which outlives the
  // transfer.
  return static_cast<const std::stop_token*>(uzivatel)->stop_requested() ? 1 : 0;
}

// Applies the TLS configuration to the OpenSSL context of each connection; a refusal fails the
// connection as a certificate problem.
CURLcode tls_uplatni(CURL*, void* ssl_ctx, void* uzivatel) {
  const auto* k = static_cast<const TlsKonfig*>(uzivatel);
  return k->uplatni(static_cast<SSL_CTX*>(ssl_ctx)) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

struct CurlZmaz {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* s) const { curl_slist_free_all(s); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

}  // namespace

// An empty value passes; the ends are checked for blanks only when there is something to check.
bool hodnota_hlavicky_platna(std::string_view h) {
  auto medzera = [](char c) { return c == ' ' || c == '\t'; };
  if (!h.empty() && (medzera(h.front()) || medzera(h.back()))) return false;
  return std::none_of(h.begin(), h.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7f;
  });
}

bool hodnota_hlavicky_textova(std::string_view h) {
  return hodnota_hlavicky_platna(h) &&
         std::all_of(h.begin(), h.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

HttpPoziadavka HttpPoziadavka::get(std::string adresa) {
  HttpPoziadavka p;
  p.adresa = std::move(adresa);
  return p;
}

HttpPoziadavka HttpPoziadavka::post_json(std::string adresa, std::string json) {
  return post_bajty(std::move(adresa), std::move(json), "application/json");
}

HttpPoziadavka HttpPoziadavka::post_formular(std::string adresa,
                                             const std::vector<std::pair<std::string, std::string>>& polia) {
  return post_bajty(std::move(adresa), formular_zakoduj(polia), "application/x-www-form-urlencoded");
}

// Setting telo is what makes vykonaj send a Content-Type of typ_tela and suppress the Expect
// header.
HttpPoziadavka HttpPoziadavka::post_bajty(std::string adresa, std::string bajty, std::string typ) {
  HttpPoziadavka p;
  p.metoda = "POST";
  p.adresa = std::move(adresa);
  p.telo = std::move(bajty);
  p.typ_tela = std::move(typ);
  return p;
}

HttpPoziadavka& HttpPoziadavka::s_hlavickou(std::string meno, std::string hodnota) {
  hlavicky.emplace_back(std::move(meno), std::move(hodnota));
  return *this;
}

// The token itself is validated only in vykonaj, together with the other headers.
HttpPoziadavka& HttpPoziadavka::s_tokenom(std::string_view token) {
  return s_hlavickou("authorization", "Bearer " + std::string(token));
}

// A linear scan comparing lowercased names, so the first match in received order wins.
std::optional<std::string> HttpOdpoved::hlavicka(std::string_view meno) const {
  const std::string hladane = male(meno);
  for (const auto& [m, h] : hlavicky) {
    if (male(m) == hladane) return h;
  }
  return std::nullopt;
}

std::string HttpOdpoved::text() const { return jadro::utf8_oprav(telo); }

std::string formular_zakoduj(const std::vector<std::pair<std::string, std::string>>& polia) {
  // Letters, digits, and "-_.*" stay unchanged, a space becomes "+", and any other byte becomes
  // %XX in uppercase hex; for example, "a b&c" becomes "a+b%26c".
  auto zakoduj = [](std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string v;
    for (char c : s) {
      const auto b = static_cast<unsigned char>(c);
      if (std::isalnum(b) || c == '-' || c == '_' || c == '.' || c == '*') {
        v += c;
      } else if (c == ' ') {
        v += '+';
      } else {
        v += '%';
        v += hex[b >> 4];
        v += hex[b & 15];
      }
    }
    return v;
  };
  std::string vysledok;
  for (const auto& [k, h] : polia) {
    // Fields are joined as name=value with "&" between them; an empty field still contributes "=",
    // so the separator test works.
    if (!vysledok.empty()) vysledok += '&';
    vysledok += zakoduj(k) + "=" + zakoduj(h);
  }
  return vysledok;
}

HttpVysledok HttpKlient::vykonaj(const HttpPoziadavka& p, std::stop_token zastavenie) const {
  curl_priprav();
  HttpVysledok v;

  // The address: https anywhere, plain http only to this machine.
  {
    // The address is parsed with libcurl's own parser so that the checks see the same scheme and
    // host the transfer will use.
    std::unique_ptr<CURLU, CurlZmaz> u(curl_url());
    if (!u) return {std::nullopt, "nedostatok pamäte"};
    const CURLUcode kod = curl_url_set(u.get(), CURLUPART_URL, p.adresa.c_str(), 0);
    if (kod != CURLUE_OK) return {std::nullopt, std::string("zlá adresa: ") + curl_url_strerror(kod)};
    char* schema = nullptr;
    // The scheme is lowercased before comparing: plain http passes only when
    // miestna_nesifrovana_adresa_je accepts the address, and any scheme other than http or https
    // is refused.
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &schema, 0) == CURLUE_OK && schema) {
      const std::string s = male(schema);
      curl_free(schema);
      if (s == "http" && !miestna_nesifrovana_adresa_je(p.adresa)) {
        return {std::nullopt, "nešifrované http je dovolené len na tento počítač"};
      }
      if (s != "http" && s != "https") return {std::nullopt, "nepodporovaná schéma adresy: " + s};
    }
    char* hostitel = nullptr;
    if (curl_url_get(u.get(), CURLUPART_HOST, &hostitel, 0) == CURLUE_OK && hostitel) {
      const bool dovoleny = hostitel_dovoleny(hostitel);
      curl_free(hostitel);
      if (!dovoleny) return {std::nullopt, "spojenie mimo tento počítač nie je dovolené"};
    }
  }
  // Without a usable TLS configuration every request fails, http included; the configuration's own
  // error text is added when one exists.
  if (!n_.tls || !n_.tls->pouzitelna()) {
    return {std::nullopt, "TLS konfigurácia sa nedá zostaviť" +
                              (n_.tls ? std::string(": ") + n_.tls->chyba() : std::string())};
  }

  std::unique_ptr<CURL, CurlZmaz> c(curl_easy_init());
  if (!c) return {std::nullopt, "nedostatok pamäte"};
  CURL* h = c.get();
  // libcurl writes its detailed error message here during perform, so the buffer must outlive that
  // call.
  char chyba[CURL_ERROR_SIZE] = {0};
  Prenos prenos;
  prenos.max_telo = n_.max_telo;
  prenos.curl = h;
  prenos.priebeh = &n_.priebeh;

  std::unique_ptr<curl_slist, CurlZmaz> zoznam;
  // For a non-empty list, append returns the same head; releasing before reset keeps unique_ptr
  // from freeing the list it is about to hold again.
  auto pridaj = [&](const std::string& riadok) {
    curl_slist* novy = curl_slist_append(zoznam.get(), riadok.c_str());
    if (novy) {
      zoznam.release();
      zoznam.reset(novy);
    }
  };
  for (const auto& [meno, hodnota] : p.hlavicky) {
    if (!meno_hlavicky_platne(meno) || !hodnota_hlavicky_platna(hodnota)) {
      return {std::nullopt, "neplatná hlavička požiadavky: " + meno};
    }
    pridaj(meno + ": " + hodnota);
  }
  if (p.telo) {
    if (!p.typ_tela.empty()) pridaj("Content-Type: " + p.typ_tela);
    // "Expect:" with no value removes libcurl's Expect: 100-continue header, so the body is sent
    // immediately.
    pridaj("Expect:");
  }
  if (!n_.user_agent.empty()) {
    if (!hodnota_hlavicky_platna(n_.user_agent)) return {std::nullopt, "neplatný user agent"};
    curl_easy_setopt(h, CURLOPT_USERAGENT, n_.user_agent.c_str());
  }

  curl_easy_setopt(h, CURLOPT_URL, p.adresa.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, chyba);
  // No signals for timeouts, which matters when several threads run transfers.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // The first request may use http or https, but redirects may only lead to https.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, n_.presmerovania ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // The total limit covers connecting, sending, and reading the whole body.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(n_.limit.count()));
  if (n_.zastavenie.count() > 0) {
    // Less than one byte a second for that long: the transfer has stalled.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(n_.zastavenie.count()));
  }
  // An announced length over the limit fails before the body is read.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(n_.max_telo));
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // never a proxy from the environment
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, zoznam.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &hlavicka_prijmi);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &prenos);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &telo_prijmi);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &prenos);
  // libcurl asks at least once a second, also while nothing arrives: a stop
  // ends the transfer then.
  if (zastavenie.stop_possible()) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &zastavenie_skontroluj);
    // Progress callbacks are turned on only when a stop can actually be requested.
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &zastavenie);
  }
  if (p.metoda == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (p.metoda == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, p.metoda.c_str());
  }
  if (p.telo) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.telo->size()));
    // POSTFIELDS does not copy the data, so p.telo must stay alive through perform; it does, since
    // p is held by reference for the whole call.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, p.telo->data());
  }

  // TLS: the one policy on the context, the built-in roots only.
  const std::string korene = n_.tls->korene_pem();
  // With NOCOPY, korene must stay alive until perform returns. Clearing CAINFO and CAPATH removes
  // libcurl's default roots, leaving only those in the blob.
  curl_blob blob{const_cast<char*>(korene.data()), korene.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Example: a minimum below TLS 1.3 gives TLSv1_2 | MAX_TLSv1_3, so connections are limited to
  // versions 1.2 through 1.3.
  const long verzie = (n_.tls->min_verzia() >= TLS1_3_VERSION ? static_cast<long>(CURL_SSLVERSION_TLSv1_3)
                                                               : static_cast<long>(CURL_SSLVERSION_TLSv1_2)) |
                      static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, verzie);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &tls_uplatni);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, const_cast<TlsKonfig*>(n_.tls.get()));

  // Status and final address are read even after a failure; stav stays 0 when no answer arrived.
  const CURLcode rc = curl_easy_perform(h);
  long stav = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &stav);
  char* efektivna = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &efektivna);
  prenos.odpoved.adresa = efektivna ? efektivna : p.adresa;
  prenos.odpoved.stav = static_cast<int>(stav);

  // Covers both ways the size limit trips: the callback refusing a chunk, or an announced length
  // above MAXFILESIZE.
  if (prenos.prilis_velke || rc == CURLE_FILESIZE_EXCEEDED) {
    return {std::nullopt, "odpoveď servera je väčšia ako " + std::to_string(n_.max_telo) + " B"};
  }
  if (rc != CURLE_OK) {
    // An answer whose head arrived but whose body could not be read is an
    // answer with an empty body.
    const bool pocas_tela = rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR ||
                            rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_BAD_CONTENT_ENCODING ||
                            rc == CURLE_HTTP2_STREAM;
    // Example: a 200 whose header block finished but whose body timed out is returned as an
    // answer, with an empty body and telo_precitane set to false.
    if (pocas_tela && prenos.hlavicky_hotove && stav >= 200) {
      prenos.odpoved.telo.clear();
      prenos.odpoved.telo_precitane = false;
      v.odpoved = std::move(prenos.odpoved);
      return v;
    }
    // libcurl's detailed message is preferred over the generic text for the code.
    v.chyba = chyba[0] ? std::string(chyba) : std::string(curl_easy_strerror(rc));
    return v;
  }
  v.odpoved = std::move(prenos.odpoved);
  return v;
}

// The lambda captures copies of the client and the request, so both outlive the caller's frame
// while the pool thread runs.
boost::asio::awaitable<HttpVysledok> HttpKlient::posli(jadro::Prostredie& prostredie, HttpPoziadavka p) const {
  // The request runs on the blocking pool; the task resumes on its own
  // executor with the result.
  auto prenos = [klient = *this, p = std::move(p), z = prostredie.zastavenie()] { return klient.vykonaj(p, z); };
  co_return co_await jadro::blokujuco(prostredie, std::move(prenos));
}

}  // namespace siet
