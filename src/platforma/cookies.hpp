// The cookie store of the web views: what keeps a kiosk page signed in. The
// WebKitGTK implementation (platforma/gtk), and the tests' in-memory store,
// stand behind it; a window-less shell has none.
//
// Every member is called on the main thread; callbacks run there too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platforma {

// One cookie as the store gives and takes it.
struct CookieSkladu {
  std::string name;
  std::string value;
  std::optional<std::string> domain;  // as stored: may begin with "."
  std::optional<std::string> path;
  std::optional<std::int64_t> expires;  // Unix seconds (UTC); none: ends with the session
  bool secure = false;
  bool http_only = false;
  std::optional<std::string> same_site;  // "Strict", "Lax" or "None"

  bool operator==(const CookieSkladu&) const = default;
};

class SkladCookies {
 public:
  virtual ~SkladCookies() = default;

  // Every cookie of the store, in the store's order; nothing when the store
  // could not be read.
  virtual void vsetky_citaj(std::function<void(std::optional<std::vector<CookieSkladu>>)> hotovo) = 0;

  // Sets one cookie. Answers at once whether the store took the request (a
  // cookie without a domain or a name is refused); the store sets it after.
  virtual bool nastav(const CookieSkladu& cookie) = 0;

  // Clears all browsing data: cookies and stored site data of every site.
  // Answers whether the store took the request; the clearing runs after.
  virtual bool data_zmaz() = 0;
};

}  // namespace platforma
