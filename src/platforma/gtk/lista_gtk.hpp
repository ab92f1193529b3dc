// The menu-bar item on ayatana-appindicator: its menu of labelled entries
// and its icon. Without a tray host the item simply stays unseen.
#pragma once

#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platforma/gtk/vlastne.hpp"
#include "platforma/shell.hpp"

namespace platforma::gtk {

// A working folder at a fixed place inside a private folder that only the
// running instance uses: what an earlier run left there (a run that was
// killed, or ended with its display) is removed when the next one starts;
// the folder is made on first use (0700) and removed with everything in it
// when its owner goes.
class DocasnyPriecinok {
 public:
  explicit DocasnyPriecinok(std::filesystem::path cesta);
  ~DocasnyPriecinok();
  DocasnyPriecinok(const DocasnyPriecinok&) = delete;
  DocasnyPriecinok& operator=(const DocasnyPriecinok&) = delete;
  // The folder's path; empty when it has none or cannot be made.
  const std::filesystem::path& cesta();

 private:
  std::filesystem::path miesto_;
  std::filesystem::path cesta_;
};

class ListaGtk {
 public:
  // The icon files go to `priecinok_ikon` (see DocasnyPriecinok).
  explicit ListaGtk(std::filesystem::path priecinok_ikon) : priecinok_ikon_(std::move(priecinok_ikon)) {}
  ~ListaGtk();
  ListaGtk(const ListaGtk&) = delete;
  ListaGtk& operator=(const ListaGtk&) = delete;

  // False with the reason when the item cannot be built or exists already.
  bool vytvor(const Lista& l, std::string& chyba);
  void ikona_nastav(const std::string& png, bool sablona, const std::string& popis);
  void polozka_povol(std::string_view id, bool povolena);
  // The tooltip (the item's title, which hosts show on hover) and the text
  // beside the icon; an empty text shows none.
  void text_nastav(const std::string& popis, const std::string& titulok);

 private:
  // Outlives the item, which may read its icon until it goes.
  DocasnyPriecinok priecinok_ikon_;
  Vlastne<AppIndicator> indikator_;
  Vlastne<GtkWidget> menu_;
  std::map<std::string, GtkWidget*, std::less<>> polozky_;  // owned by the menu
  std::function<void(const std::string&)> obsluha_;
  unsigned ikona_cislo_ = 0;
};

}  // namespace platforma::gtk
