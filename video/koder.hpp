// Pictures, the x264 encoder, and the thread that runs it beside the video
// queue: while the queue captures and converts the next picture, this thread
// encodes the previous one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

extern "C" {
#include <x264.h>
}

namespace tv::video {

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

// How many threads x264 may use: one per processor this process may run on,
// at most four (more slices cost bits and bring little at these sizes).
int vlakna_kodera();

// libx264 set up for low latency: constrained baseline, no B-frames, no
// look-ahead, average bit rate with a small VBV, length-prefixed output and the
// parameter sets kept apart (they go in front of every key frame). With more
// than one thread each frame is cut into slices encoded side by side, so a
// frame still comes out of the call that took it in.
class KoderX264 {
 public:
  static std::unique_ptr<KoderX264> vytvor(int w, int h, int64_t fps, int64_t bitrate, int vlakna, int& stav);

  struct Vysledok {
    std::span<const uint8_t> data;  // NAL units, each after its 4-byte big-endian length
    bool klucovy;
  };
  // One frame in, at most one frame out (nothing is held back at these
  // settings). The data stays valid until the next call.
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

// Runs one KoderX264 on a thread of its own, one frame at a time. The owner
// hands a frame over only after the previous one has come back through hotovo;
// a result's data stays valid until the next frame is handed over.
class Kodovac {
 public:
  // Called on the encoder thread after every frame; no value when the encoder
  // failed or dropped it. Must not block.
  using Hotovo = std::function<void(std::optional<KoderX264::Vysledok>, uint64_t ts)>;

  Kodovac(std::unique_ptr<KoderX264> koder, Hotovo hotovo);
  // Finishes the frame in hand (its result still goes to hotovo), then ends the thread.
  ~Kodovac();
  Kodovac(const Kodovac&) = delete;
  Kodovac& operator=(const Kodovac&) = delete;

  void zadaj(std::shared_ptr<const ObrazI420> obraz, uint64_t ts, bool vynut_klucovy);

  // Immutable after creation, so readable from any thread.
  const std::vector<std::vector<uint8_t>>& sady() const { return koder_->sady(); }

 private:
  struct Uloha {
    std::shared_ptr<const ObrazI420> obraz;
    uint64_t ts;
    bool vynut;
  };
  void slucka();

  std::unique_ptr<KoderX264> koder_;
  Hotovo hotovo_;
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<Uloha> uloha_;
  bool koniec_ = false;
  std::thread t_;
};

}  // namespace tv::video
