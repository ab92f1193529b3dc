#include "platforma/gtk/okno_gtk.hpp"

#include <algorithm>
#include <cstdio>

#include "platforma/gtk/most_gtk.hpp"
#include "platforma/gtk/shell_gtk.hpp"
#include "platforma/gtk/vlastne.hpp"

// Last: Xlib's macros clash with names of the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace platforma::gtk {

namespace {

GdkRGBA rgba(Farba f) { return GdkRGBA{f.r / 255.0, f.g / 255.0, f.b / 255.0, f.a / 255.0}; }

}  // namespace

OknoGtk::OknoGtk(ShellGtk& shell, const OknoParametre& p, WebKitWebContext* kontext)
    : shell_(shell), label_(p.label), parametre_(p), ziadana_(p.adresa) {
  const auto obsah = most_obsah_vytvor(*this, p.init_skript);
  web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", kontext, "user-content-manager",
                                      obsah.get(), nullptr));
  WebKitSettings* nastavenia = webkit_web_view_get_settings(web_);
  webkit_settings_set_enable_developer_extras(nastavenia, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(nastavenia, FALSE);
  signaly_webu_pripoj();

  okno_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(okno_, p.titulok.c_str());
  gtk_window_set_default_size(okno_, static_cast<int>(p.sirka), static_cast<int>(p.vyska));
  // A fixed size is held by the size hints alone: a window GTK keeps from
  // being resized takes its content's requested size as its least and
  // greatest, which a later layout could not shrink.
  gtk_window_set_resizable(okno_, p.zmenitelna_velkost || p.pevna_velkost);
  if (p.pevna_velkost) velkost_drz(static_cast<int>(p.sirka), static_cast<int>(p.vyska));
  if (p.nastroj) gtk_window_set_type_hint(okno_, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_decorated(okno_, p.dekoracie);
  gtk_window_set_keep_above(okno_, p.vzdy_navrchu);
  // Before the first show, so that the window asks for it when it is mapped.
  if (p.na_vsetkych_plochach) gtk_window_stick(okno_);
  gtk_window_set_skip_taskbar_hint(okno_, !p.na_paneli);
  if (p.pozicia) gtk_window_move(okno_, p.pozicia->first, p.pozicia->second);
  if (p.min_velkost) min_velkost_nastav(p.min_velkost->first, p.min_velkost->second);
  if (p.pozadie) pozadie_nastav(*p.pozadie);
  gtk_container_add(GTK_CONTAINER(okno_), GTK_WIDGET(web_));
  signaly_okna_pripoj();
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

void OknoGtk::signaly_webu_pripoj() {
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
                     if (e == WEBKIT_LOAD_COMMITTED) o->ziadana_potvrdena_ = true;
                     if (e == WEBKIT_LOAD_FINISHED && o->po_konci_procesu_) {
                       o->po_konci_procesu_ = false;
                       o->zobrazenie_strez();
                     }
                     most_nacitanie(*o, e);
                     if (!o->parametre().nacitanie) return;
                     const char* uri = webkit_web_view_get_uri(w);
                     if (e == WEBKIT_LOAD_STARTED) o->parametre().nacitanie(uri ? uri : "", Nacitanie::zacate);
                     if (e == WEBKIT_LOAD_FINISHED) o->parametre().nacitanie(uri ? uri : "", Nacitanie::dokoncene);
                   }),
                   this);
  // A page process that ended without the program asking (a crash, a
  // kill, out of memory) leaves the view blank and dead until the page is
  // loaded again; the program's own ending of it is no such end. After any
  // end, the page loaded next is watched until the view shows it.
  g_signal_connect(web_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason dovod, gpointer d) {
                     auto* o = static_cast<OknoGtk*>(d);
                     o->po_konci_procesu_ = true;
                     o->zobrazenie_zrus();
                     if (dovod == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                     o->shell().stranka_skoncila(*o, dovod == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                                          ? KoniecStranky::pamat
                                                          : KoniecStranky::pad);
                   }),
                   this);
  g_signal_connect_after(web_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer d) -> gboolean {
                           static_cast<OknoGtk*>(d)->nakreslene_ = true;
                           return FALSE;
                         }),
                         this);
  kontextove_menu_obmedz();
}

void OknoGtk::signaly_okna_pripoj() {
  g_signal_connect(okno_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                     auto* o = static_cast<OknoGtk*>(d);
                     return o->ziadost_o_zatvorenie() ? TRUE : FALSE;
                   }),
                   this);
  g_signal_connect(okno_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer d) -> gboolean {
                     static_cast<OknoGtk*>(d)->konfiguracia(e->x, e->y, e->width, e->height);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(okno_, "notify::scale-factor", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer d) {
                     static_cast<OknoGtk*>(d)->mierka_zmenena();
                   }),
                   this);
  g_signal_connect(okno_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                     auto* o = static_cast<OknoGtk*>(d);
                     const std::string label = o->label();
                     o->odpojene();
                     o->shell().okno_znicene(label);
                   }),
                   this);
}

