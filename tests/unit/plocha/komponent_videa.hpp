// A screen-video component of the tests: its own thread, a frame every few
// milliseconds, key frames on request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plocha/video_cesta.hpp"

namespace test {

// A component on its own thread: one stream-information record and a key
// frame at start, then a delta frame every few milliseconds, a key frame
// when one was asked for.
class FalosnyKomponent {
 public:
  FalosnyKomponent() {
    plocha::video_komponent_nastav(plocha::KomponentVidea{
        [this](std::int32_t max, std::int32_t fps, std::int32_t bitrate, bool, std::uint32_t displej,
               plocha::VideoVystup v) { start(max, fps, bitrate, displej, v); },
        [this] { stop(); }, [this] { ++klucove_ziadosti; }});
  }
  ~FalosnyKomponent() {
    stop();
    plocha::video_komponent_nastav(std::nullopt);
  }

  void start(std::int32_t max, std::int32_t fps, std::int32_t bitrate, std::uint32_t displej, plocha::VideoVystup v) {
    stop();
    std::lock_guard g(zamok_);
    starty.push_back({max, fps, bitrate, static_cast<std::int32_t>(displej)});
    if (!bezi_vlakno) return;
    koniec_ = false;
    vlakno_ = std::thread([this, v] {
      const std::string info = R"({"kodek":"avc1.42E01F","w":1000,"h":800})";
      v(reinterpret_cast<const std::uint8_t*>(info.data()), static_cast<std::intptr_t>(info.size()), 3, 0);
      std::uint64_t ts = 0;
      int videne = klucove_ziadosti;
      bool klucovy = true;
      for (;;) {
        {
          std::unique_lock l(zamok_);
          if (cv_.wait_for(l, std::chrono::milliseconds(4), [&] { return koniec_; })) return;
        }
        if (klucove_ziadosti != videne) {
          videne = klucove_ziadosti;
          klucovy = true;
        }
        const std::string au = klucovy ? std::string("\0\0\0\1\x67key", 8) : std::string("\0\0\0\1\x41", 5);
        v(reinterpret_cast<const std::uint8_t*>(au.data()), static_cast<std::intptr_t>(au.size()), klucovy ? 2 : 1,
          ts);
        klucovy = false;
        ts += 33'333;
      }
    });
  }
  void stop() {
    {
      std::lock_guard g(zamok_);
      koniec_ = true;
      ++stopy;
    }
    cv_.notify_all();
    if (vlakno_.joinable()) vlakno_.join();
  }

  struct Start {
    std::int32_t max, fps, bitrate, displej;
    bool operator==(const Start&) const = default;
  };
  std::vector<Start> starty_kopia() {
    std::lock_guard g(zamok_);
    return starty;
  }
  std::atomic<int> klucove_ziadosti{0};
  bool bezi_vlakno = true;
  std::atomic<int> stopy{0};

 private:
  std::vector<Start> starty;
  std::mutex zamok_;
  std::condition_variable cv_;
  bool koniec_ = false;
  std::thread vlakno_;
};

}  // namespace test
