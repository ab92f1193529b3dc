#include "platforma/gtk/most_gtk.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "jadro/json.hpp"
#include "platforma/gtk/most.hpp"
#include "platforma/gtk/shell_gtk.hpp"

namespace platforma::gtk {

namespace {

// Where the answer to one message goes: the page's reply and the script
// context the answer's value is made in.
struct Odpovedac {
  Vlastne<WebKitScriptMessageReply> odpoved;
  Vlastne<JSCContext> kontext;

  void posli(const std::string& text) const {
    const auto v = prevezmi(jsc_value_new_string(kontext.get(), text.c_str()));
    webkit_script_message_reply_return_value(odpoved.get(), v.get());
  }
};

// The answer of a command, given from any thread: it reaches the page on
// the main thread, and the reply and context are let go there too, also
// when the command never answers.
struct Cakajuca {
  std::mutex zamok;
  std::unique_ptr<Odpovedac> odpovedac;
  std::shared_ptr<HlavneVlaknoGtk> hlavne;

  void odpovedz(std::string text) {
    std::unique_ptr<Odpovedac> o;
    {
      std::lock_guard g(zamok);
      o = std::move(odpovedac);
    }
    if (!o) return;
    hlavne->posli([o = std::shared_ptr<Odpovedac>(std::move(o)), text = std::move(text)] { o->posli(text); });
  }
  ~Cakajuca() {
    if (odpovedac) hlavne->posli([o = std::shared_ptr<Odpovedac>(std::move(odpovedac))] {});
  }
};

// A script for top frames at the start of every document, in the page's
// own world or in the named one.
Vlastne<WebKitUserScript> skript_hore(const std::string& text, const char* svet = nullptr) {
  constexpr auto ramce = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto kedy = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  if (!svet) return prevezmi(webkit_user_script_new(text.c_str(), ramce, kedy, nullptr, nullptr));
  return prevezmi(webkit_user_script_new_for_world(text.c_str(), ramce, kedy, svet, nullptr, nullptr));
}

// A fresh key for one page load: 128 random bits as hex; empty when the
// system has no randomness to give, which refuses every message.
std::string kluc_novy() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) return {};
  static const char* cifry = "0123456789abcdef";
  std::string k;
  for (const unsigned char c : b) {
    k += cifry[c >> 4];
    k += cifry[c & 15];
  }
  return k;
}

// Whether the message carries the key of the window's current page load.
bool kluc_plati(const nlohmann::json& sprava, const std::string& kluc) {
  if (kluc.empty()) return false;
  const auto it = sprava.find("kluc");
  if (it == sprava.end() || !it->is_string()) return false;
  const auto& k = it->get_ref<const std::string&>();
  return k.size() == kluc.size() && CRYPTO_memcmp(k.data(), kluc.data(), k.size()) == 0;
}

}  // namespace

Vlastne<WebKitUserContentManager> most_obsah_vytvor(OknoGtk& okno, const std::string& init_skript) {
  auto obsah = prevezmi(webkit_user_content_manager_new());
  // The bridge: offered to app-origin top frames only, its message handler
  // seen by its own script world only.
  webkit_user_content_manager_add_script(obsah.get(), skript_hore(most_skript(okno.label())).get());
  webkit_user_content_manager_add_script(obsah.get(), skript_hore(most_svet_skript(), svet_mostu).get());
  if (!init_skript.empty()) webkit_user_content_manager_add_script(obsah.get(), skript_hore(init_skript).get());
  webkit_user_content_manager_register_script_message_handler_with_reply(obsah.get(), "tellavora", svet_mostu);
  g_signal_connect(obsah.get(), "script-message-with-reply-received::tellavora",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply* r, gpointer d) {
                     auto* o = static_cast<OknoGtk*>(d);
                     o->shell().sprava_mostu(*o, v, r);
                     return gboolean(TRUE);
                   }),
                   &okno);
  return obsah;
}

