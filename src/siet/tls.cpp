/*
 * Holds the TLS client policy. The built-in root certificates are parsed once from embedded PEM.
 * Each TlsKonfig test-applies itself to a throwaway OpenSSL context when it is built and keeps any
 * failure as its error text. Clients then call uplatni on every new context and spojenie_priprav
 * on every connection. Two builders make the strict configuration (TLS 1.3, one key-exchange
 * group) and the wide one (TLS 1.2 and 1.3, a group list), both limited to groups this OpenSSL
 * accepts. An unusable configuration is journalled once per name.
 */
#include "siet/tls.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "jadro/dennik.hpp"
#include "konfig.hpp"

namespace siet {

namespace detail {
extern const unsigned char korene_pem[];
extern const std::size_t korene_pem_dlzka;
}  // namespace detail

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// Reads certificate blocks one after another until none is left, so a block that fails to parse
// ends the list with what was read so far; empty input gives an empty vector.
std::vector<X509Ptr> pem_certifikaty(std::string_view pem) {
  std::vector<X509Ptr> vysledok;
  // The memory BIO reads the view in place, which is valid because pem outlives the BIO.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return vysledok;
  while (X509* c = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) vysledok.emplace_back(c, &X509_free);
  ERR_clear_error();  // the end of the text is reported as an error
  BIO_free(bio);
  return vysledok;
}

// The built-in roots, parsed once; every context gets a fresh store of them.
const std::vector<X509Ptr>& vstavane_korene() {
  // A function-local static, so parsing happens on the first call and its initialisation is
  // thread-safe.
  static const std::vector<X509Ptr> korene = pem_certifikaty(
      std::string_view(reinterpret_cast<const char*>(detail::korene_pem), detail::korene_pem_dlzka));
  return korene;
}

std::string openssl_chyba() {
  // Takes the oldest queued error and clears the rest, so stale errors cannot leak into a later
  // message.
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "neznáma chyba";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// A configuration that cannot be built is journalled once per kind.
void nepouzitelnu_zaznamenaj(const TlsKonfig& k) {
  // The mutex keeps the lookup and the insertion together, so two builders failing at once still
  // journal a name only once.
  static std::mutex zamok;
  static std::vector<std::string> zapisane;
  std::lock_guard g(zamok);
  for (const auto& z : zapisane) {
    if (z == k.nazov()) return;
  }
  zapisane.push_back(k.nazov());
  jadro::dennik_zapis("sieť: TLS konfigurácia „" + k.nazov() + "“ sa nedá zostaviť: " + k.chyba());
}

}  // namespace

std::string tls_skupiny_filtruj(std::string_view zoznam) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return {};
  std::string vysledok;
  std::size_t i = 0;
  // Using <= lets the last piece after the final ':' be read; for "a::c" the empty middle piece is
  // skipped.
  while (i <= zoznam.size()) {
    std::size_t j = zoznam.find(':', i);
    if (j == std::string_view::npos) j = zoznam.size();
    const std::string skupina(zoznam.substr(i, j - i));
    // Each group is tried alone on a scratch context; for "a:b:c" where only b is unknown, the
    // result is "a:c".
    if (!skupina.empty() && SSL_CTX_set1_groups_list(ctx, skupina.c_str()) == 1) {
      if (!vysledok.empty()) vysledok += ':';
      vysledok += skupina;
    }
    i = j + 1;
  }
  ERR_clear_error();
  SSL_CTX_free(ctx);
  return vysledok;
}

TlsKonfig::TlsKonfig(std::string nazov, int min_verzia, std::string skupiny)
    : nazov_(std::move(nazov)), min_verzia_(min_verzia), skupiny_(std::move(skupiny)) {
  // Checked in order: no groups, then no roots, then a trial of the whole policy on a scratch
  // context.
  if (skupiny_.empty()) {
    chyba_ = "žiadna zo skupín výmeny kľúčov nie je v tejto knižnici TLS";
  } else if (vstavane_korene().empty()) {
    chyba_ = "chýbajú vstavané koreňové certifikáty";
  } else {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // uplatni's failure reason comes from OpenSSL's error queue, or "neznáma chyba" when the queue
    // is empty.
    if (!ctx || !uplatni(ctx)) chyba_ = openssl_chyba();
    if (ctx) SSL_CTX_free(ctx);
  }
}

