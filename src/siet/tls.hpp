// The one TLS policy of every HTTP and WebSocket client: protocol versions,
// key-exchange groups from the build settings, the built-in public roots (the
// system's trust store is never consulted) and peer verification.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <openssl/ssl.h>

namespace siet {

class TlsKonfig {
 public:
  // Applies the policy to a fresh context: versions, groups, a new root store
  // holding only the built-in roots (and a test CA, see below), peer
  // verification. False when the context refused a part of it.
  bool uplatni(SSL_CTX* ctx) const;

  // Per connection: SNI for names (not for address literals) and the check
  // that the certificate names the host. False when it cannot be set.
  static bool spojenie_priprav(SSL* ssl, std::string_view hostitel);

  // Whether the configuration could be built; a client refuses to connect
  // with an unusable one.
  bool pouzitelna() const { return chyba_.empty(); }
  const std::string& chyba() const { return chyba_; }

  const std::string& nazov() const { return nazov_; }
  int min_verzia() const { return min_verzia_; }
  const std::string& skupiny() const { return skupiny_; }
  // The trusted roots in PEM (built-in, plus a test CA when one was added).
  std::string korene_pem() const;

  // For tests only: the same configuration that also trusts one extra CA
  // (PEM). Never reachable from settings, arguments or the environment.
  static std::shared_ptr<const TlsKonfig> s_ca_pre_testy(const std::shared_ptr<const TlsKonfig>& zaklad,
                                                        std::string ca_pem);

  TlsKonfig(std::string nazov, int min_verzia, std::string skupiny);

 private:
  std::string nazov_;
  int min_verzia_;
  std::string skupiny_;
  std::string ca_navyse_;
  std::string chyba_;
};

using TlsKonfigPtr = std::shared_ptr<const TlsKonfig>;

// TLS 1.3 only, exactly one key-exchange group (`tls_skupina_prisna` of the
// build's list).
TlsKonfigPtr tls_konfig_zostav();
// Journals once per process, when this OpenSSL lacks the build's first
// group, which group the strict configuration offers instead (setup calls it).
void tls_skupinu_oznam();
// TLS 1.2 and 1.3, the build's wide group list: only for the kiosk page's host.
TlsKonfigPtr tls_konfig_siroky_zostav();

// The groups of a ":"-separated list that this OpenSSL knows, in order.
std::string tls_skupiny_filtruj(std::string_view zoznam);
// The one group the strict configuration offers: the first of the list
// that this OpenSSL knows (empty when it knows none).
std::string tls_skupina_prisna(std::string_view zoznam);

}  // namespace siet
