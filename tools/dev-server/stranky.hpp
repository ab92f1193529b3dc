// The web sites a kiosk shows, on the same loopback server (reached as
// "localhost", so that their cookies have a domain): a kiosk page that signs
// its visitor in with a cookie, and an attendance site whose "/kiosk" form
// pairs a terminal by a six-digit code and whose "/terminal" page needs the
// cookie that pairing gave. The site can be told to drop the terminal's
// sign-in once, as a real one does when its session ends.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server.hpp"

namespace devserver {

class KioskStranky {
 public:
  // Answers "/stranka", "/", "/kiosk…" and "/terminal"; nothing for any other path.
  std::optional<Odpoved> vybav(const Ziadost& z);

  // The code the "/kiosk" form accepts (six digits).
  void kod_nastav(std::string kod);
  std::string kod() const;
  // The next "/terminal" clears the terminal's cookie and sends the page to
  // the site's start page.
  void prihlasenie_zrus();
  // The sign-in values "/stranka" handed out, oldest first.
  std::vector<std::string> prihlasenia() const;

 private:
  mutable std::mutex zamok_;
  std::string kod_ = "246810";
  std::set<std::string> terminaly_;
  std::vector<std::string> prihlasenia_;
  bool zrusit_ = false;
};

// The value of a cookie in a request's "cookie" header.
std::optional<std::string> cookie_ziadosti(const Ziadost& z, const std::string& meno);

}  // namespace devserver
