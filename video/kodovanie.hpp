// One video session: the encoder, the capture or test pattern feeding it, the
// timers, and the shaping of encoded frames for the callback. Lives and works
// only on the video queue.
#pragma once

#include "tv_video.h"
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

extern "C" {
#include <x264.h>
}

namespace tv::video {

using Hodiny = std::chrono::steady_clock;

// A planar 4:2:0 picture in one 64-byte aligned block.
class ObrazI420 {
 public:
  ObrazI420(int w, int h);
  int w() const { return w_; }
  int h() const { return h_; }
  uint8_t* y() const { return blok_.get(); }
  uint8_t* u() const { return blok_.get() + size_t(w_) * size_t(h_); }
  uint8_t* v() const { return u() + size_t(w_ / 2) * size_t(h_ / 2); }
  int riadok_y() const { return w_; }
  int riadok_uv() const { return w_ / 2; }

 private:
  struct Uvolni {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
  };
  int w_, h_;
  std::unique_ptr<uint8_t[], Uvolni> blok_;
};

// A 32-bit B,G,R,A picture (libyuv calls it ARGB), 64-byte aligned.
class ObrazBGRA {
 public:
  ObrazBGRA(int w, int h);
  uint8_t* data() const { return blok_.get(); }
  int riadok() const { return w_ * 4; }

 private:
  struct Uvolni {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
  };
  int w_;
  std::unique_ptr<uint8_t[], Uvolni> blok_;
};

// libx264 set up for low latency: constrained baseline, no B-frames, no
// look-ahead, average bit rate with a small VBV, length-prefixed output and the
// parameter sets kept apart (they go in front of every key frame).
class KoderX264 {
 public:
  static std::unique_ptr<KoderX264> vytvor(int w, int h, int64_t fps, int64_t bitrate, int& stav);

  struct Vysledok {
    std::span<const uint8_t> data;  // NAL units, each after its 4-byte big-endian length
    bool klucovy;
  };
  // One frame in, at most one frame out (nothing is held back at these settings).
  std::optional<Vysledok> zakoduj(const ObrazI420& obraz, uint64_t ts, bool vynut_klucovy);

  // Sequence and picture parameter sets, without start codes, in that order.
  const std::vector<std::vector<uint8_t>>& sady() const { return sady_; }

 private:
  struct Zatvor {
    void operator()(x264_t* k) const { x264_encoder_close(k); }
  };
  std::unique_ptr<x264_t, Zatvor> k_;
  std::vector<std::vector<uint8_t>> sady_;
};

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
  void zakoduj(const ObrazI420& obraz);
  void tvaruj(const KoderX264::Vysledok& v, uint64_t ts);
  void chyba(std::string_view text);
  void snimanie_takt();
  void naplanuj_snimanie();
  void udrzba_spusti();
  void udrzba_takt();
  void vzor_spusti();
  void vzor_takt();
  void vzor_kresli(ObrazBGRA& obr);

  boost::asio::io_context& io_;
  int64_t maxStrana_;
  int64_t fps_;
  int64_t bitrate_;
  tv_video_vystup vystup_;
  std::unique_ptr<KoderX264> relacia_;
  std::unique_ptr<Snimac> stream_;  // the running capture
  std::optional<boost::asio::steady_timer> casovac_;  // keep-alive, or the pattern's frame timer
  std::optional<boost::asio::steady_timer> takt_;     // capture pacing: one grab per 1/fps
  std::optional<ObrazI420> posledny_;
  Hodiny::time_point poslednyKod_;
  bool vynutKlucovy_ = true;
  bool infoPoslane_ = false;
  bool bezi_ = true;
  bool snimanie_zacalo_ = false;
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
