/*
 * Runs one video session on the io_context it is given. It captures a screen or draws a moving
 * test pattern, converts each picture to I420 and hands it to a Kodovac, which encodes on its own
 * thread, one frame at a time. Results hop back to the io_context, get parameter sets and framing
 * in tvaruj, and leave through vystup_ as kind 1 (delta), 2 (key), 3 (stream info) or 4 (error
 * text). Handlers hold weak pointers and check bezi_, so after zastav any pending step does
 * nothing.
 */
#include "kodovanie.hpp"

#include "pravidla.hpp"

#include <libyuv/convert.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace tv::video {

namespace {

constexpr auto kUdrzbaTik = std::chrono::seconds(1);
constexpr auto kUdrzbaPrah = std::chrono::seconds(2);

}  // namespace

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

// Must be called on an object owned by a shared_ptr. The test pattern is set up within this call;
// capture is set up in a step posted to io_.
void Kodovanie::spusti() {
  if (vzor_rezim_) {
    vzor_spusti();
    return;
  }
  boost::asio::post(io_, [k = shared_from_this()] { k->nastav_snimanie(); });
}

// bezi_ goes false first, so any handler still queued returns at once; cancelled timers call their
// handlers with an error, and those return too.
void Kodovanie::zastav() {
  bezi_ = false;
  if (casovac_) casovac_->cancel();
  casovac_.reset();
  if (takt_) takt_->cancel();
  takt_.reset();
  stream_.reset();
  // Waits for the frame in the encoder; its result reaches zakodovane after
  // this and is dropped there, since the session no longer runs.
  relacia_.reset();
  caka_.reset();
  posledny_.reset();
  obrazy_.clear();
}

void Kodovanie::klucovy() {
  vynutKlucovy_ = true;
  // The last picture is re-encoded at once only while capture runs; in pattern mode, or before the
  // first picture, the flag waits for the next frame.
  if (posledny_ && stream_) zakoduj(posledny_);
}

void Kodovanie::vydaj(const uint8_t* data, size_t dlzka, int32_t kind, uint64_t ts) {
  if (!vystup_) return;  // a session started without a callback delivers nothing
  try {
    vystup_(data, static_cast<intptr_t>(dlzka), kind, ts);
  } catch (const std::exception& e) {
    // The receiver's failure is its own; the session goes on.
    std::fprintf(stderr, "tv_video: callback: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tv_video: callback: unknown exception\n");
  }
}

void Kodovanie::chyba(std::string_view text) {
  vydaj(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 4, 0);
}

bool Kodovanie::vytvor_koder() {
  int stav = 0;
  auto koder = KoderX264::vytvor(static_cast<int>(w_), static_cast<int>(h_), fps_, bitrate_, vlakna_kodera(), stav);
  if (!koder) {
    chyba("kodér H.264 sa nespustil (" + std::to_string(stav) + ")");
    return false;
  }
  // The encoder thread only hops to the queue; shaping runs there.
  relacia_ = std::make_unique<Kodovac>(
      std::move(koder), [&io = io_, slaby = weak_from_this()](std::optional<KoderX264::Vysledok> v, uint64_t ts) {
        // The span in v points into the encoder's buffer. It stays valid because no new frame is
        // handed over until uvolni runs here after zakodovane, and the weak pointer drops results
        // that arrive once the session is gone.
        boost::asio::post(io, [slaby, v, ts] {
          if (auto k = slaby.lock()) k->zakodovane(v, ts);
        });
      });
  return true;
}

// use_count 1 means only the pool holds the picture. At most four are pooled; beyond that a fresh
// picture is made and freed when its last holder drops it.
std::shared_ptr<ObrazI420> Kodovanie::volny_obraz() {
  // Held elsewhere means: the last image, the one waiting, or the encoder's.
  for (const auto& o : obrazy_)
    if (o.use_count() == 1) return o;
  auto o = std::make_shared<ObrazI420>(static_cast<int>(w_), static_cast<int>(h_));
  if (obrazy_.size() < 4) obrazy_.push_back(o);
  return o;
}