void OknoGtk::odminimalizuj() {
  if (okno_) gtk_window_deiconify(okno_);
}

void OknoGtk::ukaz() {
  if (okno_) gtk_widget_show_all(GTK_WIDGET(okno_));
}

void OknoGtk::skry() {
  if (okno_) gtk_widget_hide(GTK_WIDGET(okno_));
}

void OknoGtk::zameraj() {
  if (!okno_) return;
  if (!klavesnica_) {
    // Shown and raised; the keyboard stays where it is.
    gtk_widget_show_all(GTK_WIDGET(okno_));
    if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(okno_))) gdk_window_raise(g);
    return;
  }
  zameranie_zapamataj();
  gtk_window_present(okno_);
}

bool OknoGtk::viditelne() const { return okno_ && gtk_widget_get_visible(GTK_WIDGET(okno_)); }

void OknoGtk::cela_obrazovka(bool z) {
  if (!okno_) return;
  if (z)
    gtk_window_fullscreen(okno_);
  else
    gtk_window_unfullscreen(okno_);
}

void OknoGtk::vzdy_navrchu(bool z) {
  if (okno_) gtk_window_set_keep_above(okno_, z);
}

void OknoGtk::na_vsetkych_plochach(bool z) {
  if (!okno_) return;
  if (z)
    gtk_window_stick(okno_);
  else
    gtk_window_unstick(okno_);
}

void OknoGtk::zatvoritelne(bool z) {
  if (okno_) gtk_window_set_deletable(okno_, z);
}

void OknoGtk::velkost_nastav(double s, double v) {
  if (!okno_) return;
  if (parametre_.pevna_velkost) velkost_drz(static_cast<int>(s), static_cast<int>(v));
  gtk_window_resize(okno_, static_cast<int>(s), static_cast<int>(v));
}

