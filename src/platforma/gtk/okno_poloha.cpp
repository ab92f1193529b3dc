// Where a GTK window lies: the monitors as GDK knows them, a window's outer
// frame and monitor, and placing it, all in physical pixels. GDK measures in
// application pixels; a monitor's (or window's) scale factor turns them into
// physical ones.
#include "platforma/gtk/okno_poloha.hpp"

#include <algorithm>
#include <cmath>

#include "platforma/gtk/okno_gtk.hpp"
#include "platforma/gtk/shell_gtk.hpp"

namespace platforma::gtk {

namespace {

Obdlznik fyzicky(const GdkRectangle& r, int s) { return {r.x * s, r.y * s, r.width * s, r.height * s}; }

int logicky(int v, int s) { return static_cast<int>(std::lround(static_cast<double>(v) / s)); }

}  // namespace

MonitorOkien monitor_z_gdk(GdkMonitor* m) {
  MonitorOkien v;
  const char* model = gdk_monitor_get_model(m);
  if (model) v.nazov = model;
  const int s = std::max(gdk_monitor_get_scale_factor(m), 1);
  GdkRectangle r{};
  gdk_monitor_get_geometry(m, &r);
  v.plocha = fyzicky(r, s);
  gdk_monitor_get_workarea(m, &r);
  v.pracovna = fyzicky(r, s);
  v.mierka = s;
  v.hlavny = gdk_monitor_is_primary(m);
  return v;
}

std::vector<MonitorOkien> monitory_gdk() {
  std::vector<MonitorOkien> v;
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return v;
  const int n = gdk_display_get_n_monitors(d);
  bool hlavny = false;
  for (int i = 0; i < n; ++i) {
    if (GdkMonitor* m = gdk_display_get_monitor(d, i)) {
      v.push_back(monitor_z_gdk(m));
      hlavny = hlavny || v.back().hlavny;
    }
  }
  // A display that names no primary monitor: its first one serves as such.
  if (!hlavny && !v.empty()) v.front().hlavny = true;
  return v;
}

std::optional<Obdlznik> OknoGtk::ramec() const {
  if (!okno_) return std::nullopt;
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(okno_));
  if (!w || !gdk_window_is_visible(w)) return std::nullopt;
  GdkRectangle r{};
  gdk_window_get_frame_extents(w, &r);
  return fyzicky(r, std::max(gdk_window_get_scale_factor(w), 1));
}

std::optional<MonitorOkien> OknoGtk::monitor() const {
  if (!okno_) return std::nullopt;
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(okno_));
  if (!w) return std::nullopt;
  GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(w), w);
  if (!m) return std::nullopt;
  auto v = monitor_z_gdk(m);
  // The primary flag as the whole list tells it (a display without one).
  for (const auto& k : monitory_gdk())
    if (k.plocha == v.plocha && k.nazov == v.nazov) v.hlavny = k.hlavny;
  return v;
}

void OknoGtk::ramec_nastav(const Obdlznik& r) {
  if (!okno_) return;
  const int s = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(okno_)), 1);
  gtk_window_resize(okno_, std::max(logicky(r.sirka, s), 1), std::max(logicky(r.vyska, s), 1));
  gtk_window_move(okno_, logicky(r.x, s), logicky(r.y, s));
}

void OknoGtk::konfiguracia(int x, int y) {
  const bool presun = poloha_ && (poloha_->first != x || poloha_->second != y);
  poloha_ = std::pair{x, y};
  if (!presun) return;
  UdalostOkna u{UdalostOkna::Typ::presunute};
  if (posluchac_) posluchac_(u);
}

void OknoGtk::mierka_zmenena() {
  UdalostOkna u{UdalostOkna::Typ::zmena_mierky};
  if (posluchac_) posluchac_(u);
}

std::vector<MonitorOkien> ShellGtk::monitory() const { return monitory_gdk(); }

}  // namespace platforma::gtk
