// The session's screen video: the screen-video component started and stopped
// for the selected display, its callback's output handed from the video
// thread to the session loop through a bounded channel, the 'V' frame and
// the "video" messages.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace plocha {

namespace video {
struct Ramec {
  std::string data;  // one Annex-B access unit
  bool klucovy = false;
  std::uint64_t ts = 0;  // microseconds since the component's start
};
struct Info {
  std::string kodek;
  std::uint32_t w = 0, h = 0;
};
struct Chyba {
  std::string text;
};
}  // namespace video
using VideoSprava = std::variant<video::Ramec, video::Info, video::Chyba>;

// A bounded channel of many senders and one receiver; neither side waits.
class VideoKanal {
 public:
  static constexpr std::size_t kapacita = 48;
  // `budik` is called (on the sender's thread) after each entry put in.
  explicit VideoKanal(std::function<void()> budik = {}) : budik_(std::move(budik)) {}
  // false when the channel is full or closed; the entry is then dropped.
  bool posli(VideoSprava s);
  std::optional<VideoSprava> prijmi();
  // The receiver is gone: every later send fails.
  void zatvor();
  // The sending end is gone; the receiver sees it once the channel is empty.
  void odosielac_zrus();
  bool vyprazdneny_a_bez_odosielaca();

 private:
  const std::function<void()> budik_;
  std::mutex zamok_;
  std::deque<VideoSprava> polozky_;
  bool zatvoreny_ = false;
  bool bez_odosielaca_ = false;
};

// The component as the session calls it: the C interface of the video
// library unless a test puts its own in.
using VideoVystup = void (*)(const std::uint8_t* data, std::intptr_t len, std::int32_t kind, std::uint64_t ts);
struct KomponentVidea {
  std::function<void(std::int32_t max_strana, std::int32_t fps, std::int32_t bitrate, bool vzor,
                     std::uint32_t displej, VideoVystup vystup)>
      start;
  std::function<void()> stop;
  std::function<void()> klucovy;
};
void video_komponent_nastav(std::optional<KomponentVidea> k);

// The session's end of the channel; video runs while the session holds one.
using VideoPrijimac = std::shared_ptr<VideoKanal>;

// (Re)starts the video of the selected display with the quality's bit rate
// and the longest edge `max`; `budik` is called whenever output is waiting.
void video_spusti(VideoPrijimac& prijimac, std::uint32_t q, std::uint32_t max, std::function<void()> budik = {});
// Stops a running video; nothing when none runs.
void video_zastav(VideoPrijimac& prijimac);
// Asks the component for a key frame.
void video_klucovy();

// Bits per second for the technician's quality 30..90.
std::int32_t video_bitrate(std::uint32_t q);

// The component's callback: copies the output into the channel without ever
// waiting. A delta frame that finds the channel full, and also a key frame,
// makes the path wait for the next key frame and ask for one.
void video_vystup(const std::uint8_t* data, std::intptr_t len, std::int32_t kind, std::uint64_t ts);
bool video_caka_klucovy();

// 'V', key flag, big-endian time stamp, the access unit.
std::string video_ramec_zostav(bool klucovy, std::uint64_t ts, std::string_view data);
nlohmann::json video_start_zostav(const video::Info& i);
nlohmann::json video_stop_zostav(std::string_view dovod);

}  // namespace plocha