void Kodovanie::zakoduj(std::shared_ptr<ObrazI420> obraz) {
  if (!relacia_) return;
  if (!koder_volny_) {
    // Overwrites any frame already waiting, so only the newest capture goes in next.
    caka_ = obraz;  // goes in as soon as the encoder is free
    return;
  }
  if (caka_ == obraz) caka_.reset();
  const auto teraz = Hodiny::now();
  // Timestamps are microseconds since the session began; a frame 1.5 s in gets 1500000.
  const auto ts = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(teraz - zaciatok_).count());
  const bool vynut = vynutKlucovy_;
  vynutKlucovy_ = false;
  poslednyKod_ = teraz;
  ++mer_.kod;
  koder_volny_ = false;
  relacia_->zadaj(std::move(obraz), ts, vynut);
  // A slot missed while the encoder was busy is caught up in a step posted after this one.
  if (zmeskane_)
    boost::asio::post(io_, [slaby = weak_from_this()] {
      if (auto k = slaby.lock()) k->dohnaj();
    });
}

void Kodovanie::zakodovane(const std::optional<KoderX264::Vysledok>& v, uint64_t ts) {
  if (!bezi_) return;  // stopped: the data may already be gone with the encoder
  if (v) tvaruj(*v, ts);
  // The encoder counts as free only in a step queued behind whatever the
  // callback asked for (a key frame): until then every captured frame waits,
  // so the next frame goes in with that request applied.
  boost::asio::post(io_, [slaby = weak_from_this()] {
    if (auto k = slaby.lock()) k->uvolni();
  });
}

void Kodovanie::uvolni() {
  if (!bezi_) return;
  koder_volny_ = true;
  if (caka_) zakoduj(std::move(caka_));
}

void Kodovanie::tvaruj(const KoderX264::Vysledok& v, uint64_t ts) {
  // von_ is reused, so the bytes handed to vystup_ change with the next frame.
  von_.clear();
  if (v.klucovy) {
    const auto& sady = relacia_->sady();
    for (size_t i = 0; i < sady.size(); ++i) {
      if (sady[i].empty()) continue;
      sada_pripoj(sady[i], von_);
      // The stream info is built once per session from the first key frame's sequence parameter
      // set, and it goes out before that frame.
      if (i == 0 && !infoPoslane_ && sady[i].size() >= 4) {
        const std::string info = info_zostav(sady[i], w_, h_);
        infoPoslane_ = true;
        vydaj(reinterpret_cast<const uint8_t*>(info.data()), info.size(), 3, 0);
      }
    }
  }
  annexb_pripoj(v.data, von_);
  ++mer_.von;
  vydaj(von_.data(), von_.size(), v.klucovy ? 2 : 1, ts);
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
  // medzi_ exists only when the capture size differs from the output size; zachyt scales through
  // it.
  if (stream_->sirka() != w_ || stream_->vyska() != h_) medzi_.emplace(static_cast<int>(w_), static_cast<int>(h_));
  takt_.emplace(io_);
  // Expiring now and calling snimanie_takt directly captures the first frame without waiting a
  // period.
  takt_->expires_at(Hodiny::now());
  snimanie_takt();
  udrzba_spusti();
}

void Kodovanie::naplanuj_snimanie() {
  const auto perioda = std::chrono::nanoseconds(1'000'000'000 / fps_);
  const auto teraz = Hodiny::now();
  // Scheduling from the last expiry keeps the cadence, and the max with now stops a late tick from
  // firing a burst of catch-up ticks. At 30 fps the period is 33333333 ns.
  takt_->expires_at(std::max(takt_->expiry() + perioda, teraz));
  takt_->async_wait([slaby = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto k = slaby.lock()) k->snimanie_takt();
  });
}

void Kodovanie::snimanie_takt() {
  if (!bezi_ || !stream_ || !takt_) return;
  if (caka_) {
    // The encoder has not taken the last capture yet: this slot's capture
    // follows as soon as it does.
    zmeskane_ = true;
  } else if (!zachyt()) {
    return;
  }
  if (bezi_ && takt_) naplanuj_snimanie();
}

