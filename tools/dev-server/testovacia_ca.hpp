// A certificate authority made on the spot, for TLS on loopback in tests and
// development. Never a root of the program itself.
#pragma once

#include <string>
#include <vector>

namespace devserver {

struct Certifikat {
  std::string cert_pem;
  std::string kluc_pem;
};

class TestovaciaCa {
 public:
  explicit TestovaciaCa(const std::string& meno);
  const Certifikat& ca() const { return ca_; }
  // A server certificate for the given DNS names and IP addresses.
  Certifikat vydaj(const std::vector<std::string>& dns, const std::vector<std::string>& ip) const;

 private:
  Certifikat ca_;
};

}  // namespace devserver
