// Download with signature check, parking during a session, installation,
// the restart and the report at the next start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "aktualizacie/aktualizacie.hpp"
#include "aktualizacie/balik.hpp"
#include "aktualizacie/kontrola.hpp"
#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"
#include "siet/tls.hpp"

namespace aktualizacie {

using namespace std::chrono_literals;

// What the updater uses of the build and the platform; setup keeps the
// defaults, tests put in their own key, program and limits.
struct Aktualizator {
  std::string verejny_kluc;               // Base64 of the minisign public key file
  std::optional<std::filesystem::path> program;  // the running executable
  siet::TlsKonfigPtr tls;
  std::chrono::milliseconds limit_kontroly = 60s;    // a manifest request, whole
  std::chrono::milliseconds limit_stahovania = 30min;  // a download, whole
  std::chrono::seconds zastavenie = 60s;  // a download receiving nothing this long fails
  std::size_t max_manifest = 1u << 20;
  std::size_t max_balik = 512u << 20;
  std::chrono::milliseconds limit_skusky = 30s;  // the new program's self-test start
  HraniceBalika hranice = hranice_balika_zostav();  // the unpacked archive
};

Aktualizator aktualizator_zostav();
Aktualizator aktualizator_skopiruj(jadro::Aplikacia& app);
void aktualizator_nastav(jadro::Aplikacia& app, Aktualizator a);

// The installation record.
struct Hotova {
  std::string z;
  std::string na;
  std::string poznamky;
  std::int64_t cas = 0;
  bool operator==(const Hotova&) const = default;
};
std::string hotova_text(const Hotova& h);
std::optional<Hotova> hotova_citaj(std::string_view text);
std::optional<std::filesystem::path> hotova_cesta(jadro::Aplikacia& app);

// Whether a download with its signature check, or the installation that
// follows it, runs (it stays set after a successful installation: the
// program is ending).
bool stahovanie_bezi(jadro::Aplikacia& app);

boost::asio::awaitable<jadro::Odpoved> aktualizacia_teraz(jadro::Aplikacia& app);
// Nothing, or the error text the command answers.
boost::asio::awaitable<std::optional<std::string>> aktualizacia_stiahni(jadro::Aplikacia& app);
// Runs with the running flag set by its caller (the download, or the taking
// of a parked download) and clears it when the installation failed.
boost::asio::awaitable<void> aktualizacia_nainstaluj(jadro::Aplikacia& app, Vydanie vydanie, std::string bajty);

// Takes the download parked during a session out of its slot and sets the
// running flag for its installation; nothing when none is parked or a
// download runs.
struct Cakajuca {
  Vydanie vydanie;
  std::string bajty;
};
std::optional<Cakajuca> cakajuca_vezmi(jadro::Aplikacia& app);

// Setup's entry: keeps the callbacks, reports the last installation and
// starts the periodic task.
void aktualizacia_hotova_over(jadro::Aplikacia& app, SpatneVolania volania);

}  // namespace aktualizacie
