#include <gtk/gtk.h>
#include <keybinder.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "platforma/gtk/aktiva.hpp"
#include "platforma/gtk/cookies_gtk.hpp"
#include "platforma/gtk/gtk.hpp"
#include "platforma/gtk/most.hpp"

namespace platforma::gtk {

namespace {

class ShellGtk;

GdkPixbuf* pixbuf_z_png(const std::string& png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* nacitavac = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!nacitavac) return nullptr;
  GdkPixbuf* obraz = nullptr;
  if (gdk_pixbuf_loader_write(nacitavac, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(nacitavac, nullptr)) {
    obraz = gdk_pixbuf_loader_get_pixbuf(nacitavac);
    if (obraz) g_object_ref(obraz);
  } else {
    gdk_pixbuf_loader_close(nacitavac, nullptr);
  }
  g_object_unref(nacitavac);
  return obraz;
}

GdkRGBA rgba(Farba f) { return GdkRGBA{f.r / 255.0, f.g / 255.0, f.b / 255.0, f.a / 255.0}; }

class OknoGtk : public Okno {
 public:
  OknoGtk(ShellGtk& shell, const OknoParametre& p, WebKitWebContext* kontext);
  ~OknoGtk() override;

  std::string label() const override { return label_; }
  void odminimalizuj() override {
    if (okno_) gtk_window_deiconify(okno_);
  }
  void ukaz() override {
    if (okno_) gtk_widget_show_all(GTK_WIDGET(okno_));
  }
  void skry() override {
    if (okno_) gtk_widget_hide(GTK_WIDGET(okno_));
  }
  void zameraj() override {
    if (okno_) gtk_window_present(okno_);
  }
  bool viditelne() const override { return okno_ && gtk_widget_get_visible(GTK_WIDGET(okno_)); }
  void cela_obrazovka(bool z) override {
    if (!okno_) return;
    if (z)
      gtk_window_fullscreen(okno_);
    else
      gtk_window_unfullscreen(okno_);
  }
  void vzdy_navrchu(bool z) override {
    if (okno_) gtk_window_set_keep_above(okno_, z);
  }
  void zatvoritelne(bool z) override {
    if (okno_) gtk_window_set_deletable(okno_, z);
  }
  void velkost_nastav(double s, double v) override {
    if (okno_) gtk_window_resize(okno_, static_cast<int>(s), static_cast<int>(v));
  }
  void min_velkost_nastav(double s, double v) override {
    if (!okno_) return;
    GdkGeometry g{};
    g.min_width = static_cast<int>(s);
    g.min_height = static_cast<int>(v);
    gtk_window_set_geometry_hints(okno_, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  void pozicia_nastav(int x, int y) override {
    if (okno_) gtk_window_move(okno_, x, y);
  }
  void pozadie_nastav(Farba f) override {
    if (!okno_) return;
    const GdkRGBA c = rgba(f);
    webkit_web_view_set_background_color(web_, &c);
    char css[160];
    std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }", f.r, f.g, f.b, f.a / 255.0);
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(okno_)), GTK_STYLE_PROVIDER(p),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(p);
  }
  void titulok_nastav(const std::string& t) override {
    if (okno_) gtk_window_set_title(okno_, t.c_str());
  }
  void zatvor() override {
    if (!okno_) return;
    if (ziadost_o_zatvorenie()) return;
    znic();
  }
  void znic() override;
  void udalosti_okna(std::function<void(UdalostOkna&)> f) override { posluchac_ = std::move(f); }

