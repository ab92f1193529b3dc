#include "kodovanie.hpp"

#include "pravidla.hpp"

#include <libyuv/convert.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tv::video {

namespace {

uint8_t* zarovnany_blok(size_t dlzka) {
  return static_cast<uint8_t*>(::operator new[](dlzka, std::align_val_t{64}));
}

constexpr auto kUdrzbaTik = std::chrono::seconds(1);
constexpr auto kUdrzbaPrah = std::chrono::seconds(2);

}  // namespace

ObrazI420::ObrazI420(int w, int h)
    : w_(w), h_(h), blok_(zarovnany_blok(size_t(w) * size_t(h) + 2 * size_t(w / 2) * size_t(h / 2))) {}

ObrazBGRA::ObrazBGRA(int w, int h) : w_(w), blok_(zarovnany_blok(size_t(w) * size_t(h) * 4)) {}

// ---------------------------------------------------------------- encoder

std::unique_ptr<KoderX264> KoderX264::vytvor(int w, int h, int64_t fps, int64_t bitrate, int& stav) {
  x264_param_t p;
  stav = x264_param_default_preset(&p, "ultrafast", "zerolatency");
  if (stav < 0) return nullptr;
  p.i_log_level = X264_LOG_NONE;
  // One thread: lowest cost per frame, and frames come out in the call that
  // took them in.
  p.i_threads = 1;
  p.b_sliced_threads = 0;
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
  const int dlzka = x264_encoder_encode(k_.get(), &nal, &n, &vstup, &vystup);
  if (dlzka <= 0 || n <= 0) return std::nullopt;  // failed or dropped: lost silently
  return Vysledok{{nal[0].p_payload, static_cast<size_t>(dlzka)}, vystup.b_keyframe != 0};
}

// ---------------------------------------------------------------- session

Kodovanie::Kodovanie(boost::asio::io_context& io, const Parametre& p)
    : io_(io),
      maxStrana_(p.maxStrana),
      fps_(fps_obmedz(p.fps)),
      bitrate_(p.bitrate),
      vystup_(p.vystup),
      poslednyKod_(Hodiny::now()),
      zaciatok_(poslednyKod_),
      displejId_(p.displejId),
      vzor_rezim_(p.vzor) {
  mer_.t = zaciatok_;
}

void Kodovanie::spusti() {
  if (vzor_rezim_) {
    vzor_spusti();
    return;
  }
  boost::asio::post(io_, [k = shared_from_this()] { k->nastav_snimanie(); });
}

void Kodovanie::zastav() {
  bezi_ = false;
  if (casovac_) casovac_->cancel();
  casovac_.reset();
  if (takt_) takt_->cancel();
  takt_.reset();
  stream_.reset();
  relacia_.reset();  // nothing is held back inside the encoder at these settings
  posledny_.reset();
}

void Kodovanie::klucovy() {
  vynutKlucovy_ = true;
  if (posledny_ && stream_) zakoduj(*posledny_);
}

void Kodovanie::chyba(std::string_view text) {
  if (vystup_) vystup_(reinterpret_cast<const uint8_t*>(text.data()), static_cast<intptr_t>(text.size()), 4, 0);
}

bool Kodovanie::vytvor_koder() {
  int stav = 0;
  relacia_ = KoderX264::vytvor(static_cast<int>(w_), static_cast<int>(h_), fps_, bitrate_, stav);
  if (!relacia_) {
    chyba("kodér H.264 sa nespustil (" + std::to_string(stav) + ")");
    return false;
  }
  return true;
}

void Kodovanie::zakoduj(const ObrazI420& obraz) {
  if (!relacia_) return;
  const auto teraz = Hodiny::now();
  const auto ts = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(teraz - zaciatok_).count());
  const bool vynut = vynutKlucovy_;
  vynutKlucovy_ = false;
  poslednyKod_ = teraz;
  ++mer_.kod;
  if (auto v = relacia_->zakoduj(obraz, ts, vynut)) tvaruj(*v, ts);
}

