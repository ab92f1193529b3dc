#include "jadro/panika.hpp"

#include <cstdlib>

#include "jadro/dennik.hpp"

namespace jadro {

void panika(std::string sprava, std::source_location miesto) { throw Panika(std::move(sprava), miesto); }

namespace {

std::string miesto_text(const std::source_location& m) {
  return std::string(m.file_name()) + ":" + std::to_string(m.line()) + ":" + std::to_string(m.column());
}

std::string sprava_s_miestom(const std::source_location& m, const std::string* sprava) {
  std::string text = "panicked at " + miesto_text(m);
  if (sprava != nullptr) text += ":\n" + *sprava;
  return text;
}

}  // namespace

std::string panika_sprava(std::exception_ptr chyba, const std::source_location& miesto) {
  try {
    std::rethrow_exception(chyba);
  } catch (const Panika& p) {
    const std::string sprava = p.what();
    return sprava_s_miestom(p.miesto(), p.ma_spravu() ? &sprava : nullptr);
  } catch (const std::exception& e) {
    const std::string sprava = e.what();
    return sprava_s_miestom(miesto, &sprava);
  } catch (...) {
    return sprava_s_miestom(miesto, nullptr);
  }
}

void panika_zapis(std::string_view sprava) {
  std::string text = "⛔ PANIC: ";
  text += sprava;
  dennik_zapis(text);
}

void panika_hak_nastav() {
  // An exception escaping a thread of its own reaches terminate: journal it
  // first. Tasks of the runtime catch and journal their own (they never get here).
  std::set_terminate([] {
    if (auto chyba = std::current_exception()) {
      panika_zapis(panika_sprava(chyba, std::source_location::current()));
    }
    std::_Exit(101);
  });
}

}  // namespace jadro