void OknoGtk::velkost_drz(int w, int h) {
  GdkGeometry g{};
  g.min_width = g.max_width = std::max(w, 1);
  g.min_height = g.max_height = std::max(h, 1);
  gtk_window_set_geometry_hints(okno_, nullptr, &g, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void OknoGtk::min_velkost_nastav(double s, double v) {
  // A window of fixed size keeps the size hints of its size.
  if (!okno_ || parametre_.pevna_velkost) return;
  GdkGeometry g{};
  g.min_width = static_cast<int>(s);
  g.min_height = static_cast<int>(v);
  gtk_window_set_geometry_hints(okno_, nullptr, &g, GDK_HINT_MIN_SIZE);
}

void OknoGtk::pozicia_nastav(int x, int y) {
  if (okno_) gtk_window_move(okno_, x, y);
}

void OknoGtk::pozadie_nastav(Farba f) {
  if (!okno_) return;
  const GdkRGBA c = rgba(f);
  webkit_web_view_set_background_color(web_, &c);
  char css[160];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }", f.r, f.g, f.b, f.a / 255.0);
  auto p = prevezmi(gtk_css_provider_new());
  gtk_css_provider_load_from_data(p.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(okno_)), GTK_STYLE_PROVIDER(p.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void OknoGtk::titulok_nastav(const std::string& t) {
  if (okno_) gtk_window_set_title(okno_, t.c_str());
}

void OknoGtk::zatvor() {
  if (!okno_) return;
  if (ziadost_o_zatvorenie()) return;
  znic();
}

void OknoGtk::znic() {
  if (okno_) gtk_widget_destroy(GTK_WIDGET(okno_));
}

void OknoGtk::naviguj(const std::string& adresa) {
  if (!web_) return;
  ziadana_ = adresa;
  ziadana_potvrdena_ = false;
  webkit_web_view_load_uri(web_, adresa.c_str());
}

void OknoGtk::obnov() {
  if (!web_) return;
  // A reload repeats the load the view last committed: a view whose page
  // process ended before the load it was asked for committed would reload
  // nothing, or the page it showed before, so that load is started again.
  if (ziadana_potvrdena_)
    webkit_web_view_reload(web_);
  else
    webkit_web_view_load_uri(web_, ziadana_.c_str());
}

void OknoGtk::zobrazenie_strez() {
  zobrazenie_zrus();
  zobrazenie_pokusy_ = 0;
  // What the window system holds of the view may still be the ended page's
  // last picture until the view is drawn again.
  nakreslene_ = false;
  gtk_widget_queue_draw(GTK_WIDGET(web_));
  zobrazenie_ = g_timeout_add(
      zobrazenie_interval_ms, +[](gpointer d) -> gboolean {
        auto* o = static_cast<OknoGtk*>(d);
        if (o->nakreslene_ && o->stranka_ukazana()) {
          o->zobrazenie_ = 0;
          if (o->parametre_.ukazane) o->parametre_.ukazane();
          return G_SOURCE_REMOVE;
        }
        if (++o->zobrazenie_pokusy_ >= zobrazenie_pokusov) {
          o->zobrazenie_ = 0;
          return G_SOURCE_REMOVE;
        }
        // A page still drawing gets a while before the first change, and
        // each change twice the time of the one before.
        const int n = o->zobrazenie_pokusy_;
        if (n < zobrazenie_prva_zmena || (n & (n - 1)) != 0) return G_SOURCE_CONTINUE;
        // The view's size one pixel narrower, then the window's layout
        // again: the page draws into new buffers at each size.
        GtkWidget* w = GTK_WIDGET(o->web_);
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        if (a.width > 1) {
          --a.width;
          gtk_widget_size_allocate(w, &a);
          gtk_widget_queue_resize(w);
        }
        return G_SOURCE_CONTINUE;
      },
      this);
}

void OknoGtk::zobrazenie_zrus() {
  if (zobrazenie_) g_source_remove(zobrazenie_);
  zobrazenie_ = 0;
}

bool OknoGtk::stranka_ukazana() const {
  GtkWidget* w = GTK_WIDGET(web_);
  if (!gtk_widget_get_mapped(w)) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  // The pixels of the view as the window system holds them, without its
  // edges, where the window's own background shows while the view's page
  // still has the size before a change.
  constexpr int okraj = 4;
  if (a.width <= 2 * okraj || a.height <= 2 * okraj) return false;
  const bool vlastne_okno = gtk_widget_get_has_window(w);
  const int x = vlastne_okno ? 0 : a.x, y = vlastne_okno ? 0 : a.y;
  const auto p = prevezmi(gdk_pixbuf_get_from_window(gtk_widget_get_window(w), x + okraj, y + okraj,
                                                     a.width - 2 * okraj, a.height - 2 * okraj));
  if (!p) return false;
  const int kanaly = gdk_pixbuf_get_n_channels(p.get()), riadok = gdk_pixbuf_get_rowstride(p.get());
  const int sirka = gdk_pixbuf_get_width(p.get()), vyska = gdk_pixbuf_get_height(p.get());
  const guchar* d = gdk_pixbuf_read_pixels(p.get());
  for (int r = 0; r < vyska; ++r) {
    const guchar* bod = d + static_cast<std::ptrdiff_t>(r) * riadok;
    for (int c = 0; c < sirka; ++c, bod += kanaly)
      if (bod[0] != d[0] || bod[1] != d[1] || bod[2] != d[2]) return true;
  }
  return false;
}

std::string OknoGtk::adresa() const {
  const char* u = web_ ? webkit_web_view_get_uri(web_) : nullptr;
  return u ? u : "";
}

void OknoGtk::priblizenie_nastav(double f) {
  if (web_) webkit_web_view_set_zoom_level(web_, f);
}

void OknoGtk::skript_vykonaj(const std::string& skript, std::function<void(std::optional<std::string>)> hotovo) {
  if (!web_) {
    if (hotovo) hotovo(std::nullopt);
    return;
  }
  asynchronne(
      [&](GAsyncReadyCallback cb, gpointer d) {
        webkit_web_view_evaluate_javascript(web_, skript.c_str(), static_cast<gssize>(skript.size()), nullptr, nullptr,
                                            nullptr, cb, d);
      },
      [hotovo = std::move(hotovo)](GObject* zdroj, GAsyncResult* vysledok) {
        GError* chyba = nullptr;
        auto v = prevezmi(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(zdroj), vysledok, &chyba));
        prevezmi(chyba);
        std::optional<std::string> odpoved;
        if (v) {
          auto json = prevezmi(jsc_value_to_json(v.get(), 0));
          odpoved = json ? std::string(json.get()) : std::string("null");
        }
        if (hotovo) hotovo(odpoved);
      });
}

bool OknoGtk::ziadost_o_zatvorenie() {
  UdalostOkna u{UdalostOkna::Typ::ziadost_o_zatvorenie};
  if (posluchac_) posluchac_(u);
  return u.zabranit;
}

void OknoGtk::odpojene() {
  zobrazenie_zrus();
  if (web_) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(web_), this);
    g_signal_handlers_disconnect_by_data(web_, this);
  }
  okno_ = nullptr;
  web_ = nullptr;
}

