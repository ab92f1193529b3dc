// The picture of one connection: JPEG snapshots on an adaptive interval and
// the screen video, switched by the technician's "stav", "rezim", "klucovy",
// "kvalita" and "monitor" and by the admission and consent scope. The
// session loop calls it from its task only.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "plocha/snimky.hpp"
#include "plocha/spojenie.hpp"
#include "plocha/video_cesta.hpp"

namespace plocha {

struct UlohaSnimky;

class ObrazRelacie {
 public:
  // `budik` wakes the loop when video output waits or a snapshot job ends.
  ObrazRelacie(jadro::Aplikacia& app, SoketRelacie& soket, std::unique_ptr<TempoSnimok> tempo = nullptr,
               std::function<void()> budik = {});
  // Stops a running video (the end of every connection).
  ~ObrazRelacie();
  ObrazRelacie(const ObrazRelacie&) = delete;
  ObrazRelacie& operator=(const ObrazRelacie&) = delete;

  // The admission and scope as they are now; `pripojeny` becoming true
  // starts what the technician asked for, becoming false stops the video.
  void pristup(bool pripojeny, bool obraz);

  // An admitting decision (also one that comes while admitted): the next
  // picture is forced, and the video starts when the technician asked for it.
  void prijaty();

  boost::asio::awaitable<void> stav(std::uint32_t divakov);
  boost::asio::awaitable<void> rezim(bool video);
  void klucovy();
  void kvalita(std::uint32_t q, std::uint32_t max);
  // A new display was selected: running video restarts on it (before the
  // fresh "info"); after the "info" the next snapshot is forced.
  void monitor_zmeneny();
  void ramec_ziadaj() { snimky_.ramec_ziadany = true; }
  void pong();
  // An input command ended.
  void po_vstupe();

  // One round of the loop: video entries sent (those waiting when the round
  // began, within `podiel` of the program's clock, at least one), a finished
  // snapshot job handled, the snapshot tick. The text of a failed send that
  // ends the connection.
  boost::asio::awaitable<std::optional<std::string>> kolo(std::chrono::nanoseconds podiel);
  // Whether the last round left video entries waiting.
  bool video_zostava() const { return video_zostava_; }

  bool video_bezi() const { return static_cast<bool>(prijimac_); }
  const SnimkyStav& snimky() const { return snimky_; }

 private:
  bool obraz_ide() const { return pripojeny_ && obraz_ && snimky_.divakov > 0; }
  void video_start_ak_treba();
  boost::asio::awaitable<std::optional<std::string>> video_odosli(std::chrono::nanoseconds podiel);
  boost::asio::awaitable<std::optional<std::string>> vysledok_spracuj();
  boost::asio::awaitable<std::optional<std::string>> tik();
  // Sends "stat"; the text of a failed send.
  boost::asio::awaitable<std::optional<std::string>> statistika(CasSnimok teraz);

  jadro::Aplikacia& app_;
  SoketRelacie& soket_;
  std::unique_ptr<TempoSnimok> tempo_;
  std::function<void()> budik_;
  SnimkyStav snimky_;
  VideoPrijimac prijimac_;
  bool video_rezim_ = false;
  bool video_zostava_ = false;
  bool pripojeny_ = false;
  bool obraz_ = true;
  std::shared_ptr<UlohaSnimky> uloha_;
};

}  // namespace plocha