  void naviguj(const std::string& adresa) override {
    if (web_) webkit_web_view_load_uri(web_, adresa.c_str());
  }
  void obnov() override {
    if (web_) webkit_web_view_reload(web_);
  }
  std::string adresa() const override {
    const char* u = web_ ? webkit_web_view_get_uri(web_) : nullptr;
    return u ? u : "";
  }
  void priblizenie_nastav(double f) override {
    if (web_) webkit_web_view_set_zoom_level(web_, f);
  }
  void skript_vykonaj(const std::string& skript, std::function<void(std::optional<std::string>)> hotovo) override {
    if (!web_) {
      if (hotovo) hotovo(std::nullopt);
      return;
    }
    auto* f = new std::function<void(std::optional<std::string>)>(std::move(hotovo));
    webkit_web_view_evaluate_javascript(
        web_, skript.c_str(), static_cast<gssize>(skript.size()), nullptr, nullptr, nullptr,
        [](GObject* zdroj, GAsyncResult* vysledok, gpointer d) {
          std::unique_ptr<std::function<void(std::optional<std::string>)>> f(
              static_cast<std::function<void(std::optional<std::string>)>*>(d));
          GError* chyba = nullptr;
          JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(zdroj), vysledok, &chyba);
          std::optional<std::string> odpoved;
          if (v) {
            char* json = jsc_value_to_json(v, 0);
            odpoved = json ? std::string(json) : std::string("null");
            g_free(json);
            g_object_unref(v);
          }
          if (chyba) g_error_free(chyba);
          if (*f) (*f)(odpoved);
        },
        f);
  }

  SkladCookies* cookies() override;
  void susienky_vsetky(std::function<void(std::optional<std::vector<Susienka>>)> hotovo) override;
  void susienka_pridaj(const Susienka& s, std::function<void(bool)> hotovo) override;
  void data_zmaz(std::function<void(bool)> hotovo) override;

  // Runs the listener on a close request; true when it refused.
  bool ziadost_o_zatvorenie() {
    UdalostOkna u{UdalostOkna::Typ::ziadost_o_zatvorenie};
    if (posluchac_) posluchac_(u);
    return u.zabranit;
  }

  GtkWindow* gtk_okno() { return okno_; }
  WebKitWebView* web() { return web_; }
  ShellGtk& shell() { return shell_; }
  const OknoParametre& parametre() const { return parametre_; }
  void odpojene() {
    if (web_) {
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(web_), this);
      g_signal_handlers_disconnect_by_data(web_, this);
    }
    okno_ = nullptr;
    web_ = nullptr;
  }
  void znicene_oznam() {
    UdalostOkna u{UdalostOkna::Typ::znicene};
    if (posluchac_) posluchac_(u);
  }

 private:
  ShellGtk& shell_;
  std::string label_;
  OknoParametre parametre_;
  GtkWindow* okno_ = nullptr;
  WebKitWebView* web_ = nullptr;
  std::function<void(UdalostOkna&)> posluchac_;
};

class ShellGtk : public Shell {
 public:
  ShellGtk(Zostava z, std::shared_ptr<HlavneVlaknoGtk> hlavne);

  Okno* okno(std::string_view label) override {
    auto it = okna_.find(std::string(label));
    return it == okna_.end() ? nullptr : it->second.get();
  }
  Okno* okno_vytvor(const OknoParametre& p, std::string& chyba) override {
    if (p.label.empty() || okna_.count(p.label)) {
      chyba = "okno s označením '" + p.label + "' už existuje";
      return nullptr;
    }
    auto o = std::make_unique<OknoGtk>(*this, p, kontext_);
    if (!o->gtk_okno()) {
      chyba = "okno sa nepodarilo vytvoriť";
      return nullptr;
    }
    auto* vysledok = o.get();
    okna_[p.label] = std::move(o);
    if (p.viditelne) vysledok->ukaz();
    return vysledok;
  }

