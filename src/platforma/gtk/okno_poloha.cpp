// Where a GTK window lies: the monitors as the X server lists them, a window's outer
// frame and monitor, and placing it, all in physical pixels. GDK measures in
// application pixels; a monitor's (or window's) scale factor turns them into
// physical ones.
#include "platforma/gtk/okno_poloha.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platforma/gtk/okno_gtk.hpp"
#include "platforma/gtk/shell_gtk.hpp"

// Last: Xlib's macros clash with names of the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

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

namespace {

Obdlznik prienik(const Obdlznik& a, const Obdlznik& b) {
  const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const int x2 = std::min(a.x + a.sirka, b.x + b.sirka), y2 = std::min(a.y + a.vyska, b.y + b.vyska);
  if (x2 <= x || y2 <= y) return {};
  return {x, y, x2 - x, y2 - y};
}

std::int64_t plocha_obdlznika(const Obdlznik& r) {
  return static_cast<std::int64_t>(r.sirka) * static_cast<std::int64_t>(r.vyska);
}

// The RandR monitors of the display with their names (the names' atoms), in
// physical pixels; their work areas and scale from GDK's monitor there.
std::vector<MonitorOkien> monitory_randr(GdkDisplay* d) {
  std::vector<MonitorOkien> v;
  if (!GDK_IS_X11_DISPLAY(d)) return v;
  Display* x = gdk_x11_display_get_xdisplay(d);
  int pocet = 0;
  XRRMonitorInfo* m = XRRGetMonitors(x, DefaultRootWindow(x), True, &pocet);
  for (int i = 0; i < pocet && m != nullptr; ++i) {
    if (m[i].width <= 0 || m[i].height <= 0) continue;
    MonitorOkien k;
    if (char* meno = m[i].name != None ? XGetAtomName(x, m[i].name) : nullptr) {
      k.nazov = meno;
      XFree(meno);
    }
    k.plocha = {m[i].x, m[i].y, m[i].width, m[i].height};
    k.pracovna = k.plocha;
    k.hlavny = m[i].primary;
    // GDK counts in application pixels of its (display-wide) scale.
    if (GdkMonitor* g = gdk_display_get_monitor_at_point(d, 0, 0)) {
      const auto gm = monitor_z_gdk(g);
      k.mierka = gm.mierka;
      const int s = std::max(static_cast<int>(gm.mierka), 1);
      if (GdkMonitor* tu = gdk_display_get_monitor_at_point(d, (m[i].x + m[i].width / 2) / s,
                                                            (m[i].y + m[i].height / 2) / s)) {
        const auto p = prienik(monitor_z_gdk(tu).pracovna, k.plocha);
        if (p.sirka > 0) k.pracovna = p;
      }
    }
    v.push_back(std::move(k));
  }
  if (m != nullptr) XRRFreeMonitors(m);
  return v;
}

}  // namespace

std::vector<MonitorOkien> monitory_gdk() {
  std::vector<MonitorOkien> v;
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return v;
  // RandR's monitors as the X server lists them (also those a display sets
  // up without outputs of their own); GDK's list where there are none.
  v = monitory_randr(d);
  if (v.empty()) {
    const int n = gdk_display_get_n_monitors(d);
    for (int i = 0; i < n; ++i)
      if (GdkMonitor* m = gdk_display_get_monitor(d, i)) v.push_back(monitor_z_gdk(m));
  }
  bool hlavny = false;
  for (const auto& m : v) hlavny = hlavny || m.hlavny;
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
  const auto r = ramec();
  if (!r) return std::nullopt;
  // The monitor holding most of the window; the primary one when it lies on none.
  const auto monitory = monitory_gdk();
  const MonitorOkien* najlepsi = nullptr;
  std::int64_t najviac = 0;
  for (const auto& m : monitory) {
    const auto p = plocha_obdlznika(prienik(*r, m.plocha));
    if (p > najviac) {
      najviac = p;
      najlepsi = &m;
    }
  }
  if (!najlepsi)
    for (const auto& m : monitory)
      if (m.hlavny) najlepsi = &m;
  if (!najlepsi) return std::nullopt;
  return *najlepsi;
}

void OknoGtk::ramec_nastav(const Obdlznik& r) {
  if (!okno_) return;
  const int s = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(okno_)), 1);
  const int w = std::max(logicky(r.sirka, s), 1), h = std::max(logicky(r.vyska, s), 1);
  // A window of fixed size holds the new one through its size hints; one
  // the user cannot resize takes its content's requested size.
  if (parametre_.pevna_velkost) {
    velkost_drz(w, h);
  } else if (!gtk_window_get_resizable(okno_)) {
    gtk_window_set_default_size(okno_, w, h);
    if (web_) gtk_widget_set_size_request(GTK_WIDGET(web_), w, h);
  }
  gtk_window_resize(okno_, w, h);
  gtk_window_move(okno_, logicky(r.x, s), logicky(r.y, s));
}

void OknoGtk::konfiguracia(int x, int y, int w, int h) {
  const bool presun = poloha_ && (poloha_->first != x || poloha_->second != y);
  const bool zmena = presun || velkost_ != std::pair{w, h};
  poloha_ = std::pair{x, y};
  velkost_ = std::pair{w, h};
  if (presun) {
    UdalostOkna u{UdalostOkna::Typ::presunute};
    if (posluchac_) posluchac_(u);
  }
  if (zmena && okno_) {
    UdalostOkna u{UdalostOkna::Typ::ramec_zmeneny};
    if (posluchac_) posluchac_(u);
  }
}

void OknoGtk::mierka_zmenena() {
  UdalostOkna u{UdalostOkna::Typ::zmena_mierky};
  if (posluchac_) posluchac_(u);
}

std::vector<MonitorOkien> ShellGtk::monitory() const { return monitory_gdk(); }

}  // namespace platforma::gtk
