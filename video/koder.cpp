#include "koder.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <pthread.h>
#include <sched.h>

namespace tv::video {

namespace {

uint8_t* zarovnany_blok(size_t dlzka) {
  return static_cast<uint8_t*>(::operator new[](dlzka, std::align_val_t{64}));
}

}  // namespace

ObrazI420::ObrazI420(int w, int h)
    : w_(w), h_(h), blok_(zarovnany_blok(size_t(w) * size_t(h) + 2 * size_t(w / 2) * size_t(h / 2))) {}

ObrazBGRA::ObrazBGRA(int w, int h) : w_(w), blok_(zarovnany_blok(size_t(w) * size_t(h) * 4)) {}

int vlakna_kodera() {
  cpu_set_t s;
  CPU_ZERO(&s);
  if (sched_getaffinity(0, sizeof s, &s) != 0) return 1;
  return std::clamp(CPU_COUNT(&s), 1, 4);
}

// ---------------------------------------------------------------- x264

std::unique_ptr<KoderX264> KoderX264::vytvor(int w, int h, int64_t fps, int64_t bitrate, int vlakna, int& stav) {
  x264_param_t p;
  stav = x264_param_default_preset(&p, "ultrafast", "zerolatency");
  if (stav < 0) return nullptr;
  p.i_log_level = X264_LOG_NONE;
  // Sliced threads only: frame threads would hold frames back.
  p.i_threads = std::max(1, vlakna);
  p.b_sliced_threads = p.i_threads > 1;
  p.i_width = w;
  p.i_height = h;
  p.i_csp = X264_CSP_I420;
  p.i_fps_num = static_cast<uint32_t>(fps);
  p.i_fps_den = 1;
  // Constant-rate input: with variable-rate input x264 holds every frame back
  // until the next one arrives, to learn its duration.
  p.b_vfr_input = 0;
  p.i_keyint_max = static_cast<int>(2 * fps);
  p.i_bframe = 0;
  p.rc.i_lookahead = 0;
  p.i_sync_lookahead = 0;
  p.b_annexb = 0;
  p.b_repeat_headers = 0;
  p.vui.b_fullrange = 0;
  p.vui.i_colmatrix = 6;  // BT.601, what libyuv's ARGB to I420 produces
  if (bitrate > 0) {
    const int kbps = static_cast<int>(std::max<int64_t>(1, (bitrate + 500) / 1000));
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = kbps;
    p.rc.i_vbv_max_bitrate = kbps;
    p.rc.i_vbv_buffer_size = std::max(1, kbps / 2);  // half a second
  }
  stav = x264_param_apply_profile(&p, "baseline");
  if (stav < 0) return nullptr;

  std::unique_ptr<KoderX264> k(new KoderX264());
  k->k_.reset(x264_encoder_open(&p));
  if (!k->k_) {
    stav = 0;
    return nullptr;
  }
  x264_nal_t* nal = nullptr;
  int n = 0;
  if (x264_encoder_headers(k->k_.get(), &nal, &n) >= 0) {
    for (int typ : {NAL_SPS, NAL_PPS})
      for (int i = 0; i < n; ++i)
        if (nal[i].i_type == typ && nal[i].i_payload > 4)
          k->sady_.emplace_back(nal[i].p_payload + 4, nal[i].p_payload + nal[i].i_payload);
  }
  return k;
}

std::optional<KoderX264::Vysledok> KoderX264::zakoduj(const ObrazI420& o, uint64_t ts, bool vynut) {
  x264_picture_t vstup, vystup;
  x264_picture_init(&vstup);
  vstup.img.i_csp = X264_CSP_I420;
  vstup.img.i_plane = 3;
  vstup.img.plane[0] = o.y();
  vstup.img.plane[1] = o.u();
  vstup.img.plane[2] = o.v();
  vstup.img.i_stride[0] = o.riadok_y();
  vstup.img.i_stride[1] = o.riadok_uv();
  vstup.img.i_stride[2] = o.riadok_uv();
  vstup.i_pts = static_cast<int64_t>(ts);
  vstup.i_type = vynut ? X264_TYPE_IDR : X264_TYPE_AUTO;
  x264_nal_t* nal = nullptr;
  int n = 0;
  // The payloads of all NAL units of a frame lie one after another in memory.
  const int dlzka = x264_encoder_encode(k_.get(), &nal, &n, &vstup, &vystup);
  if (dlzka <= 0 || n <= 0) return std::nullopt;  // failed or dropped: lost silently
  return Vysledok{{nal[0].p_payload, static_cast<size_t>(dlzka)}, vystup.b_keyframe != 0};
}

// ---------------------------------------------------------------- encoder thread

Kodovac::Kodovac(std::unique_ptr<KoderX264> koder, Hotovo hotovo)
    : koder_(std::move(koder)), hotovo_(std::move(hotovo)), t_([this] { slucka(); }) {}

Kodovac::~Kodovac() {
  {
    std::lock_guard l(m_);
    koniec_ = true;
  }
  cv_.notify_one();
  t_.join();
}

void Kodovac::zadaj(std::shared_ptr<const ObrazI420> obraz, uint64_t ts, bool vynut) {
  {
    std::lock_guard l(m_);
    uloha_ = Uloha{std::move(obraz), ts, vynut};
  }
  cv_.notify_one();
}

void Kodovac::slucka() {
  pthread_setname_np(pthread_self(), "plocha.kodovac");  // at most 15 characters
  for (;;) {
    Uloha u;
    {
      std::unique_lock l(m_);
      cv_.wait(l, [this] { return koniec_ || uloha_; });
      // A frame not yet started when the session stops would be dropped anyway.
      if (koniec_) return;
      u = std::move(*uloha_);
      uloha_.reset();
    }
    std::optional<KoderX264::Vysledok> v;
    try {
      v = koder_->zakoduj(*u.obraz, u.ts, u.vynut);
      u.obraz.reset();  // free for the next capture before the owner hears back
      hotovo_(v, u.ts);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tv_video: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "tv_video: unknown exception\n");
    }
  }
}

}  // namespace tv::video