  void udalost_posli(std::string_view meno) override {
    std::string skript = udalost_skript(meno);
    hlavne_->posli([this, skript] {
      for (auto& [label, o] : okna_) {
        if (!o->web() || !povod_aplikacie_je(o->adresa())) continue;
        webkit_web_view_evaluate_javascript(o->web(), skript.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      }
    });
  }

  void prikazy_obsluhuj(std::function<void(VolanieMostu)> f) override { prikazy_ = std::move(f); }
  void udalosti_behu(std::function<void(UdalostBehu&)> f) override { beh_ = std::move(f); }
  void ukoncenie_ziadaj(std::optional<int> kod) override {
    hlavne_->vykonaj([&] {
      UdalostBehu u{UdalostBehu::Typ::ziadost_o_ukoncenie, kod};
      if (beh_) beh_(u);
      if (!u.zabranit) hlavne_->ukonci(kod.value_or(0));
    });
  }

  void znacka_zobraz(std::string_view nazov, bool dochadzka) override {
    const std::string* png = aktivum_obsah(aktiva_ikon(), dochadzka ? "/dochadzka.png" : "/icon.png");
    if (!png) return;
    if (GdkPixbuf* obraz = pixbuf_z_png(*png)) {
      g_object_unref(obraz);
      lista_ikona_nastav(*png, false, std::string(nazov));
    }
    ikona_aplikacie_nastav(*png);
  }

  bool lista_vytvor(const Lista& l, std::string& chyba) override;
  void lista_ikona_nastav(const std::string& png, bool sablona, const std::string& popis) override;
  void polozka_povol(std::string_view id, bool p) override {
    auto it = polozky_.find(std::string(id));
    if (it != polozky_.end()) gtk_widget_set_sensitive(it->second, p);
  }
  bool ikona_aplikacie_nastav(const std::string& png) override {
    GdkPixbuf* obraz = pixbuf_z_png(png);
    if (!obraz) return false;
    gtk_window_set_default_icon(obraz);
    for (auto& [label, o] : okna_) {
      if (o->gtk_okno()) gtk_window_set_icon(o->gtk_okno(), obraz);
    }
    g_object_unref(obraz);
    return true;
  }

  bool skratky_inicializuj(std::string&) override {
    if (!skratky_zapnute_) {
      keybinder_init();
      skratky_zapnute_ = true;
    }
    return true;
  }
  bool skratka_registruj(const std::string& klavesy, std::function<void(bool)> f) override {
    if (!skratky_zapnute_ || skratky_.count(klavesy)) return false;
    auto& miesto = skratky_[klavesy];
    miesto = std::make_unique<std::function<void(bool)>>(std::move(f));
    const bool ok = keybinder_bind(
        klavesy.c_str(),
        [](const char*, void* d) {
          auto& f = *static_cast<std::function<void(bool)>*>(d);
          // keybinder tells presses only.
          f(true);
        },
        miesto.get());
    if (!ok) skratky_.erase(klavesy);
    return ok;
  }
  bool skratka_registrovana(const std::string& klavesy) override { return skratky_.count(klavesy) > 0; }

  bool oznamenia_inicializuj(std::string& chyba) override {
    if (notify_is_initted() || notify_init(zostava_.produkt.c_str())) return true;
    chyba = "oznámenia sa nepodarilo zapnúť";
    return false;
  }
  bool oznamenie_ukaz(const std::string& titulok, const std::string& text) override {
    if (!notify_is_initted()) return false;
    NotifyNotification* n = notify_notification_new(titulok.c_str(), text.c_str(), nullptr);
    GError* chyba = nullptr;
    const bool ok = notify_notification_show(n, &chyba);
    if (chyba) g_error_free(chyba);
    g_object_unref(n);
    return ok;
  }

  // --- for the windows ---
  void okno_znicene(const std::string& label) {
    auto it = okna_.find(label);
    if (it == okna_.end()) return;
    auto okno = std::move(it->second);
    okna_.erase(it);
    okno->odpojene();
    okno->znicene_oznam();
    if (okna_.empty()) {
      // The last window closed: the shell's own exit request, without a code.
      hlavne_->posli([this] { ukoncenie_ziadaj(std::nullopt); });
    }
  }
  void sprava_mostu(OknoGtk& okno, JSCValue* hodnota, WebKitScriptMessageReply* odpoved);
  WebKitWebContext* kontext() { return kontext_; }
  WebKitWebsiteDataManager* data() { return data_; }
  SkladCookies* sklad() { return sklad_.get(); }
  HlavneVlaknoGtk& hlavne() { return *hlavne_; }

 private:
  void schema_obsluz(WebKitURISchemeRequest* ziadost);

  Zostava zostava_;
  std::shared_ptr<HlavneVlaknoGtk> hlavne_;
  WebKitWebContext* kontext_ = nullptr;
  WebKitWebsiteDataManager* data_ = nullptr;
  std::unique_ptr<SkladCookies> sklad_;
  std::map<std::string, std::unique_ptr<OknoGtk>> okna_;
  std::function<void(VolanieMostu)> prikazy_;
  std::function<void(UdalostBehu&)> beh_;
  AppIndicator* indikator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::map<std::string, GtkWidget*> polozky_;
  std::function<void(const std::string&)> obsluha_menu_;
  std::string priecinok_ikon_;
  unsigned ikona_cislo_ = 0;
  bool skratky_zapnute_ = false;
  std::map<std::string, std::unique_ptr<std::function<void(bool)>>> skratky_;
};

// ---------------------------------------------------------------- OknoGtk

OknoGtk::OknoGtk(ShellGtk& shell, const OknoParametre& p, WebKitWebContext* kontext)
    : shell_(shell), label_(p.label), parametre_(p) {
  WebKitUserContentManager* obsah = webkit_user_content_manager_new();
  // The bridge: offered to app-origin top frames only.
  const std::string most = most_skript(label_);
  WebKitUserScript* s = webkit_user_script_new(most.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(obsah, s);
  webkit_user_script_unref(s);
  if (!p.init_skript.empty()) {
    s = webkit_user_script_new(p.init_skript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(obsah, s);
    webkit_user_script_unref(s);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(obsah, "tellavora", nullptr);
  g_signal_connect(obsah, "script-message-with-reply-received::tellavora",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply* r, gpointer d) {
                     auto* o = static_cast<OknoGtk*>(d);
                     o->shell().sprava_mostu(*o, v, r);
                     return gboolean(TRUE);
                   }),
                   this);

  web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", kontext, "user-content-manager", obsah,
                                      nullptr));
  g_object_unref(obsah);
  WebKitSettings* nastavenia = webkit_web_view_get_settings(web_);
  webkit_settings_set_enable_developer_extras(nastavenia, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(nastavenia, FALSE);

  g_signal_connect(web_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* r, WebKitPolicyDecisionType typ, gpointer d) -> gboolean {
                     auto* o = static_cast<OknoGtk*>(d);
                     if (typ == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(r);
                       return TRUE;
                     }
                     if (typ != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     if (!o->parametre().navigacia) return FALSE;
                     WebKitNavigationAction* akcia =
                         webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(r));
                     WebKitURIRequest* ziadost = webkit_navigation_action_get_request(akcia);
                     const char* uri = webkit_uri_request_get_uri(ziadost);
                     if (!o->parametre().navigacia(uri ? uri : "")) {
                       webkit_policy_decision_ignore(r);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(web_, "load-changed", G_CALLBACK(+[](WebKitWebView* w, WebKitLoadEvent e, gpointer d) {
                     auto* o = static_cast<OknoGtk*>(d);
                     if (!o->parametre().nacitanie) return;
                     const char* uri = webkit_web_view_get_uri(w);
                     if (e == WEBKIT_LOAD_STARTED) o->parametre().nacitanie(uri ? uri : "", Nacitanie::zacate);
                     if (e == WEBKIT_LOAD_FINISHED) o->parametre().nacitanie(uri ? uri : "", Nacitanie::dokoncene);
                   }),
                   this);

  okno_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(okno_, p.titulok.c_str());
  gtk_window_set_default_size(okno_, static_cast<int>(p.sirka), static_cast<int>(p.vyska));
  gtk_window_set_resizable(okno_, p.zmenitelna_velkost);
  gtk_window_set_decorated(okno_, p.dekoracie);
  gtk_window_set_keep_above(okno_, p.vzdy_navrchu);
  gtk_window_set_skip_taskbar_hint(okno_, !p.na_paneli);
  if (p.pozicia) gtk_window_move(okno_, p.pozicia->first, p.pozicia->second);
  if (p.min_velkost) min_velkost_nastav(p.min_velkost->first, p.min_velkost->second);
  if (p.pozadie) pozadie_nastav(*p.pozadie);
  gtk_container_add(GTK_CONTAINER(okno_), GTK_WIDGET(web_));
  g_signal_connect(okno_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                     auto* o = static_cast<OknoGtk*>(d);
                     return o->ziadost_o_zatvorenie() ? TRUE : FALSE;
                   }),
                   this);
  g_signal_connect(okno_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                     auto* o = static_cast<OknoGtk*>(d);
                     const std::string label = o->label();
                     o->odpojene();
                     o->shell().okno_znicene(label);
                   }),
                   this);
  webkit_web_view_load_uri(web_, p.adresa.c_str());
}

