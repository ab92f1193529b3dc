#include "platforma/gtk/most.hpp"

#include <nlohmann/json.hpp>

namespace platforma::gtk {

std::string most_skript(const std::string& label) {
  // Injected at document start into top frames; it does nothing outside the
  // app's own origin. Every answer of the native side is a JSON envelope so
  // that a refusal reaches the page as the plain sentence.
  static const char* telo = R"JS(
(function () {
  'use strict';
  try {
    if (window.top !== window || location.protocol !== 'tellavora:' || location.host !== 'localhost') return;
    var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tellavora;
    if (!h) return;
    var posluchaci = new Map();
    var dalsi = 1;
    var volaj = function (sprava) {
      var odoslane;
      try {
        odoslane = h.postMessage(sprava);
      } catch (e) {
        return Promise.reject(String(e && e.message ? e.message : e));
      }
      return Promise.resolve(odoslane).then(function (text) {
        var r = JSON.parse(text);
        if (r.ok) return r.hodnota;
        throw String(r.veta);
      }, function (e) {
        throw String(e && e.message ? e.message : e);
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
  const std::string znacka = "LABEL";
  s.replace(s.find(znacka), znacka.size(), nlohmann::json(label).dump());
  return s;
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