void most_nacitanie(OknoGtk& okno, WebKitLoadEvent udalost) {
  WebKitWebView* web = okno.web();
  if (!web) return;
  if (udalost == WEBKIT_LOAD_COMMITTED) {
    // A new document: whatever an earlier one sent, and is still on its
    // way, no longer carries the key.
    okno.kluc_mostu() = povod_aplikacie_je(okno.adresa()) ? kluc_novy() : std::string();
  } else if (udalost != WEBKIT_LOAD_FINISHED) {
    return;
  }
  if (okno.kluc_mostu().empty()) return;
  // Given at the commit and again once loaded, in case the bridge's world
  // was not ready for the first.
  const std::string skript = kluc_skript(okno.kluc_mostu());
  webkit_web_view_evaluate_javascript(web, skript.c_str(), -1, svet_mostu, nullptr, nullptr, nullptr, nullptr);
}

void ShellGtk::sprava_mostu(OknoGtk& okno, JSCValue* hodnota, WebKitScriptMessageReply* odpoved) {
  auto o = std::make_unique<Odpovedac>(
      Odpovedac{Vlastne<WebKitScriptMessageReply>(webkit_script_message_reply_ref(odpoved)),
                Vlastne<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(hodnota))))});
  // Only the app origin's top frame reaches the bridge: the handler is seen
  // only in the bridge's world, which only app-origin top frames run, and a
  // message must carry the key of the page load now shown, so nothing sent
  // by an earlier document is served.
  const auto json = prevezmi(jsc_value_to_json(hodnota, 0));
  nlohmann::json sprava = jadro::json_citaj(json ? json.get() : "").value_or(nlohmann::json());
  if (!povod_aplikacie_je(okno.adresa()) || !sprava.is_object() || !kluc_plati(sprava, okno.kluc_mostu())) {
    o->posli(obalka_odmietnutie("Odmietnuté"));
    return;
  }
  if (!sprava.contains("op") || !sprava["op"].is_string()) {
    o->posli(obalka_odmietnutie("Neplatná požiadavka"));
    return;
  }
  const std::string op = sprava["op"];
  const std::string label = okno.label();
  if (op == "invoke") {
    if (!prikazy_ || !sprava.contains("name") || !sprava["name"].is_string()) {
      o->posli(obalka_odmietnutie("Neplatná požiadavka"));
      return;
    }
    VolanieMostu v;
    v.okno = label;
    v.nazov = sprava["name"];
    v.argumenty_json = sprava.contains("args") ? sprava["args"].dump() : "{}";
    auto cakajuca = std::make_shared<Cakajuca>();
    cakajuca->odpovedac = std::move(o);
    cakajuca->hlavne = hlavne_;
    v.odpovedz = [cakajuca](bool ok, std::string text) {
      cakajuca->odpovedz(ok ? obalka_uspech(text) : obalka_odmietnutie(text));
    };
    prikazy_(std::move(v));
    return;
  }
  const auto opravnenie = operacia_opravnenie(op);
  const auto granty = zostava_.opravnenia.find(label);
  if (!opravnenie || granty == zostava_.opravnenia.end() || !granty->second.count(*opravnenie)) {
    o->posli(obalka_odmietnutie(op + " nie je povolené pre okno " + label));
    return;
  }
  if (op == "listen") {
    o->posli(obalka_uspech("null"));
  } else if (op == "startDragging") {
    GdkSeat* miesto = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* ukazovatel = miesto ? gdk_seat_get_pointer(miesto) : nullptr;
    int x = 0, y = 0;
    if (ukazovatel) gdk_device_get_position(ukazovatel, nullptr, &x, &y);
    if (okno.gtk_okno()) gtk_window_begin_move_drag(okno.gtk_okno(), 1, x, y, GDK_CURRENT_TIME);
    o->posli(obalka_uspech("null"));
  } else if (op == "close") {
    o->posli(obalka_uspech("null"));
    // After the answer: closing ends the web view that waits for it.
    hlavne_->posli([this, label] {
      if (Okno* w = this->okno(label)) w->zatvor();
    });
  } else if (op == "isRegistered") {
    const std::string k = sprava.value("shortcut", "");
    o->posli(obalka_uspech(skratka_registrovana(k) ? "true" : "false"));
  }
}

}  // namespace platforma::gtk