OknoGtk::~OknoGtk() {
  if (okno_) {
    GtkWindow* w = okno_;
    odpojene();
    g_signal_handlers_disconnect_by_data(w, this);
    gtk_widget_destroy(GTK_WIDGET(w));
  }
}

void OknoGtk::znic() {
  if (okno_) gtk_widget_destroy(GTK_WIDGET(okno_));
}

SoupCookie* soup_z(const Susienka& s) {
  SoupCookie* c = soup_cookie_new(s.name.c_str(), s.value.c_str(), s.domain.c_str(),
                                  s.path.empty() ? "/" : s.path.c_str(), -1);
  soup_cookie_set_secure(c, s.secure);
  soup_cookie_set_http_only(c, s.http_only);
  if (s.expires) {
    GDateTime* t = g_date_time_new_from_unix_utc(*s.expires);
    soup_cookie_set_expires(c, t);
    g_date_time_unref(t);
  }
  return c;
}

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

SkladCookies* OknoGtk::cookies() { return shell_.sklad(); }

template <class T>
struct Volanie {
  std::function<void(T)> f;
};

void OknoGtk::susienky_vsetky(std::function<void(std::optional<std::vector<Susienka>>)> hotovo) {
  WebKitCookieManager* m = webkit_website_data_manager_get_cookie_manager(shell_.data());
  auto* v = new Volanie<std::optional<std::vector<Susienka>>>{std::move(hotovo)};
  webkit_cookie_manager_get_all_cookies(
      m, nullptr,
      [](GObject* zdroj, GAsyncResult* r, gpointer d) {
        std::unique_ptr<Volanie<std::optional<std::vector<Susienka>>>> v(
            static_cast<Volanie<std::optional<std::vector<Susienka>>>*>(d));
        GError* chyba = nullptr;
        GList* zoznam = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(zdroj), r, &chyba);
        if (chyba) {
          g_error_free(chyba);
          v->f(std::nullopt);
          return;
        }
        std::vector<Susienka> vysledok;
        for (GList* i = zoznam; i; i = i->next) vysledok.push_back(susienka_z(static_cast<SoupCookie*>(i->data)));
        g_list_free_full(zoznam, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        v->f(std::move(vysledok));
      },
      v);
}

