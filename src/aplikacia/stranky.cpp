#include "aplikacia/stranky.hpp"

#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "jadro/dennik.hpp"
#include "jadro/hodiny.hpp"
#include "plocha/pruh.hpp"

namespace aplikacia {

namespace {

// The moments each window last loaded its page again, by label.
struct Obnovy {
  std::mutex zamok;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> kedy;
};

}  // namespace

void stranka_skoncila(Aplikacia& app, platforma::Okno& okno, platforma::KoniecStranky dovod) {
  const std::string label = okno.label();
  // The session bar is the person's only way to end a session: its own
  // rules decide between loading it again and ending the session.
  if (label == "plocha") {
    plocha::pruh_stranka_skoncila(app, okno, dovod);
    return;
  }
  const std::string pociatok = "okno " + label + ": " + platforma::koniec_stranky_text(dovod);
  const auto teraz = jadro::hodiny().teraz();
  auto& o = app.sluzba<Obnovy>();
  {
    std::lock_guard g(o.zamok);
    auto& kedy = o.kedy[label];
    while (!kedy.empty() && teraz - kedy.front() >= obnovy_okno) kedy.pop_front();
    if (kedy.size() >= static_cast<std::size_t>(obnovy_najviac)) {
      jadro::dennik_zapis(pociatok + " — stránka skončila " + std::to_string(obnovy_najviac + 1) +
                          "-krát za minútu, ďalej ju nenačítavam");
      return;
    }
    kedy.push_back(teraz);
  }
  jadro::dennik_zapis(pociatok + ", načítavam stránku znova");
  okno.obnov();
}

}  // namespace aplikacia
