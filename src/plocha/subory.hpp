// The file exchange of a session: listing one folder, sending a file of it
// to the technician in 'F' chunk frames, receiving files into it, each
// checked by SHA-256. Runs inside the session loop's task, one message or
// chunk at a time.
//
// A received file is written to a temporary file of its own (created
// exclusively, never through a link, mode 0600, locked while its receipt
// runs) and renamed to a free name without replacing anything, so nothing
// outside the folder and no existing file is ever touched. A connection
// receives a few files at once at most, all through one open folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"

namespace plocha {

inline constexpr std::uint64_t subor_najviac = 200ull * 1048576;  // both directions
inline constexpr std::size_t kus_najviac = 262144;                // data of one 'F' frame the device sends
inline constexpr const char* id_ziadne = "00000000";
inline constexpr const char* priecinok_popis = "Stiahnuté › Tellavora";
// Files received at once by one connection: each holds an open file.
inline constexpr std::size_t prijmy_najviac = 4;

// An open file descriptor, closed with its owner.
class Popisovac {
 public:
  Popisovac() = default;
  explicit Popisovac(int fd) : fd_(fd) {}
  Popisovac(Popisovac&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Popisovac& operator=(Popisovac&& o) noexcept;
  ~Popisovac() { zatvor(); }
  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; answers whether the close reported no error.
  bool zatvor();

 private:
  int fd_ = -1;
};

// A running SHA-256 digest.
class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&& o) noexcept;
  Sha256& operator=(Sha256&& o) noexcept;
  ~Sha256();
  void pridaj(std::string_view data);
  // Lower-case hexadecimal digest of everything added.
  std::string hex();

 private:
  void* ctx_ = nullptr;
};

struct OdosielanieSuboru {
  std::string id;
  std::uint64_t zostava = 0;  // bytes still to send
  Sha256 sha;
  Popisovac subor;
};

struct PrijemSuboru {
  std::string nazov;          // the cleaned name
  std::uint64_t velkost = 0;  // announced
  std::uint64_t prijate = 0;
  std::string docasny;        // name of the temporary file in the folder
  Popisovac subor;
  Sha256 sha;
};

struct OznamSuboru {
  std::string nazov;
  std::uint64_t velkost = 0;
};

// The transfers of one connection. It begins by removing the temporary
// files that receipts no longer running left in the folder (a program killed
// in the middle of one leaves its file behind). Whatever is still open when
// it goes is cancelled: files closed, temporary files deleted, no end message.
struct PrenosySuborov {
  PrenosySuborov();
  PrenosySuborov(const PrenosySuborov&) = delete;
  PrenosySuborov& operator=(const PrenosySuborov&) = delete;
  ~PrenosySuborov();

  std::optional<OdosielanieSuboru> odosielanie;  // at most one file on its way out
  std::map<std::string, PrijemSuboru> prijmy;    // incoming files by identifier
  std::map<std::string, OznamSuboru> oznamy;     // files offered, until their end message
  Popisovac priecinok;  // the folder, opened by the first receipt and kept for the others
};

// The folder: TELLAVORA_SUBORY_DIR when set and not empty, else
// "Downloads/Tellavora" in the home folder ("Tellavora" when no home is known).
std::filesystem::path subory_priecinok_urci();
// Removes from the folder the temporary files of receipts that no longer run:
// regular files named as one (never a link or anything else) that no open
// receipt, of this program or another, holds locked.
void docasne_zvysky_zmaz(const std::filesystem::path& priecinok);

std::string mime_urci(std::string_view nazov);
// "1023 B", "1,5 kB", "1,0 MB".
std::string velkost_sformatuj(std::uint64_t bajtov);
// The part after the last slash or backslash, without control, format and
// the characters "*:<>?| and without leading dots, trimmed, at most 255
// characters and 255 bytes (cut at a character boundary). May be empty.
std::string nazov_suboru_vycisti(std::string_view nazov);
// The name, or "stem (n).ext" with the first n from 2 to 9999 under which
// nothing exists in the folder (a random number when all exist); names
// longer than 255 bytes lose the end of their stem.
std::string volne_meno_najdi(int priecinok, const std::string& nazov);

nlohmann::json subor_chyba_zostav(std::string_view id, std::string_view text);

// One technician file message ("subory_zoznam", "subor_stiahni",
// "subor_zaciatok", "subor_koniec", "subor_zrus"): the frames to send, in
// order. Other names are ignored.
std::vector<std::string> subory_obsluz(jadro::Aplikacia& app, PrenosySuborov& p, const std::string& nazov,
                                       const nlohmann::json& sprava);
// The refusal of a file message while files are outside the consent scope.
std::optional<std::string> subory_odmietni(const std::string& nazov, const nlohmann::json& sprava);
// One 'F' frame from the technician: nothing, or (identifier, error text)
// to send as "subor_chyba".
std::optional<std::pair<std::string, std::string>> subor_kus_prijmi(PrenosySuborov& p, std::string_view ramec);
// Cancels the transfer with this identifier, either direction, and forgets
// the file's offer; no answer.
void prenos_zrus(PrenosySuborov& p, const std::string& id);

// One step of the file on its way out: a chunk, its end message, or its
// read error. The end message carries the offer taken out of `oznamy`,
// for the notice once the message has gone out.
struct KrokOdosielania {
  enum class Druh { kus, koniec, chyba } druh = Druh::kus;
  std::string ramec;  // binary 'F' frame, or the JSON text
  std::optional<OznamSuboru> oznam;
};
std::optional<KrokOdosielania> odosielanie_krok(PrenosySuborov& p);
// After the end message of a download went out: the journal line, the
// bar's event, the notification; answers the "udalost" frame to send.
std::string stiahnutie_oznam(jadro::Aplikacia& app, const OznamSuboru& o);

}  // namespace plocha
