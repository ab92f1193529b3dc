// The commands behind the dispatcher: the argument reader, the table of all
// commands and the commands whose whole work lies in the core.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"

namespace jadro {

// A missing argument or one of the wrong type; the call is refused with the
// message and the command has no effect.
class ChybaArgumentu : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a command's named arguments; every getter throws ChybaArgumentu.
class Argumenty {
 public:
  Argumenty(std::string prikaz, nlohmann::json hodnoty);

  std::string text(std::string_view kluc) const;
  // Absent and null both give nothing.
  std::optional<std::string> text_volitelny(std::string_view kluc) const;
  bool ano_nie(std::string_view kluc) const;
  // An integral JSON number from 0 to 65,535.
  std::uint16_t cislo_u16(std::string_view kluc) const;
  // An integral JSON number from 0 to 2^64 - 1.
  std::uint64_t cislo_u64(std::string_view kluc) const;

 private:
  const nlohmann::json* najdi(std::string_view kluc) const;
  [[noreturn]] void zly_typ(std::string_view kluc, std::string_view typ) const;

  std::string prikaz_;
  nlohmann::json hodnoty_;
};

// One command: answered at once on the main thread, or by a task.
struct Prikaz {
  std::string_view nazov;
  Odpoved (*hned)(Aplikacia&, const Argumenty&) = nullptr;
  boost::asio::awaitable<Odpoved> (*uloha)(Aplikacia&, Argumenty) = nullptr;
};

// The command with exactly this name, or null.
const Prikaz* prikaz_najdi(std::string_view nazov);

// Window labels whose documents may call commands.
bool okno_zname(std::string_view label);

// The commands of the core.
namespace prikazy {
Odpoved stav(Aplikacia& app);
Odpoved odpoj(Aplikacia& app, const std::string& pin);
Odpoved obnov(Aplikacia& app);
Odpoved ukonci(Aplikacia& app, const std::string& pin);
Odpoved ukazka(Aplikacia& app);
Odpoved over_pin(Aplikacia& app, const std::string& pin);
Odpoved nastav_pin(Aplikacia& app, const std::string& stary, const std::string& novy);
Odpoved priecinok_dat();
Odpoved dennik_posledne();
Odpoved okno_viditelne(Aplikacia& app);
Odpoved zaloha_zmaz(Aplikacia& app, const std::string& nazov);
boost::asio::awaitable<Odpoved> vymaz_vsetko(Aplikacia& app, std::string pin);
}  // namespace prikazy

}  // namespace jadro
