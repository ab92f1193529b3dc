// Panics: fatal internal errors of one thread or task. A panic is journalled
// as "⛔ PANIC: {report}" and ends only the thread or task it happened in
// (on the main thread during start-up it ends the process with status 101).
#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jadro {

class Panika : public std::runtime_error {
 public:
  Panika(std::string sprava, std::source_location miesto, bool ma_spravu = true)
      : std::runtime_error(std::move(sprava)), miesto_(miesto), ma_spravu_(ma_spravu) {}
  const std::source_location& miesto() const { return miesto_; }
  bool ma_spravu() const { return ma_spravu_; }

 private:
  std::source_location miesto_;
  bool ma_spravu_;
};

[[noreturn]] void panika(std::string sprava, std::source_location miesto = std::source_location::current());

// The report: "panicked at FILE:LINE:COL", then ":" and a line break and the
// message when there is one. An exception that is not a Panika is reported
// at `miesto` (where the task or thread it escaped from was started).
std::string panika_sprava(std::exception_ptr chyba, const std::source_location& miesto);

// The panic hook: one journal entry "⛔ PANIC: {report}". Nothing goes to the
// standard error stream.
void panika_zapis(std::string_view sprava);

// Installs the process-wide hook for exceptions that escape a thread.
void panika_hak_nastav();

}  // namespace jadro
