// The C entry points and the one current session.
#include "tv_video.h"

#include "fronta.hpp"
#include "kodovanie.hpp"

#include <cstdio>
#include <exception>
#include <memory>

namespace tv::video {
namespace {

// The current session; read and changed only on the video queue. Never
// destroyed, so process exit does not race the queue thread.
std::shared_ptr<Kodovanie>& relacia() {
  static auto* slot = new std::shared_ptr<Kodovanie>();
  return *slot;
}

void zastav_aktualnu() {
  if (auto& r = relacia()) {
    r->zastav();
    r.reset();
  }
}

}  // namespace
}  // namespace tv::video

using namespace tv::video;

namespace {

// Whatever escapes the work of an entry point ends there: a C caller cannot
// take an exception, and the queue stays usable for the next call.
void hlas(const char* kde) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kde, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unknown exception\n", kde);
  }
}

}  // namespace

extern "C" int32_t tv_video_start(int32_t maxStrana, int32_t fps, int32_t bitrate, bool vzor,
                                  uint32_t displejId, tv_video_vystup vystup) noexcept {
  try {
    auto& fronta = Fronta::jedna();
    fronta.vykonaj_a_cakaj([&] {
      zastav_aktualnu();
      auto k = std::make_shared<Kodovanie>(fronta.kontext(),
                                           Kodovanie::Parametre{maxStrana, fps, bitrate, vzor, displejId, vystup});
      relacia() = k;
      k->spusti();
    });
  } catch (...) {
    hlas("tv_video_start");
  }
  return 0;
}

extern "C" void tv_video_stop(void) noexcept {
  try {
    Fronta::jedna().vykonaj_a_cakaj([] { zastav_aktualnu(); });
  } catch (...) {
    hlas("tv_video_stop");
  }
}

extern "C" void tv_video_klucovy(void) noexcept {
  try {
    Fronta::jedna().pridaj([] {
      if (auto& r = relacia()) r->klucovy();
    });
  } catch (...) {
    hlas("tv_video_klucovy");
  }
}

extern "C" int32_t tvVideoStart(int32_t maxStrana, int32_t fps, int32_t bitrate, bool vzor,
                                uint32_t displejId, tv_video_vystup vystup) noexcept {
  return tv_video_start(maxStrana, fps, bitrate, vzor, displejId, vystup);
}

extern "C" void tvVideoStop(void) noexcept { tv_video_stop(); }

extern "C" void tvVideoKlucovy(void) noexcept { tv_video_klucovy(); }
