/*
 * Builds the tray item on GTK. DocasnyPriecinok clears what an earlier run left at its place,
 * makes the folder only when cesta() is first asked for, and removes it with its contents at the
 * end. ListaGtk turns the Lista entries into a GtkMenu, gives it to an app indicator, and routes
 * each entry's "activate" to obsluha_ by the id stored on the widget. Icons reach the indicator as
 * PNG files in that folder, one new name per change.
 */
#include "platforma/gtk/lista_gtk.hpp"

#include <sys/stat.h>

#include <system_error>

namespace platforma::gtk {

DocasnyPriecinok::DocasnyPriecinok(std::filesystem::path cesta) : miesto_(std::move(cesta)) {
  std::error_code ec;
  if (!miesto_.empty()) std::filesystem::remove_all(miesto_, ec);
}

DocasnyPriecinok::~DocasnyPriecinok() {
  std::error_code ec;
  if (!cesta_.empty()) std::filesystem::remove_all(cesta_, ec);
}

const std::filesystem::path& DocasnyPriecinok::cesta() {
  // mkdir fails if the folder cannot be made, leaving cesta_ empty, so icon changes are skipped
  // and a later call tries again.
  if (cesta_.empty() && !miesto_.empty() && ::mkdir(miesto_.c_str(), 0700) == 0) cesta_ = miesto_;
  return cesta_;
}

ListaGtk::~ListaGtk() {
  // The item lets its menu go; the menu, a top-level of its own, is destroyed.
  indikator_.reset();
  // The indicator is released first so it lets go of the menu before the menu is destroyed.
  if (menu_) gtk_widget_destroy(menu_.get());
}

bool ListaGtk::vytvor(const Lista& l, std::string& chyba) {
  if (indikator_) {
    chyba = "lišta už existuje";
    return false;
  }
  obsluha_ = l.obsluha;
  menu_ = pridrz(gtk_menu_new());
  for (const auto& p : l.menu) {
    GtkWidget* w = p.oddelovac ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(p.text.c_str());
    if (!w) {
      chyba = "položka menu sa nepodarila";
      return false;
    }
    gtk_widget_set_sensitive(w, p.povolena);
    if (!p.oddelovac) {
      polozky_[p.id] = w;
      // The widget keeps its own copy of the id, freed with it, which the activate handler reads;
      // separators get neither an id nor a handler.
      g_object_set_data_full(G_OBJECT(w), "tellavora-id", g_strdup(p.id.c_str()), g_free);
      g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* i, gpointer d) {
                         auto* lista = static_cast<ListaGtk*>(d);
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(i), "tellavora-id"));
                         if (lista->obsluha_ && id) lista->obsluha_(id);
                       }),
                       this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), w);
  }
  gtk_widget_show_all(menu_.get());
  // Without a tray host the indicator simply stays unseen.
  indikator_ = prevezmi(app_indicator_new(l.id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  if (!indikator_) {
    chyba = "lištu sa nepodarilo vytvoriť";
    return false;
  }
  app_indicator_set_menu(indikator_.get(), GTK_MENU(menu_.get()));
  app_indicator_set_status(indikator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  ikona_nastav(l.ikona_png, l.sablona, l.popis);
  return true;
}

void ListaGtk::polozka_povol(std::string_view id, bool povolena) {
  auto it = polozky_.find(id);
  // Unknown ids, and separators, which are never stored, are ignored.
  if (it != polozky_.end()) gtk_widget_set_sensitive(it->second, povolena);
}

void ListaGtk::text_nastav(const std::string& popis, const std::string& titulok) {
  if (!indikator_) return;
  app_indicator_set_title(indikator_.get(), popis.c_str());
  app_indicator_set_label(indikator_.get(), titulok.c_str(), titulok.c_str());
}

void ListaGtk::ikona_nastav(const std::string& png, bool, const std::string& popis) {
  if (!indikator_) return;
  app_indicator_set_title(indikator_.get(), popis.c_str());
  if (png.empty()) return;
  // The indicator hands the host an icon's path, never its pixels, so icons
  // are files: each change gets a new name, so the host reloads it, in a
  // private folder that goes with the item.
  const auto& priecinok = priecinok_ikon_.cesta();
  if (priecinok.empty()) return;
  // With ikona_cislo_ at 0, the first change writes lista-1.png and removes lista-0.png (absent,
  // error ignored); the next writes lista-2.png and removes lista-1.png.
  const auto stara = priecinok / ("lista-" + std::to_string(ikona_cislo_) + ".png");
  const auto nova = priecinok / ("lista-" + std::to_string(++ikona_cislo_) + ".png");
  if (!g_file_set_contents(nova.c_str(), png.data(), static_cast<gssize>(png.size()), nullptr)) return;
  app_indicator_set_icon_full(indikator_.get(), nova.c_str(), popis.c_str());
  std::error_code ec;
  std::filesystem::remove(stara, ec);
}

}  // namespace platforma::gtk
