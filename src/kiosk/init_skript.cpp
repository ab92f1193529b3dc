/*
 * Builds the script text main injects: tap counting in the top-right corner that navigates to the
 * settings sentinel address, and viewport rewriting on touch devices. The script is a fixed string
 * with one marker filled in here.
 */
#include "kiosk/init_skript.hpp"

#include <nlohmann/json.hpp>

namespace kiosk {

// A counted tap lands within 90 px of the right edge and top and within 2.5 s of the last; a tap
// elsewhere resets the count. Mouse presses within 0.8 s of a touch are skipped so a touch and its
// emulated mousedown count once. On touch screens user-scalable=no or 0 becomes yes and
// maximum-scale becomes 5, each added when missing.
std::string kiosk_init_skript() {
  // Everything is guarded: the page never sees an exception of ours. The
  // listeners neither cancel nor stop any event.
  static const char* telo = R"JS((function () {
  try {
    var pocet = 0, poslednyTuk = 0, poslednyDotyk = 0;
    var zapocitaj = function (x, y) {
      try {
        var w = window.innerWidth;
        if (x > w - 90 && y < 90) {
          var teraz = Date.now();
          pocet = teraz - poslednyTuk < 2500 ? pocet + 1 : 1;
          poslednyTuk = teraz;
          if (pocet >= 5) {
            pocet = 0;
            window.location.href = CIEL;
          }
        } else {
          pocet = 0;
        }
      } catch (e) {}
    };
    window.addEventListener('touchstart', function (e) {
      try {
        var t = e.touches && e.touches[0];
        if (!t) return;
        poslednyDotyk = Date.now();
        zapocitaj(t.clientX, t.clientY);
      } catch (e2) {}
    }, {capture: true, passive: true});
    window.addEventListener('mousedown', function (e) {
      try {
        if (Date.now() - poslednyDotyk < 800) return;
        zapocitaj(e.clientX, e.clientY);
      } catch (e2) {}
    }, true);
    if (navigator.maxTouchPoints > 0) {
      var uprav = function () {
        try {
          var m = document.querySelector('meta[name=viewport]');
          if (!m) {
            m = document.createElement('meta');
            m.name = 'viewport';
            if (document.head) document.head.appendChild(m);
          }
          var c = m.getAttribute('content') || '';
          c = c.replace(/user-scalable\s*=\s*(no|0)/i, 'user-scalable=yes');
          c = c.replace(/maximum-scale\s*=\s*[0-9.]+/i, 'maximum-scale=5');
          if (c.indexOf('user-scalable') < 0) c += (c ? ', ' : '') + 'user-scalable=yes';
          if (c.indexOf('maximum-scale') < 0) c += ', maximum-scale=5';
          m.setAttribute('content', c);
        } catch (e) {}
      };
      if (document.readyState !== 'loading') uprav();
      else document.addEventListener('DOMContentLoaded', uprav);
    }
  } catch (e) {}
})();
)JS";
  std::string s(telo);
  const std::string znacka = "CIEL";
  // The marker, present once in the script, becomes the address as a JSON string, which is also a
  // quoted JavaScript string literal.
  s.replace(s.find(znacka), znacka.size(), nlohmann::json(std::string(adresa_nastaveni)).dump());
  return s;
}

}  // namespace kiosk