void Kodovanie::tvaruj(const KoderX264::Vysledok& v, uint64_t ts) {
  if (!bezi_) return;
  von_.clear();
  if (v.klucovy) {
    const auto& sady = relacia_->sady();
    for (size_t i = 0; i < sady.size(); ++i) {
      if (sady[i].empty()) continue;
      sada_pripoj(sady[i], von_);
      if (i == 0 && !infoPoslane_ && sady[i].size() >= 4) {
        const std::string info = info_zostav(sady[i], w_, h_);
        vystup_(reinterpret_cast<const uint8_t*>(info.data()), static_cast<intptr_t>(info.size()), 3, 0);
        infoPoslane_ = true;
      }
    }
  }
  annexb_pripoj(v.data, von_);
  ++mer_.von;
  vystup_(von_.data(), static_cast<intptr_t>(von_.size()), v.klucovy ? 2 : 1, ts);
}

// ---------------------------------------------------------------- screen capture

void Kodovanie::nastav_snimanie() {
  if (!bezi_) return;
  std::string text;
  auto s = Snimac::otvor(text);
  if (!s) {
    chyba("snímanie obrazovky nejde — chýba oprávnenie Nahrávanie obrazovky? (" + text + ")");
    return;
  }
  const auto m = monitor_vyber(s->monitory(), displejId_);
  if (!m) {
    chyba("žiadna obrazovka");
    return;
  }
  // X11 monitors are measured in pixels: the scale is 1.
  const Velkost v = velkost_vystupu(m->w, m->h, maxStrana_);
  w_ = v.w;
  h_ = v.h;
  if (!vytvor_koder()) return;
  if (!s->priprav(*m, text)) {
    chyba("snímanie: " + text);
    return;
  }
  stream_ = std::move(s);
  if (stream_->sirka() != w_ || stream_->vyska() != h_) medzi_.emplace(static_cast<int>(w_), static_cast<int>(h_));
  takt_.emplace(io_);
  takt_->expires_at(Hodiny::now());
  snimanie_takt();
  udrzba_spusti();
}

void Kodovanie::naplanuj_snimanie() {
  const auto perioda = std::chrono::nanoseconds(1'000'000'000 / fps_);
  const auto teraz = Hodiny::now();
  takt_->expires_at(std::max(takt_->expiry() + perioda, teraz));
  takt_->async_wait([slaby = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto k = slaby.lock()) k->snimanie_takt();
  });
}

void Kodovanie::snimanie_takt() {
  if (!bezi_ || !stream_ || !takt_) return;
  std::string text;
  switch (stream_->zachyt(text)) {
    case Snimac::Zaber::chyba:
      // Reported once; capture ends here, the keep-alive goes on with the last image.
      chyba((snimanie_zacalo_ ? "snímanie sa zastavilo: " : "snímanie sa nespustilo: ") + text);
      return;
    case Snimac::Zaber::rovnaky:
      break;
    case Snimac::Zaber::novy: {
      const auto& o = stream_->obraz();
      if (!posledny_) posledny_.emplace(static_cast<int>(w_), static_cast<int>(h_));
      const uint8_t* zdroj = o.data();
      int riadok = o.riadok();
      if (medzi_) {
        libyuv::ARGBScale(zdroj, riadok, stream_->sirka(), stream_->vyska(), medzi_->data(),
                          medzi_->riadok(), static_cast<int>(w_), static_cast<int>(h_),
                          libyuv::kFilterBilinear);
        zdroj = medzi_->data();
        riadok = medzi_->riadok();
      }
      libyuv::ARGBToI420(zdroj, riadok, posledny_->y(), posledny_->riadok_y(), posledny_->u(),
                         posledny_->riadok_uv(), posledny_->v(), posledny_->riadok_uv(),
                         static_cast<int>(w_), static_cast<int>(h_));
      zakoduj(*posledny_);
      break;
    }
  }
  snimanie_zacalo_ = true;
  if (bezi_ && takt_) naplanuj_snimanie();
}