bool TlsKonfig::uplatni(SSL_CTX* ctx) const {
  if (SSL_CTX_set_min_proto_version(ctx, min_verzia_) != 1) return false;
  // The upper bound is pinned so a newer library default cannot widen it.
  if (SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1) return false;
  if (SSL_CTX_set1_groups_list(ctx, skupiny_.c_str()) != 1) return false;
  X509_STORE* sklad = X509_STORE_new();
  if (!sklad) return false;
  // The store adds its own reference to each certificate, so the shared vector keeps its
  // ownership.
  for (const auto& c : vstavane_korene()) X509_STORE_add_cert(sklad, c.get());
  if (!ca_navyse_.empty()) {
    for (const auto& c : pem_certifikaty(ca_navyse_)) X509_STORE_add_cert(sklad, c.get());
  }
  SSL_CTX_set_cert_store(ctx, sklad);  // takes ownership
  // With no callback the library's own chain check decides, and a failed check aborts the
  // handshake.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  return true;
}

bool TlsKonfig::spojenie_priprav(SSL* ssl, std::string_view hostitel) {
  std::string h(hostitel);
  // "[::1]" becomes "::1" so that it parses as an address.
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  boost::system::error_code ec;
  // ec stays clear only for an IPv4 or IPv6 literal, which selects the branch below.
  boost::asio::ip::make_address(h, ec);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // Wildcards that cover only part of a label are refused when names are matched.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // Address literals get an IP check and no SNI, since SNI carries only host names.
  if (!ec) return X509_VERIFY_PARAM_set1_ip_asc(param, h.c_str()) == 1;
  if (SSL_set_tlsext_host_name(ssl, h.c_str()) != 1) return false;
  return X509_VERIFY_PARAM_set1_host(param, h.c_str(), h.size()) == 1;
}

std::string TlsKonfig::korene_pem() const {
  std::string pem(reinterpret_cast<const char*>(detail::korene_pem), detail::korene_pem_dlzka);
  // The newline keeps the two PEM texts from running together.
  if (!ca_navyse_.empty()) pem += "\n" + ca_navyse_;
  return pem;
}

std::shared_ptr<const TlsKonfig> TlsKonfig::s_ca_pre_testy(const std::shared_ptr<const TlsKonfig>& zaklad,
                                                          std::string ca_pem) {
  // The copy includes chyba_, so an unusable base stays unusable; the extra CA was not part of the
  // constructor's trial.
  auto k = std::make_shared<TlsKonfig>(*zaklad);
  k->ca_navyse_ = std::move(ca_pem);
  return k;
}

std::string tls_skupina_prisna(std::string_view zoznam) {
  const std::string zname = tls_skupiny_filtruj(zoznam);
  // Keeps the first known group, for example "a:b" with only b known gives "b", and an empty
  // result when none is known.
  return zname.substr(0, zname.find(':'));
}

namespace {

// The one group of the strict configuration, and whether it is the build's
// first choice.
struct PrisnaSkupina {
  std::string skupina;
  std::string prva;
};

const PrisnaSkupina& prisna_skupina() {
  static const PrisnaSkupina p = [] {
    const std::string_view zoznam = konfig::tls_skupiny;
    // prva is the raw first entry of the build list, even when this OpenSSL does not know it.
    return PrisnaSkupina{tls_skupina_prisna(zoznam), std::string(zoznam.substr(0, zoznam.find(':')))};
  }();
  return p;
}

}  // namespace

void tls_skupinu_oznam() {
  static std::once_flag raz;
  std::call_once(raz, [] {
    const auto& p = prisna_skupina();
    // An empty strict group journals nothing here; the builder records that failure instead.
    if (!p.skupina.empty() && p.skupina != p.prva) {
      jadro::dennik_zapis("sieť: TLS skupina " + p.prva + " v tejto knižnici TLS nie je, prísna konfigurácia ponúka " +
                          p.skupina);
    }
  });
}

TlsKonfigPtr tls_konfig_zostav() {
  // Exactly one group, never a fallback list.
  const std::string& skupina = prisna_skupina().skupina;
  // An empty group makes the constructor mark the configuration unusable.
  auto k = std::make_shared<const TlsKonfig>("TLS 1.3 s ML-KEM", TLS1_3_VERSION, skupina);
  if (!k->pouzitelna()) nepouzitelnu_zaznamenaj(*k);
  return k;
}

TlsKonfigPtr tls_konfig_siroky_zostav() {
  // Filtered once per process; later calls reuse the list.
  static const std::string skupiny = tls_skupiny_filtruj(konfig::tls_skupiny_siroke);
  auto k = std::make_shared<const TlsKonfig>("TLS 1.2/1.3", TLS1_2_VERSION, skupiny);
  if (!k->pouzitelna()) nepouzitelnu_zaznamenaj(*k);
  return k;
}

}  // namespace siet
