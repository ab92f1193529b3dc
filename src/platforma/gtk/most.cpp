#include "platforma/gtk/most.hpp"

#include <nlohmann/json.hpp>

namespace platforma::gtk {

namespace {

void nahrad(std::string& s, std::string_view znacka, const std::string& hodnota) {
  for (auto i = s.find(znacka); i != std::string::npos; i = s.find(znacka, i + hodnota.size()))
    s.replace(i, znacka.size(), hodnota);
}

std::string js_text(std::string_view t) { return nlohmann::json(std::string(t)).dump(); }

}  // namespace

std::string most_svet_skript() {
  // Runs in the bridge's own script world of an app-origin top frame: only
  // this world sees the message handler, so no page script and no other
  // frame can post to it. It takes requests from the page's shim as DOM
  // events (strings cross worlds, objects do not), sends them with the key
  // of this page load and hands the answer back the same way. Requests made
  // before the key arrives wait for it.
  static const char* telo = R"JS(
(function () {
  'use strict';
  try {
    if (window.top !== window || location.protocol !== 'tellavora:' || location.host !== 'localhost') return;
    var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tellavora;
    if (!h) return;
    var kluc = null;
    var cakajuce = [];
    var odmietnutie = function (e) {
      return JSON.stringify({ok: false, veta: String(e && e.message ? e.message : e)});
    };
    var odpovedz = function (id, text) {
      window.dispatchEvent(new CustomEvent(ODPOVED, {detail: JSON.stringify({id: id, text: String(text)})}));
    };
    var posli = function (z) {
      var sprava = z.sprava;
      sprava.kluc = kluc;
      var odoslane;
      try {
        odoslane = h.postMessage(sprava);
      } catch (e) {
        odpovedz(z.id, odmietnutie(e));
        return;
      }
      Promise.resolve(odoslane).then(function (text) { odpovedz(z.id, text); },
                                     function (e) { odpovedz(z.id, odmietnutie(e)); });
    };
    window.addEventListener(ZIADOST, function (e) {
      var z;
      try {
        z = JSON.parse(e.detail);
      } catch (x) {
        return;
      }
      if (!z || typeof z.id !== 'number' || !z.sprava || typeof z.sprava !== 'object') return;
      if (kluc === null) cakajuce.push(z); else posli(z);
    });
    Object.defineProperty(window, KLUC, {
      value: function (k) {
        kluc = String(k);
        var c = cakajuce;
        cakajuce = [];
        c.forEach(posli);
      }
    });
  } catch (e) {
  }
})();
)JS";
  std::string s(telo);
  nahrad(s, "ODPOVED", js_text(udalost_odpovede));
  nahrad(s, "ZIADOST", js_text(udalost_ziadosti));
  nahrad(s, "KLUC", js_text(funkcia_kluca));
  return s;
}

std::string most_skript(const std::string& label) {
  // Injected at document start into top frames; it does nothing outside the
  // app's own origin. It offers the page window.__TELLAVORA__ and passes
  // each call to the bridge's script world; every answer of the native side
  // is a JSON envelope so that a refusal reaches the page as the plain
  // sentence.
  static const char* telo = R"JS(
(function () {
  'use strict';
  try {
    if (window.top !== window || location.protocol !== 'tellavora:' || location.host !== 'localhost') return;
    var cakajuce = new Map();
    var dalsia_ziadost = 1;
    var posluchaci = new Map();
    var dalsi = 1;
    window.addEventListener(ODPOVED, function (e) {
      var o;
      try {
        o = JSON.parse(e.detail);
      } catch (x) {
        return;
      }
      var c = o && cakajuce.get(o.id);
      if (!c) return;
      cakajuce.delete(o.id);
      try {
        var r = JSON.parse(o.text);
        if (r.ok) c.splnene(r.hodnota); else c.zamietnute(String(r.veta));
      } catch (x) {
        c.zamietnute(String(x && x.message ? x.message : x));
      }
    });
    var volaj = function (sprava) {
      return new Promise(function (splnene, zamietnute) {
        var id = dalsia_ziadost++;
        var text;
        try {
          text = JSON.stringify({id: id, sprava: sprava});
        } catch (e) {
          zamietnute(String(e && e.message ? e.message : e));
          return;
        }
        cakajuce.set(id, {splnene: splnene, zamietnute: zamietnute});
        window.dispatchEvent(new CustomEvent(ZIADOST, {detail: text}));
      });
    };
    var most = {
      windowLabel: LABEL,
      invoke: function (name, args) {
        return volaj({op: 'invoke', name: String(name), args: args === undefined ? {} : args});
      },
      listen: function (event, callback) {
        var meno = String(event);
        return volaj({op: 'listen', event: meno}).then(function () {
          var id = dalsi++;
          posluchaci.set(id, {meno: meno, f: callback});
          return function () { posluchaci.delete(id); };
        });
      },
      unlisten: function (unlisten) {
        if (typeof unlisten === 'function') unlisten();
      },
      startDragging: function () { return volaj({op: 'startDragging'}); },
      close: function () { return volaj({op: 'close'}); },
      isRegistered: function (shortcut) { return volaj({op: 'isRegistered', shortcut: String(shortcut)}); }
    };
    Object.defineProperty(window, '__TELLAVORA__', {value: Object.freeze(most)});
    Object.defineProperty(window, '__TELLAVORA_UDALOST__', {
      value: function (meno) {
        posluchaci.forEach(function (p) {
          if (p.meno !== meno) return;
          try { p.f({event: meno, payload: null}); } catch (e) { setTimeout(function () { throw e; }); }
        });
      }
    });
  } catch (e) {
  }
})();
)JS";
  std::string s(telo);
  nahrad(s, "LABEL", js_text(label));
  nahrad(s, "ODPOVED", js_text(udalost_odpovede));
  nahrad(s, "ZIADOST", js_text(udalost_ziadosti));
  return s;
}

std::string kluc_skript(const std::string& kluc) {
  return "(function(){var f=window[" + js_text(funkcia_kluca) + "];if(typeof f==='function')f(" + js_text(kluc) +
         ");})();";
}

std::string udalost_skript(std::string_view meno) {
  return "(function(){if(location.protocol==='tellavora:'&&location.host==='localhost'&&"
         "typeof window.__TELLAVORA_UDALOST__==='function')window.__TELLAVORA_UDALOST__(" +
         nlohmann::json(std::string(meno)).dump() + ");})();";
}

std::string obalka_uspech(const std::string& hodnota_json) {
  return "{\"ok\":true,\"hodnota\":" + (hodnota_json.empty() ? std::string("null") : hodnota_json) + "}";
}

std::string obalka_odmietnutie(const std::string& veta) {
  return "{\"ok\":false,\"veta\":" + nlohmann::json(veta).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "}";
}

std::optional<std::string> operacia_opravnenie(std::string_view op) {
  if (op == "listen") return "event:listen";
  if (op == "startDragging") return "window:start-dragging";
  if (op == "close") return "window:close";
  if (op == "isRegistered") return "global-shortcut:is-registered";
  return std::nullopt;
}

}  // namespace platforma::gtk
