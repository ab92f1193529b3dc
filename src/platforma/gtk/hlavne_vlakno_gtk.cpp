#include <gtk/gtk.h>

#include "platforma/gtk/gtk.hpp"
#include "platforma/gtk/vlastne.hpp"

namespace platforma::gtk {

bool displej_otvor() { return gtk_init_check(nullptr, nullptr); }

HlavneVlaknoGtk::HlavneVlaknoGtk() : vlakno_(std::this_thread::get_id()) {}

namespace {
struct Praca {
  std::function<void()> f;
  HlavneVlaknoGtk* vlakno;
  std::function<void(std::exception_ptr)>* chyba;
};
}  // namespace

void HlavneVlaknoGtk::posli(std::function<void()> praca) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer d) -> gboolean {
        auto& p = Uzaver<Praca>::z(d);
        try {
          p.f();
        } catch (...) {
          if (*p.chyba) (*p.chyba)(std::current_exception());
        }
        return G_SOURCE_REMOVE;
      },
      Uzaver<Praca>::odovzdaj(Praca{std::move(praca), this, &chyba_}), &Uzaver<Praca>::znic);
}

bool HlavneVlaknoGtk::som_hlavne() const { return std::this_thread::get_id() == vlakno_; }

int HlavneVlaknoGtk::spusti() {
  vlakno_ = std::this_thread::get_id();
  if (!koniec_.load()) {
    bezi_ = true;
    gtk_main();
    bezi_ = false;
  } else {
    // An exit asked before the loop ran: the work already queued is still
    // served once, so nothing queued before the exit waits for a loop that
    // never comes.
    for (int i = 0; i < 10'000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
  }
  koniec_slucky_oznam();
  return kod_.load();
}

void HlavneVlaknoGtk::ukonci(int kod) {
  if (koniec_.exchange(true)) return;
  kod_ = kod;
  // gtk_main_quit belongs to the main thread; a quit asked before the loop
  // runs is seen by spusti. The quit is queued like any other work, behind
  // what was queued before it (a session's last window work, for one).
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer) -> gboolean {
        if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

}  // namespace platforma::gtk