void OknoGtk::susienka_pridaj(const Susienka& s, std::function<void(bool)> hotovo) {
  WebKitCookieManager* m = webkit_website_data_manager_get_cookie_manager(shell_.data());
  SoupCookie* c = soup_z(s);
  auto* v = new Volanie<bool>{std::move(hotovo)};
  webkit_cookie_manager_add_cookie(
      m, c, nullptr,
      [](GObject* zdroj, GAsyncResult* r, gpointer d) {
        std::unique_ptr<Volanie<bool>> v(static_cast<Volanie<bool>*>(d));
        GError* chyba = nullptr;
        const bool ok = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(zdroj), r, &chyba);
        if (chyba) g_error_free(chyba);
        v->f(ok);
      },
      v);
  soup_cookie_free(c);
}

void OknoGtk::data_zmaz(std::function<void(bool)> hotovo) {
  auto* v = new Volanie<bool>{std::move(hotovo)};
  webkit_website_data_manager_clear(
      shell_.data(), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      [](GObject* zdroj, GAsyncResult* r, gpointer d) {
        std::unique_ptr<Volanie<bool>> v(static_cast<Volanie<bool>*>(d));
        GError* chyba = nullptr;
        const bool ok = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(zdroj), r, &chyba);
        if (chyba) g_error_free(chyba);
        v->f(ok);
      },
      v);
}

