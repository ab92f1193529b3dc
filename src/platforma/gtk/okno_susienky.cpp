// The cookie store of a window's web view: the shell's website data manager,
// read, added to and cleared asynchronously on the main thread.
#include "platforma/gtk/okno_gtk.hpp"
#include "platforma/gtk/shell_gtk.hpp"
#include "platforma/gtk/vlastne.hpp"

namespace platforma::gtk {

namespace {

// Builds the libsoup cookie for a Susienka: an empty path becomes "/", and the max age of -1 makes
// it a session cookie unless an expiry is given below.
Vlastne<SoupCookie> soup_z(const Susienka& s) {
  auto c = prevezmi(soup_cookie_new(s.name.c_str(), s.value.c_str(), s.domain.c_str(),
                                    s.path.empty() ? "/" : s.path.c_str(), -1));
  soup_cookie_set_secure(c.get(), s.secure);
  soup_cookie_set_http_only(c.get(), s.http_only);
  if (s.expires) {
    // The expiry is read as seconds since the Unix epoch, in UTC.
    auto t = prevezmi(g_date_time_new_from_unix_utc(*s.expires));
    soup_cookie_set_expires(c.get(), t.get());
  }
  return c;
}

// Null strings from libsoup become empty ones; a session cookie has no expiry date, so `expires`
// stays empty.
Susienka susienka_z(SoupCookie* c) {
  Susienka s;
  auto txt = [](const char* t) { return std::string(t ? t : ""); };
  s.name = txt(soup_cookie_get_name(c));
  s.value = txt(soup_cookie_get_value(c));
  s.domain = txt(soup_cookie_get_domain(c));
  s.path = txt(soup_cookie_get_path(c));
  s.secure = soup_cookie_get_secure(c);
  s.http_only = soup_cookie_get_http_only(c);
  if (GDateTime* t = soup_cookie_get_expires(c)) s.expires = g_date_time_to_unix(t);
  return s;
}

}  // namespace

// Reads every cookie of the shell's website data manager, not only those of this view's pages;
// `hotovo` gets the list, or nullopt on an error.
void OknoGtk::susienky_vsetky(std::function<void(std::optional<std::vector<Susienka>>)> hotovo) {
  WebKitCookieManager* m = webkit_website_data_manager_get_cookie_manager(shell_.data());
  asynchronne([&](GAsyncReadyCallback cb, gpointer d) { webkit_cookie_manager_get_all_cookies(m, nullptr, cb, d); },
              [hotovo = std::move(hotovo)](GObject* zdroj, GAsyncResult* r) {
                GError* chyba = nullptr;
                GList* zoznam = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(zdroj), r, &chyba);
                // An error yields no list at all, which the caller can tell apart from an empty
                // list of cookies.
                if (prevezmi(chyba)) {
                  hotovo(std::nullopt);
                  return;
                }
                std::vector<Susienka> vysledok;
                for (GList* i = zoznam; i; i = i->next) {
                  // g_list_free below frees only the links of the list, so each cookie is taken
                  // over here and released after it is copied.
                  auto c = prevezmi(static_cast<SoupCookie*>(i->data));
                  vysledok.push_back(susienka_z(c.get()));
                }
                g_list_free(zoznam);
                hotovo(std::move(vysledok));
              });
}

// `hotovo` gets only whether the store took the cookie; the error's text is dropped.
void OknoGtk::susienka_pridaj(const Susienka& s, std::function<void(bool)> hotovo) {
  WebKitCookieManager* m = webkit_website_data_manager_get_cookie_manager(shell_.data());
  const auto c = soup_z(s);
  asynchronne([&](GAsyncReadyCallback cb, gpointer d) { webkit_cookie_manager_add_cookie(m, c.get(), nullptr, cb, d); },
              [hotovo = std::move(hotovo)](GObject* zdroj, GAsyncResult* r) {
                GError* chyba = nullptr;
                const bool ok = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(zdroj), r, &chyba);
                prevezmi(chyba);
                hotovo(ok);
              });
}

void OknoGtk::data_zmaz(std::function<void(bool)> hotovo) {
  asynchronne(
      [&](GAsyncReadyCallback cb, gpointer d) {
        // A timespan of 0 clears data of any age, and WEBKIT_WEBSITE_DATA_ALL covers every kind
        // the manager keeps, not only cookies.
        webkit_website_data_manager_clear(shell_.data(), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, cb, d);
      },
      [hotovo = std::move(hotovo)](GObject* zdroj, GAsyncResult* r) {
        GError* chyba = nullptr;
        const bool ok = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(zdroj), r, &chyba);
        prevezmi(chyba);
        hotovo(ok);
      });
}

}  // namespace platforma::gtk
