/*
 * Builds the GTK shell, where one WebKit context, with storage under the configured data directory
 * or WebKit's defaults, hosts every window, kept by label in okna_. okno_znicene and
 * stranka_skoncila are called for windows, and their follow-up runs later on the main loop, so
 * handlers may reload pages or close windows safely within the map. Closing the last window queues
 * an exit request, which the run-event handler may veto before the loop is told to end. Icons come
 * from embedded PNG files and go to the default icon, each window and the menu-bar item.
 */
#include "platforma/gtk/shell_gtk.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "platforma/gtk/aktiva.hpp"
#include "platforma/gtk/cookies_gtk.hpp"
#include "platforma/gtk/most.hpp"

namespace platforma::gtk {

Vlastne<GdkPixbuf> pixbuf_z_png(const std::string& png) {
  if (png.empty()) return nullptr;
  auto nacitavac = prevezmi(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!nacitavac) return nullptr;
  if (gdk_pixbuf_loader_write(nacitavac.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(nacitavac.get(), nullptr)) {
    GdkPixbuf* obraz = gdk_pixbuf_loader_get_pixbuf(nacitavac.get());
    // The loader owns the decoded image, so a reference of its own is taken before the loader is
    // released.
    return obraz ? Vlastne<GdkPixbuf>(GDK_PIXBUF(g_object_ref(obraz))) : nullptr;
  }
  // The loader is closed on the failure path as well, before its reference is dropped.
  gdk_pixbuf_loader_close(nacitavac.get(), nullptr);
  return nullptr;
}

ShellGtk::ShellGtk(Zostava z, std::shared_ptr<HlavneVlaknoGtk> hlavne)
    : zostava_(std::move(z)), hlavne_(std::move(hlavne)), lista_(zostava_.priecinok_ikon) {
  // With a data directory, cookies, cache and site data persist under it; otherwise the context's
  // default data manager is held with an extra reference, so data_ is set on both paths.
  if (!zostava_.data_webu.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(zostava_.data_webu, ec);
    ::chmod(zostava_.data_webu.c_str(), 0700);
    const std::string d = zostava_.data_webu.string();
    data_ = prevezmi(webkit_website_data_manager_new("base-data-directory", d.c_str(), "base-cache-directory",
                                                     (d + "/cache").c_str(), nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_.get()),
                                                 (d + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    kontext_ = prevezmi(webkit_web_context_new_with_website_data_manager(data_.get()));
  } else {
    kontext_ = prevezmi(webkit_web_context_new());
    data_ = Vlastne<WebKitWebsiteDataManager>(
        WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(webkit_web_context_get_website_data_manager(kontext_.get()))));
  }
  // The cookie store needs data_ and the scheme registration needs kontext_, so both come after
  // the branches above.
  sklad_ = sklad_cookies_vytvor(data_.get());
  schema_registruj();
  if (const std::string* ikona = aktivum_obsah(aktiva_ikon(), "/icon.png")) ikona_aplikacie_nastav(*ikona);
}

ShellGtk::~ShellGtk() {
  // The windows go before the context their web views live in.
  okna_.clear();
}

Okno* ShellGtk::okno(std::string_view label) {
  auto it = okna_.find(std::string(label));
  return it == okna_.end() ? nullptr : it->second.get();
}

Okno* ShellGtk::okno_vytvor(const OknoParametre& p, std::string& chyba) {
  // An empty label is refused as well, with the same message as a label already taken.
  if (p.label.empty() || okna_.count(p.label)) {
    chyba = "okno s označením '" + p.label + "' už existuje";
    return nullptr;
  }
  auto o = std::make_unique<OknoGtk>(*this, p, kontext_.get());
  // A window whose GTK window could not be made is destroyed here with its unique_ptr.
  if (!o->gtk_okno()) {
    chyba = "okno sa nepodarilo vytvoriť";
    return nullptr;
  }
  auto* vysledok = o.get();
  okna_[p.label] = std::move(o);
  // Stored under its label first, then shown only when asked to be visible.
  if (p.viditelne) vysledok->ukaz();
  return vysledok;
}

void ShellGtk::udalost_posli(std::string_view meno) {
  std::string skript = udalost_skript(meno);
  // The script is built on the calling thread and run on the main thread, only in windows whose
  // web view is currently at the app's own origin.
  hlavne_->posli([this, skript] {
    for (auto& [label, o] : okna_) {
      if (!o->web() || !povod_aplikacie_je(o->adresa())) continue;
      webkit_web_view_evaluate_javascript(o->web(), skript.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  });
}

void ShellGtk::ukoncenie_ziadaj(std::optional<int> kod) {
  // From another thread the request is queued, not awaited: the exit guard
  // it runs may wait for work of the runtime, and nothing the caller does
  // depends on its outcome.
  auto ziadaj = [this, kod] {
    UdalostBehu u{UdalostBehu::Typ::ziadost_o_ukoncenie, kod};
    // The handler may set zabranit to keep running; with no code the exit status is 0.
    if (beh_) beh_(u);
    if (!u.zabranit) hlavne_->ukonci(kod.value_or(0));
  };
  if (hlavne_->som_hlavne()) {
    ziadaj();
  } else {
    hlavne_->posli(std::move(ziadaj));
  }
}

void ShellGtk::znacka_zobraz(std::string_view nazov, bool dochadzka) {
  const std::string* png = aktivum_obsah(aktiva_ikon(), dochadzka ? "/dochadzka.png" : "/icon.png");
  if (!png) return;
  // The menu-bar icon is replaced only when the PNG decodes; ikona_aplikacie_nastav checks that on
  // its own.
  if (pixbuf_z_png(*png)) lista_ikona_nastav(*png, false, std::string(nazov));
  ikona_aplikacie_nastav(*png);
}

bool ShellGtk::ikona_aplikacie_nastav(const std::string& png) {
  const auto obraz = pixbuf_z_png(png);
  if (!obraz) return false;
  gtk_window_set_default_icon(obraz.get());
  // Each existing window with a GTK window also gets the image as its own icon.
  for (auto& [label, o] : okna_) {
    if (o->gtk_okno()) gtk_window_set_icon(o->gtk_okno(), obraz.get());
  }
  return true;
}

void ShellGtk::okno_znicene(const std::string& label) {
  auto it = okna_.find(label);
  if (it == okna_.end()) return;
  // The window leaves the map before it is told, so lookups by label from its callbacks no longer
  // find it.
  auto okno = std::move(it->second);
  okna_.erase(it);
  okno->odpojene();
  okno->znicene_oznam();
  if (okna_.empty()) {
    // The last window closed: the shell's own exit request, without a code.
    hlavne_->posli([this] { ukoncenie_ziadaj(std::nullopt); });
  }
}

void ShellGtk::stranka_skoncila(OknoGtk& okno, KoniecStranky dovod) {
  // Outside WebKit's own signal: the handler may load the page again, or
  // close the window. The window is looked up again then, as it may be gone.
  hlavne_->posli([this, label = okno.label(), dovod] {
    auto it = okna_.find(label);
    if (it != okna_.end() && it->second->web() && konce_stranok_) konce_stranok_(*it->second, dovod);
  });
}

std::shared_ptr<Shell> shell_vytvor(Zostava zostava, std::shared_ptr<HlavneVlaknoGtk> hlavne) {
  return std::make_shared<ShellGtk>(std::move(zostava), std::move(hlavne));
}

}  // namespace platforma::gtk
