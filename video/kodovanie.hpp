// One video session: the encoder, the capture or test pattern feeding it, the
// timers, and the shaping of encoded frames for the callback. Lives and works
// on the video queue; only the x264 call itself runs on the encoder's thread,
// so capturing and converting frame n+1 overlaps encoding frame n. A frame is
// handed to the encoder when it is free, after the previous frame was shaped
// and given to the callback and after any key-frame request that callback made.
#pragma once

#include "tv_video.h"
#include "koder.hpp"
#include "snimac.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tv::video {

using Hodiny = std::chrono::steady_clock;

struct Meranie {
  int64_t gen = 0, kod = 0, von = 0;
  Hodiny::time_point t;
  double genCas = 0;
};

class Kodovanie : public std::enable_shared_from_this<Kodovanie> {
 public:
  struct Parametre {
    int32_t maxStrana;
    int32_t fps;
    int32_t bitrate;
    bool vzor;
    uint32_t displejId;
    tv_video_vystup vystup;
  };
  Kodovanie(boost::asio::io_context& io, const Parametre& p);

  // Right after the session became current: the test pattern starts at once;
  // the capture setup is queued behind the start.
  void spusti();
  void zastav();
  void klucovy();

 private:
  void nastav_snimanie();
  bool vytvor_koder();
  void zakoduj(std::shared_ptr<ObrazI420> obraz);
  void zakodovane(const std::optional<KoderX264::Vysledok>& v, uint64_t ts);
  void uvolni();
  void tvaruj(const KoderX264::Vysledok& v, uint64_t ts);
  void vydaj(const uint8_t* data, size_t dlzka, int32_t kind, uint64_t ts);
  void chyba(std::string_view text);
  std::shared_ptr<ObrazI420> volny_obraz();
  void snimanie_takt();
  bool zachyt();
  void dohnaj();
  void naplanuj_snimanie();
  void udrzba_spusti();
  void udrzba_takt();
  void vzor_spusti();
  void vzor_takt();
  void vzor_snimok();
  void vzor_kresli(ObrazBGRA& obr);

  boost::asio::io_context& io_;
  int64_t maxStrana_;
  int64_t fps_;
  int64_t bitrate_;
  tv_video_vystup vystup_;
  std::unique_ptr<Kodovac> relacia_;
  bool koder_volny_ = true;  // no frame in the encoder and none waiting to be shaped
  std::unique_ptr<Snimac> stream_;  // the running capture
  std::optional<boost::asio::steady_timer> casovac_;  // keep-alive, or the pattern's frame timer
  std::optional<boost::asio::steady_timer> takt_;     // capture pacing: one grab per 1/fps
  std::shared_ptr<ObrazI420> posledny_;
  std::shared_ptr<ObrazI420> caka_;  // captured, waits for the encoder to be free
  std::vector<std::shared_ptr<ObrazI420>> obrazy_;  // converted pictures, reused
  Hodiny::time_point poslednyKod_;
  bool vynutKlucovy_ = true;
  bool infoPoslane_ = false;
  bool bezi_ = true;
  bool snimanie_zacalo_ = false;
  bool zmeskane_ = false;  // a slot came while a frame waited: capture once it is taken
  Hodiny::time_point zaciatok_;
  int64_t w_ = 0;
  int64_t h_ = 0;
  uint32_t displejId_;
  bool vzor_rezim_;
  int64_t krok_ = 0;
  std::vector<uint8_t> vzor_;
  Meranie mer_;
  std::optional<ObrazBGRA> medzi_;  // scaled or drawn BGRA picture before conversion
  std::vector<uint8_t> von_;        // the buffer handed to the callback
};

}  // namespace tv::video