void OknoGtk::znicene_oznam() {
  UdalostOkna u{UdalostOkna::Typ::znicene};
  if (posluchac_) posluchac_(u);
}

// The keyboard focus and the context menu.

namespace {

Display* x_displej() {
  GdkDisplay* d = gdk_display_get_default();
  return d && GDK_IS_X11_DISPLAY(d) ? gdk_x11_display_get_xdisplay(d) : nullptr;
}

}  // namespace

void OknoGtk::kontextove_menu_obmedz() {
  // The interface's own pages have no use for the browser's menu (back,
  // reload, …): a key (Shift+F10, Menu) or a right click there opens
  // nothing. Other pages keep it.
  g_signal_connect(web_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer d) -> gboolean {
                     auto* o = static_cast<OknoGtk*>(d);
                     return povod_aplikacie_je(o->adresa()) || !o->kluc_mostu().empty();
                   }),
                   this);
}

void OknoGtk::klavesnica_prijimaj(bool z) {
  klavesnica_ = z;
  if (!okno_) return;
  // Window managers neither focus it when it is mapped nor when it is clicked.
  gtk_window_set_accept_focus(okno_, z);
  gtk_window_set_focus_on_map(okno_, z);
  if (z || klavesy_sledovane_) return;
  klavesy_sledovane_ = true;
  // Keys still reach it where the window system gives them to the window
  // below the pointer (no window manager, focus on the pointer's root):
  // dropped before the window passes them to the web view.
  for (const char* signal : {"key-press-event", "key-release-event"})
    g_signal_connect(okno_, signal, G_CALLBACK(+[](GtkWidget*, GdkEventKey*, gpointer d) -> gboolean {
                       return !static_cast<OknoGtk*>(d)->klavesnica_;
                     }),
                     this);
}

bool OknoGtk::x_okno_v_okne(unsigned long x_okno) const {
  Display* d = x_displej();
  GdkWindow* g = okno_ ? gtk_widget_get_window(GTK_WIDGET(okno_)) : nullptr;
  if (!d || !g || x_okno == None || x_okno == PointerRoot) return false;
  const Window moje = GDK_WINDOW_XID(g);
  const Window koren = DefaultRootWindow(d);
  GdkDisplay* gd = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gd);
  Window w = x_okno;
  bool v_okne = false;
  while (w != None && w != koren) {
    if (w == moje) {
      v_okne = true;
      break;
    }
    Window k = None, rodic = None;
    Window* deti = nullptr;
    unsigned pocet = 0;
    if (!XQueryTree(d, w, &k, &rodic, &deti, &pocet)) break;
    if (deti) XFree(deti);
    w = rodic;
  }
  gdk_x11_display_error_trap_pop_ignored(gd);
  return v_okne;
}

void OknoGtk::zameranie_zapamataj() {
  Display* d = x_displej();
  if (!d) return;
  Window w = None;
  int navrat = RevertToParent;
  XGetInputFocus(d, &w, &navrat);
  // Taken again while it has it: the first holder stays the one to return to.
  if (x_okno_v_okne(w)) return;
  zameranie_pred_ = std::pair<unsigned long, int>{w, navrat};
}

void OknoGtk::zameranie_vrat() {
  const auto pred = std::exchange(zameranie_pred_, std::nullopt);
  Display* d = x_displej();
  if (!d || !okno_) return;
  Window teraz = None;
  int navrat_teraz = RevertToParent;
  XGetInputFocus(d, &teraz, &navrat_teraz);
  if (!x_okno_v_okne(teraz)) return;
  GdkDisplay* gd = gdk_display_get_default();
  // Nothing to return to: the keyboard follows the pointer, as on a display
  // nobody has focused yet.
  Window ciel = PointerRoot;
  int navrat = RevertToPointerRoot;
  if (pred && (pred->first == PointerRoot || pred->first == None)) {
    ciel = pred->first;
    navrat = pred->second;
  } else if (pred && !x_okno_v_okne(pred->first)) {
    gdk_x11_display_error_trap_push(gd);
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, pred->first, &a) && a.map_state == IsViewable) {
      ciel = pred->first;
      navrat = pred->second;
    }
    gdk_x11_display_error_trap_pop_ignored(gd);
  }
  // The window may go away before the server reads this: its error is
  // dropped.
  gdk_x11_display_error_trap_push(gd);
  XSetInputFocus(d, ciel, navrat, CurrentTime);
  XFlush(d);
  gdk_x11_display_error_trap_pop_ignored(gd);
}

}  // namespace platforma::gtk