// ---------------------------------------------------------------- ShellGtk

ShellGtk::ShellGtk(Zostava z, std::shared_ptr<HlavneVlaknoGtk> hlavne) : zostava_(std::move(z)), hlavne_(std::move(hlavne)) {
  if (!zostava_.data_webu.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(zostava_.data_webu, ec);
    ::chmod(zostava_.data_webu.c_str(), 0700);
    const std::string d = zostava_.data_webu.string();
    data_ = webkit_website_data_manager_new("base-data-directory", d.c_str(), "base-cache-directory",
                                            (d + "/cache").c_str(), nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_),
                                                 (d + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    kontext_ = webkit_web_context_new_with_website_data_manager(data_);
  } else {
    kontext_ = webkit_web_context_new();
    data_ = webkit_web_context_get_website_data_manager(kontext_);
    g_object_ref(data_);
  }
  sklad_ = sklad_cookies_vytvor(data_);
  // The app's own origin, served from the embedded files. Registered as
  // secure and CORS-enabled so module scripts load with `crossorigin`, as
  // local so that pages of other schemes can neither load nor link it, and
  // as display-isolated so that no other scheme can frame it.
  const std::string schema(schema_aplikacie);
  webkit_web_context_register_uri_scheme(
      kontext_, schema.c_str(),
      [](WebKitURISchemeRequest* r, gpointer d) { static_cast<ShellGtk*>(d)->schema_obsluz(r); }, this, nullptr);
  WebKitSecurityManager* bezpecnost = webkit_web_context_get_security_manager(kontext_);
  webkit_security_manager_register_uri_scheme_as_secure(bezpecnost, schema.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(bezpecnost, schema.c_str());
  webkit_security_manager_register_uri_scheme_as_local(bezpecnost, schema.c_str());
  webkit_security_manager_register_uri_scheme_as_display_isolated(bezpecnost, schema.c_str());

  if (const std::string* ikona = aktivum_obsah(aktiva_ikon(), "/icon.png")) ikona_aplikacie_nastav(*ikona);
}

void ShellGtk::schema_obsluz(WebKitURISchemeRequest* ziadost) {
  const char* uri = webkit_uri_scheme_request_get_uri(ziadost);
  const char* cesta = webkit_uri_scheme_request_get_path(ziadost);
  const std::string* obsah = nullptr;
  const Aktivum* aktivum = nullptr;
  if (uri && povod_aplikacie_je(uri) && cesta) {
    std::string p = *cesta ? cesta : "/";
    if (p == "/") p = "/index.html";
    obsah = aktivum_obsah(aktiva_rozhrania(), p);
    for (const auto& a : aktiva_rozhrania()) {
      if (a.cesta == p) aktivum = &a;
    }
  }
  if (!obsah || !aktivum) {
    GError* chyba = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(ziadost, chyba);
    g_error_free(chyba);
    return;
  }
  // The bytes live as long as the process.
  GInputStream* prud = g_memory_input_stream_new_from_data(obsah->data(), static_cast<gssize>(obsah->size()), nullptr);
  WebKitURISchemeResponse* odpoved = webkit_uri_scheme_response_new(prud, static_cast<gint64>(obsah->size()));
  const std::string typ(aktivum->typ);
  webkit_uri_scheme_response_set_content_type(odpoved, typ.c_str());
  webkit_uri_scheme_response_set_status(odpoved, 200, "OK");
  // Module scripts and style sheets are fetched in CORS mode: they may be
  // read by the app's own origin only.
  SoupMessageHeaders* hlavicky = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string povod(povod_aplikacie);
  soup_message_headers_append(hlavicky, "Access-Control-Allow-Origin", povod.c_str());
  soup_message_headers_append(hlavicky, "Content-Type", typ.c_str());
  webkit_uri_scheme_response_set_http_headers(odpoved, hlavicky);
  webkit_uri_scheme_request_finish_with_response(ziadost, odpoved);
  g_object_unref(odpoved);
  g_object_unref(prud);
}

struct Odpovedac {
  WebKitScriptMessageReply* odpoved;
  JSCContext* kontext;
};

void odpoved_posli(Odpovedac* o, const std::string& text) {
  JSCValue* v = jsc_value_new_string(o->kontext, text.c_str());
  webkit_script_message_reply_return_value(o->odpoved, v);
  g_object_unref(v);
  webkit_script_message_reply_unref(o->odpoved);
  g_object_unref(o->kontext);
  delete o;
}

void ShellGtk::sprava_mostu(OknoGtk& okno, JSCValue* hodnota, WebKitScriptMessageReply* odpoved) {
  auto* o = new Odpovedac{webkit_script_message_reply_ref(odpoved), JSC_CONTEXT(g_object_ref(jsc_value_get_context(hodnota)))};
  // Only documents of the app's own origin reach the bridge; the web view's
  // address is the sender's, since the script is offered to top frames only.
  if (!povod_aplikacie_je(okno.adresa())) {
    odpoved_posli(o, obalka_odmietnutie("Odmietnuté"));
    return;
  }
  char* json = jsc_value_to_json(hodnota, 0);
  nlohmann::json sprava = nlohmann::json::parse(json ? json : "", nullptr, false);
  g_free(json);
  if (!sprava.is_object() || !sprava.contains("op") || !sprava["op"].is_string()) {
    odpoved_posli(o, obalka_odmietnutie("Neplatná požiadavka"));
    return;
  }
  const std::string op = sprava["op"];
  const std::string label = okno.label();
  if (op == "invoke") {
    if (!prikazy_ || !sprava.contains("name") || !sprava["name"].is_string()) {
      odpoved_posli(o, obalka_odmietnutie("Neplatná požiadavka"));
      return;
    }
    auto hl = hlavne_;
    VolanieMostu v;
    v.okno = label;
    v.nazov = sprava["name"];
    v.argumenty_json = sprava.contains("args") ? sprava["args"].dump() : "{}";
    auto odpovedane = std::make_shared<std::atomic<bool>>(false);
    v.odpovedz = [o, hl, odpovedane](bool ok, std::string text) {
      if (odpovedane->exchange(true)) return;
      hl->posli([o, ok, text = std::move(text)] { odpoved_posli(o, ok ? obalka_uspech(text) : obalka_odmietnutie(text)); });
    };
    prikazy_(std::move(v));
    return;
  }
  const auto opravnenie = operacia_opravnenie(op);
  const auto granty = zostava_.opravnenia.find(label);
  if (!opravnenie || granty == zostava_.opravnenia.end() || !granty->second.count(*opravnenie)) {
    odpoved_posli(o, obalka_odmietnutie(op + " nie je povolené pre okno " + label));
    return;
  }
  if (op == "listen") {
    odpoved_posli(o, obalka_uspech("null"));
  } else if (op == "startDragging") {
    GdkSeat* miesto = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* ukazovatel = miesto ? gdk_seat_get_pointer(miesto) : nullptr;
    int x = 0, y = 0;
    if (ukazovatel) gdk_device_get_position(ukazovatel, nullptr, &x, &y);
    if (okno.gtk_okno()) gtk_window_begin_move_drag(okno.gtk_okno(), 1, x, y, GDK_CURRENT_TIME);
    odpoved_posli(o, obalka_uspech("null"));
  } else if (op == "close") {
    odpoved_posli(o, obalka_uspech("null"));
    // After the answer: closing ends the web view that waits for it.
    hlavne_->posli([this, label] {
      if (Okno* w = this->okno(label)) w->zatvor();
    });
  } else if (op == "isRegistered") {
    const std::string k = sprava.value("shortcut", "");
    odpoved_posli(o, obalka_uspech(skratka_registrovana(k) ? "true" : "false"));
  }
}

bool ShellGtk::lista_vytvor(const Lista& l, std::string& chyba) {
  if (indikator_) {
    chyba = "lišta už existuje";
    return false;
  }
  obsluha_menu_ = l.obsluha;
  menu_ = gtk_menu_new();
  for (const auto& p : l.menu) {
    GtkWidget* w = p.oddelovac ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(p.text.c_str());
    if (!w) {
      chyba = "položka menu sa nepodarila";
      return false;
    }
    gtk_widget_set_sensitive(w, p.povolena);
    if (!p.oddelovac) {
      polozky_[p.id] = w;
      g_object_set_data_full(G_OBJECT(w), "tellavora-id", g_strdup(p.id.c_str()), g_free);
      g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* i, gpointer d) {
                         auto* s = static_cast<ShellGtk*>(d);
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(i), "tellavora-id"));
                         if (s->obsluha_menu_ && id) s->obsluha_menu_(id);
                       }),
                       this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), w);
  }
  gtk_widget_show_all(menu_);
  // Without a tray host the indicator simply stays unseen.
  indikator_ = app_indicator_new(l.id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indikator_) {
    chyba = "lištu sa nepodarilo vytvoriť";
    return false;
  }
  app_indicator_set_menu(indikator_, GTK_MENU(menu_));
  app_indicator_set_status(indikator_, APP_INDICATOR_STATUS_ACTIVE);
  lista_ikona_nastav(l.ikona_png, l.sablona, l.popis);
  return true;
}

