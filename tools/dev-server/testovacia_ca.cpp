/*
 * Builds a self-signed P-256 certificate authority and issues server certificates from it through
 * OpenSSL. Keys and certificates are kept as PEM text: pem writes each one out, and vydaj parses
 * the CA's key and certificate back on every call before signing a fresh server key with them.
 * cert_zostav fills a version 3 certificate, adds its extensions through rozsirenie, and signs
 * last, so the signature covers everything added.
 */
#include "testovacia_ca.hpp"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace devserver {

namespace {

using Kluc = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Kluc kluc_vytvor() {
  EVP_PKEY* k = EVP_EC_gen("P-256");
  if (!k) throw std::runtime_error("EVP_EC_gen");
  return Kluc(k, &EVP_PKEY_free);
}

// The memory BIO's buffer belongs to the BIO, so it is copied into the string before BIO_free.
std::string pem(Kluc& k) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, k.get(), nullptr, nullptr, 0, nullptr, nullptr);
  char* d = nullptr;
  const long n = BIO_get_mem_data(b, &d);
  std::string s(d, static_cast<std::size_t>(n));
  BIO_free(b);
  return s;
}

std::string pem(Cert& c) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, c.get());
  char* d = nullptr;
  const long n = BIO_get_mem_data(b, &d);
  std::string s(d, static_cast<std::size_t>(n));
  BIO_free(b);
  return s;
}

// Holds a null key if the text does not parse as a PEM private key.
Kluc kluc_z_pem(const std::string& p) {
  BIO* b = BIO_new_mem_buf(p.data(), static_cast<int>(p.size()));
  EVP_PKEY* k = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  return Kluc(k, &EVP_PKEY_free);
}

Cert cert_z_pem(const std::string& p) {
  BIO* b = BIO_new_mem_buf(p.data(), static_cast<int>(p.size()));
  X509* c = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  return Cert(c, &X509_free);
}

void rozsirenie(X509* c, X509* vydavatel, int nid, const std::string& hodnota) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject go into the context so "hash" and "keyid" values can be taken from their
  // keys and identifiers.
  X509V3_set_ctx(&ctx, vydavatel, c, nullptr, nullptr, 0);
  X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, hodnota.c_str());
  if (!e) throw std::runtime_error("X509V3_EXT_conf_nid");
  // X509_add_ext keeps its own copy, so the extension is freed here.
  X509_add_ext(c, e, -1);
  X509_EXTENSION_free(e);
}

Cert cert_zostav(const std::string& meno, EVP_PKEY* verejny, X509* vydavatel, EVP_PKEY* podpisovy, bool ca,
                 const std::string& san) {
  Cert c(X509_new(), &X509_free);
  // Version value 2 means an X.509 v3 certificate, which extensions need.
  X509_set_version(c.get(), 2);
  unsigned char seriove[16];
  RAND_bytes(seriove, sizeof seriove);
  // Clearing the top bit keeps the 16-byte serial positive.
  seriove[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(seriove, sizeof seriove, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
  BN_free(bn);
  // Valid from one hour before now until seven days after.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 7 * 24 * 3600);
  X509_set_pubkey(c.get(), verejny);
  X509_NAME* n = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(meno.c_str()), -1, -1, 0);
  X509_set_issuer_name(c.get(), vydavatel ? X509_get_subject_name(vydavatel) : n);
  // With no issuer the certificate signs itself: the issuer name and the extension context both
  // point at it.
  X509* v = vydavatel ? vydavatel : c.get();
  if (ca) {
    rozsirenie(c.get(), v, NID_basic_constraints, "critical,CA:TRUE");
    rozsirenie(c.get(), v, NID_key_usage, "critical,keyCertSign,cRLSign");
    rozsirenie(c.get(), v, NID_subject_key_identifier, "hash");
  } else {
    rozsirenie(c.get(), v, NID_basic_constraints, "critical,CA:FALSE");
    rozsirenie(c.get(), v, NID_key_usage, "critical,digitalSignature");
    rozsirenie(c.get(), v, NID_ext_key_usage, "serverAuth");
    // keyid is taken from the issuer's subject key identifier, which the CA certificate carries.
    rozsirenie(c.get(), v, NID_authority_key_identifier, "keyid");
    if (!san.empty()) rozsirenie(c.get(), v, NID_subject_alt_name, san);
  }
  if (X509_sign(c.get(), podpisovy, EVP_sha256()) == 0) throw std::runtime_error("X509_sign");
  return c;
}

}  // namespace

TestovaciaCa::TestovaciaCa(const std::string& meno) {
  auto k = kluc_vytvor();
  auto c = cert_zostav(meno, k.get(), nullptr, k.get(), true, "");
  ca_ = {pem(c), pem(k)};
}

Certifikat TestovaciaCa::vydaj(const std::vector<std::string>& dns, const std::vector<std::string>& ip) const {
  auto ca_kluc = kluc_z_pem(ca_.kluc_pem);
  auto ca_cert = cert_z_pem(ca_.cert_pem);
  auto k = kluc_vytvor();
  std::string san;
  for (const auto& d : dns) san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
  for (const auto& i : ip) san += (san.empty() ? "" : ",") + std::string("IP:") + i;
  // The common name is the first DNS name, or "server" when there is none.
  auto c = cert_zostav(dns.empty() ? "server" : dns.front(), k.get(), ca_cert.get(), ca_kluc.get(), false, san);
  return {pem(c), pem(k)};
}

}  // namespace devserver