bool Kodovanie::zachyt() {
  std::string text;
  switch (stream_->zachyt(text)) {
    case Snimac::Zaber::chyba:
      // Reported once; capture ends here, the keep-alive goes on with the last image.
      chyba((snimanie_zacalo_ ? "snímanie sa zastavilo: " : "snímanie sa nespustilo: ") + text);
      takt_.reset();
      return false;
    // An unchanged screen sends nothing; the keep-alive re-encodes the last picture.
    case Snimac::Zaber::rovnaky:
      break;
    case Snimac::Zaber::novy: {
      const auto& o = stream_->obraz();
      auto ciel = volny_obraz();
      const uint8_t* zdroj = o.data();
      int riadok = o.riadok();
      if (medzi_) {
        // Bilinear scaling into medzi_, which then serves as the source for the I420 conversion.
        libyuv::ARGBScale(zdroj, riadok, stream_->sirka(), stream_->vyska(), medzi_->data(),
                          medzi_->riadok(), static_cast<int>(w_), static_cast<int>(h_),
                          libyuv::kFilterBilinear);
        zdroj = medzi_->data();
        riadok = medzi_->riadok();
      }
      libyuv::ARGBToI420(zdroj, riadok, ciel->y(), ciel->riadok_y(), ciel->u(), ciel->riadok_uv(), ciel->v(),
                         ciel->riadok_uv(), static_cast<int>(w_), static_cast<int>(h_));
      posledny_ = std::move(ciel);
      zakoduj(posledny_);
      break;
    }
  }
  // Set after any capture that did not fail, so a later failure reports that capture stopped
  // rather than that it never started.
  snimanie_zacalo_ = true;
  return true;
}

void Kodovanie::dohnaj() {
  // While a frame is still waiting, zmeskane_ stays set, and the catch-up is tried again after
  // that frame goes in.
  if (!bezi_ || !zmeskane_ || caka_) return;
  zmeskane_ = false;
  if (stream_ && takt_) {
    zachyt();
  } else if (casovac_ && vzor_rezim_) {
    vzor_snimok();
  }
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
  // On a static screen with poslednyKod_ at 0 s, the tick at 1 s does nothing and the tick at 2 s
  // re-encodes the last picture as a key frame, so one goes out about every two seconds.
  if (posledny_ && Hodiny::now() - poslednyKod_ >= kUdrzbaPrah) {
    vynutKlucovy_ = true;
    zakoduj(posledny_);
  }
  casovac_->expires_at(std::max(casovac_->expiry() + kUdrzbaTik, Hodiny::now()));
  casovac_->async_wait([slaby = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto k = slaby.lock()) k->udrzba_takt();
  });
}

// ---------------------------------------------------------------- test pattern

void Kodovanie::vzor_spusti() {
  // The pattern's output size comes from a 1280×800 source fitted to maxStrana_. medzi_ is its
  // BGRA canvas, and casovac_ drives its frames.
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
  // One precomputed row of w + 240 pixels: stripes 40 wide in six shades, alpha 255, so the
  // colours repeat every 240 pixels.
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
    // Each row starts (y + krok_) % 240 pixels in, which slants the stripes. The offset is below
    // 240, so copying w pixels stays within the row: for y = 0 and krok_ = 6 the copy spans pixels
    // 6 to w + 5.
    const size_t od = static_cast<size_t>((y + krok_) % 240);
    std::memcpy(obr.data() + size_t(y) * size_t(obr.riadok()), vzor_.data() + od * 4, w * 4);
  }
}

void Kodovanie::vzor_snimok() {
  const auto t0 = Hodiny::now();
  krok_ += 6;
  vzor_kresli(*medzi_);
  auto ciel = volny_obraz();
  libyuv::ARGBToI420(medzi_->data(), medzi_->riadok(), ciel->y(), ciel->riadok_y(), ciel->u(), ciel->riadok_uv(),
                     ciel->v(), ciel->riadok_uv(), static_cast<int>(w_), static_cast<int>(h_));
  mer_.genCas += std::chrono::duration<double>(Hodiny::now() - t0).count();
  ++mer_.gen;
  posledny_ = std::move(ciel);
  zakoduj(posledny_);
}

void Kodovanie::vzor_takt() {
  if (!bezi_ || !casovac_) return;
  // While the previous pattern frame still waits for the encoder, this one is
  // drawn as soon as the encoder takes that.
  if (caka_) {
    zmeskane_ = true;
  } else {
    vzor_snimok();
  }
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
  // Whole milliseconds: at 30 fps the period is 33 ms, about 30.3 frames a second.
  const auto perioda = std::chrono::milliseconds(1000 / fps_);
  casovac_->expires_at(std::max(casovac_->expiry() + perioda, Hodiny::now()));
  casovac_->async_wait([slaby = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto k = slaby.lock()) k->vzor_takt();
  });
}

}  // namespace tv::video