void ShellGtk::lista_ikona_nastav(const std::string& png, bool, const std::string& popis) {
  if (!indikator_) return;
  app_indicator_set_title(indikator_, popis.c_str());
  if (png.empty()) return;
  // The indicator takes icons as files: each change gets a new name, so the
  // host reloads it, in a private folder.
  if (priecinok_ikon_.empty()) {
    std::string vzor = std::string(g_get_tmp_dir()) + "/tellavora-ikony-XXXXXX";
    if (!g_mkdtemp_full(vzor.data(), 0700)) return;
    priecinok_ikon_ = vzor;
  }
  const std::string stara = priecinok_ikon_ + "/lista-" + std::to_string(ikona_cislo_) + ".png";
  const std::string nova = priecinok_ikon_ + "/lista-" + std::to_string(++ikona_cislo_) + ".png";
  if (!g_file_set_contents(nova.c_str(), png.data(), static_cast<gssize>(png.size()), nullptr)) return;
  app_indicator_set_icon_full(indikator_, nova.c_str(), popis.c_str());
  std::remove(stara.c_str());
}

}  // namespace

std::shared_ptr<Shell> shell_vytvor(Zostava zostava, std::shared_ptr<HlavneVlaknoGtk> hlavne) {
  return std::make_shared<ShellGtk>(std::move(zostava), std::move(hlavne));
}

}  // namespace platforma::gtk
