// The dispatcher's mechanics: the argument reader, one command of a table,
// and the dispatch of a call over a table it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

// The command of the table with exactly this name, or null.
const Prikaz* prikaz_najdi(std::span<const Prikaz> tabulka, std::string_view nazov);

// Window labels whose documents may call commands.
bool okno_zname(std::string_view label);

// One command call as the shell's bridge hands it over.
struct VolaniePrikazu {
  std::string nazov;
  nlohmann::json argumenty;  // one object of named arguments
  std::string okno;          // label of the calling window
  // Takes exactly one answer; may be called from any thread.
  std::function<void(Odpoved)> odpovedz;
};

// Picks the command of the table by its exact name and answers it, at once
// (on the main thread) or from a task. Answers false when no command has that
// name; the resolver is then not called.
bool prikaz_obsluz(Aplikacia& app, std::span<const Prikaz> tabulka, VolaniePrikazu volanie);

}  // namespace jadro
