#include "plocha/video_cesta.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "jadro/text.hpp"
#include "plocha/displeje.hpp"
#include "tv_video.h"

namespace plocha {

namespace {

using json = nlohmann::json;

std::mutex komponent_zamok;
std::optional<KomponentVidea> komponent_test;

KomponentVidea komponent() {
  std::lock_guard g(komponent_zamok);
  if (komponent_test) return *komponent_test;
  return {[](std::int32_t m, std::int32_t fps, std::int32_t b, bool vzor, std::uint32_t d, VideoVystup v) {
            tv_video_start(m, fps, b, vzor, d, v);
          },
          [] { tv_video_stop(); }, [] { tv_video_klucovy(); }};
}

// The sending end; its lock is held only for putting one in, taking it out
// or one send that does not wait.
std::mutex odosielac_zamok;
std::shared_ptr<VideoKanal> odosielac;
std::atomic<bool> caka_klucovy{false};

}  // namespace

bool VideoKanal::posli(VideoSprava s) {
  {
    std::lock_guard g(zamok_);
    if (zatvoreny_ || polozky_.size() >= kapacita) return false;
    polozky_.push_back(std::move(s));
  }
  if (budik_) budik_();
  return true;
}

std::optional<VideoSprava> VideoKanal::prijmi() {
  std::lock_guard g(zamok_);
  if (polozky_.empty()) return std::nullopt;
  auto s = std::move(polozky_.front());
  polozky_.pop_front();
  return s;
}

void VideoKanal::zatvor() {
  std::lock_guard g(zamok_);
  zatvoreny_ = true;
  polozky_.clear();
}

void VideoKanal::odosielac_zrus() {
  std::lock_guard g(zamok_);
  bez_odosielaca_ = true;
}

bool VideoKanal::vyprazdneny_a_bez_odosielaca() {
  std::lock_guard g(zamok_);
  return bez_odosielaca_ && polozky_.empty();
}

void video_komponent_nastav(std::optional<KomponentVidea> k) {
  std::lock_guard g(komponent_zamok);
  komponent_test = std::move(k);
}

std::int32_t video_bitrate(std::uint32_t q) {
  const double qc = std::clamp<double>(q, 30, 90);
  double b = q < 61 ? 600'000.0 + 900'000.0 * (qc - 30) / 30 : 1'500'000.0 + 1'500'000.0 * (qc - 60) / 25;
  b = std::min(b, 3'000'000.0);
  return static_cast<std::int32_t>(std::round(b));
}

void video_spusti(VideoPrijimac& prijimac, std::uint32_t q, std::uint32_t max, std::function<void()> budik) {
  video_zastav(prijimac);
  const std::uint32_t displej = obrazovka_zvolena().id;
  auto kanal = std::make_shared<VideoKanal>(std::move(budik));
  {
    std::lock_guard g(odosielac_zamok);
    if (odosielac) odosielac->odosielac_zrus();
    odosielac = kanal;
    caka_klucovy = false;
  }
  komponent().start(static_cast<std::int32_t>(std::min<std::uint32_t>(max, INT32_MAX)), 30, video_bitrate(q), false,
                    displej, &video_vystup);
  prijimac = std::move(kanal);
}

void video_zastav(VideoPrijimac& prijimac) {
  if (!prijimac) return;
  auto kanal = std::move(prijimac);
  prijimac.reset();
  kanal->zatvor();
  komponent().stop();
  std::lock_guard g(odosielac_zamok);
  if (odosielac) odosielac->odosielac_zrus();
  odosielac.reset();
}

void video_klucovy() { komponent().klucovy(); }

bool video_caka_klucovy() { return caka_klucovy; }

void video_vystup(const std::uint8_t* data, std::intptr_t len, std::int32_t kind, std::uint64_t ts) {
  try {
    std::string kopia;
    if (data != nullptr && len > 0) kopia.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
    std::lock_guard g(odosielac_zamok);
    if (!odosielac) return;
    VideoSprava s;
    if (kind == 1) {
      if (caka_klucovy) return;
      s = video::Ramec{std::move(kopia), false, ts};
    } else if (kind == 2) {
      s = video::Ramec{std::move(kopia), true, ts};
    } else if (kind == 3) {
      video::Info i{"avc1.42E01F", 0, 0};
      const json j = json::parse(kopia, nullptr, false);
      if (j.is_object()) {
        if (auto k = j.find("kodek"); k != j.end() && k->is_string()) i.kodek = k->get<std::string>();
        auto rozmer = [&](const char* kluc) -> std::uint32_t {
          auto r = j.find(kluc);
          if (r == j.end() || !r->is_number_integer()) return 0;
          if (r->is_number_unsigned()) return static_cast<std::uint32_t>(r->get<std::uint64_t>());
          const auto v = r->get<std::int64_t>();
          return v < 0 ? 0 : static_cast<std::uint32_t>(v);
        };
        i.w = rozmer("w");
        i.h = rozmer("h");
      }
      s = std::move(i);
    } else {
      s = video::Chyba{jadro::utf8_oprav(kopia)};
    }
    const bool ramec = kind == 1 || kind == 2;
    if (odosielac->posli(std::move(s))) {
      if (kind == 2) caka_klucovy = false;
      return;
    }
    // A lost frame of either kind leaves the stream undecodable until the
    // next key frame: drop the deltas until then and ask for one now.
    if (ramec) {
      caka_klucovy = true;
      komponent().klucovy();
    }
  } catch (...) {
    // Never lets anything out into the component's thread; the entry is lost.
  }
}

std::string video_ramec_zostav(bool klucovy, std::uint64_t ts, std::string_view data) {
  std::string r;
  r.reserve(data.size() + 10);
  r.push_back('V');
  r.push_back(klucovy ? '\x01' : '\x00');
  for (int i = 7; i >= 0; --i) r.push_back(static_cast<char>((ts >> (i * 8)) & 0xff));
  r.append(data);
  return r;
}

json video_start_zostav(const video::Info& i) {
  return {{"h", i.h}, {"kodek", i.kodek}, {"t", "video"}, {"w", i.w}};
}

json video_stop_zostav(std::string_view dovod) {
  return {{"dovod", std::string(dovod)}, {"stop", true}, {"t", "video"}};
}

}  // namespace plocha