void Kodovanie::udrzba_spusti() {
  casovac_.emplace(io_);
  casovac_->expires_at(Hodiny::now() + kUdrzbaTik);
  casovac_->async_wait([slaby = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto k = slaby.lock()) k->udrzba_takt();
  });
}

void Kodovanie::udrzba_takt() {
  if (!bezi_ || !casovac_) return;
  if (posledny_ && Hodiny::now() - poslednyKod_ >= kUdrzbaPrah) {
    vynutKlucovy_ = true;
    zakoduj(*posledny_);
  }
  casovac_->expires_at(std::max(casovac_->expiry() + kUdrzbaTik, Hodiny::now()));
  casovac_->async_wait([slaby = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto k = slaby.lock()) k->udrzba_takt();
  });
}

// ---------------------------------------------------------------- test pattern

void Kodovanie::vzor_spusti() {
  const Velkost v = velkost_vystupu(1280, 800, maxStrana_);
  w_ = v.w;
  h_ = v.h;
  if (!vytvor_koder()) return;
  medzi_.emplace(static_cast<int>(w_), static_cast<int>(h_));
  casovac_.emplace(io_);
  casovac_->expires_at(Hodiny::now());
  casovac_->async_wait([slaby = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto k = slaby.lock()) k->vzor_takt();
  });
}

void Kodovanie::vzor_kresli(ObrazBGRA& obr) {
  const size_t w = static_cast<size_t>(w_);
  const size_t dlzka = (w + 240) * 4;
  if (vzor_.size() != dlzka) {
    vzor_.assign(dlzka, 255);
    for (size_t x = 0; x < w + 240; ++x) {
      const int V = static_cast<int>((x / 40) % 6);
      vzor_[x * 4 + 0] = static_cast<uint8_t>(60 + 30 * V);
      vzor_[x * 4 + 1] = static_cast<uint8_t>(200 - 25 * V);
      vzor_[x * 4 + 2] = static_cast<uint8_t>(40 * V);
    }
  }
  for (int64_t y = 0; y < h_; ++y) {
    const size_t od = static_cast<size_t>((y + krok_) % 240);
    std::memcpy(obr.data() + size_t(y) * size_t(obr.riadok()), vzor_.data() + od * 4, w * 4);
  }
}

void Kodovanie::vzor_takt() {
  if (!bezi_ || !casovac_) return;
  const auto t0 = Hodiny::now();
  krok_ += 6;
  vzor_kresli(*medzi_);
  if (!posledny_) posledny_.emplace(static_cast<int>(w_), static_cast<int>(h_));
  libyuv::ARGBToI420(medzi_->data(), medzi_->riadok(), posledny_->y(), posledny_->riadok_y(),
                     posledny_->u(), posledny_->riadok_uv(), posledny_->v(), posledny_->riadok_uv(),
                     static_cast<int>(w_), static_cast<int>(h_));
  mer_.genCas += std::chrono::duration<double>(Hodiny::now() - t0).count();
  ++mer_.gen;
  zakoduj(*posledny_);
  const auto teraz = Hodiny::now();
  if (teraz - mer_.t >= std::chrono::seconds(1)) {
    std::fprintf(stderr, "MERANIE gen=%lld kod=%lld von=%lld genms=%lld\n",
                 static_cast<long long>(mer_.gen), static_cast<long long>(mer_.kod),
                 static_cast<long long>(mer_.von),
                 static_cast<long long>(mer_.genCas * 1000 / static_cast<double>(std::max<int64_t>(mer_.gen, 1))));
    mer_ = Meranie{};
    mer_.t = teraz;
  }
  if (!bezi_ || !casovac_) return;
  const auto perioda = std::chrono::milliseconds(1000 / fps_);
  casovac_->expires_at(std::max(casovac_->expiry() + perioda, Hodiny::now()));
  casovac_->async_wait([slaby = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto k = slaby.lock()) k->vzor_takt();
  });
}

}  // namespace tv::video
