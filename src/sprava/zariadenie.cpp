/*
 * Keeps one set of device facilities per application, in a service guarded by a mutex. Before the
 * set is handed out or stored, every empty member is filled with this system's implementation, so
 * a caller gets all four members set.
 */
#include "sprava/zariadenie.hpp"

#include <mutex>

#include "platforma/linux/programy_linux.hpp"
#include "platforma/linux/system_linux.hpp"
#include "platforma/x11/obrazovka_x11.hpp"
#include "sprava/diagnostika.hpp"

namespace sprava {

namespace {

struct ZariadenieStav {
  std::mutex zamok;
  Zariadenie z;
};

void doplnit(Zariadenie& z) {
  if (!z.obrazovka) z.obrazovka = platforma::obrazovka_x11();
  if (!z.system) z.system = platforma::system_linux();
  if (!z.programy) z.programy = platforma::programy_linux();
  if (!z.miestna_ip) z.miestna_ip = [] { return ip_miestna_zisti(); };
}

}  // namespace

Zariadenie zariadenie(jadro::Aplikacia& app) {
  auto& s = app.sluzba<ZariadenieStav>();
  std::lock_guard g(s.zamok);
  doplnit(s.z);
  return s.z;
}

// The given set is completed before it is stored, so a later read finds nothing empty even when a
// test replaced only some members.
void zariadenie_nastav(jadro::Aplikacia& app, Zariadenie z) {
  auto& s = app.sluzba<ZariadenieStav>();
  std::lock_guard g(s.zamok);
  doplnit(z);
  s.z = std::move(z);
}

}  // namespace sprava
