#include "plocha/obraz_relacie.hpp"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "jadro/dennik.hpp"
#include "jadro/hodiny.hpp"
#include "jadro/prostredie.hpp"
#include "plocha/protokol.hpp"

namespace plocha {

namespace asio = boost::asio;

namespace {

CasSnimok teraz() { return jadro::hodiny().teraz(); }

}  // namespace

// One snapshot job on the blocking pool; the loop picks its result up.
struct UlohaSnimky {
  CasSnimok start;
  std::mutex zamok;
  std::optional<std::variant<std::string, std::string>> vysledok;
};

namespace {

asio::awaitable<void> snimka_uloha(jadro::Prostredie& p, std::shared_ptr<UlohaSnimky> uloha, std::uint8_t q,
                                   std::uint32_t max, std::function<void()> budik) {
  std::variant<std::string, std::string> v;
  try {
    auto praca = [q, max] { return snimka_urob(q, max); };
    v = co_await jadro::blokujuco(p, std::move(praca));
  } catch (const std::exception& e) {
    v.emplace<1>(e.what());
  }
  {
    std::lock_guard g(uloha->zamok);
    uloha->vysledok = std::move(v);
  }
  if (budik) budik();
}

}  // namespace

ObrazRelacie::ObrazRelacie(jadro::Aplikacia& app, SoketRelacie& soket, std::unique_ptr<TempoSnimok> tempo,
                           std::function<void()> budik)
    : app_(app),
      soket_(soket),
      tempo_(tempo ? std::move(tempo) : std::make_unique<BezTempa>()),
      budik_(std::move(budik)),
      snimky_(teraz()) {}

ObrazRelacie::~ObrazRelacie() { video_zastav(prijimac_); }

void ObrazRelacie::video_start_ak_treba() {
  if (pripojeny_ && obraz_ && snimky_.divakov > 0 && video_rezim_ && !prijimac_)
    video_spusti(prijimac_, snimky_.q0, snimky_.m0, budik_);
}

void ObrazRelacie::pristup(bool pripojeny, bool obraz) {
  const bool novy = pripojeny && !pripojeny_;
  pripojeny_ = pripojeny;
  obraz_ = obraz;
  if (novy) {
    snimky_.ramec_ziadany = true;
    video_start_ak_treba();
  }
  if (!pripojeny_ || !obraz_) video_zastav(prijimac_);
}

void ObrazRelacie::prijaty() {
  snimky_.ramec_ziadany = true;
  video_start_ak_treba();
}

asio::awaitable<void> ObrazRelacie::stav(std::uint32_t divakov) {
  if (snimky_.divakov == 0 && divakov > 0) jadro::dennik_zapis("vzdialená plocha: technik sa pozerá");
  snimky_.divakov = divakov;
  snimky_.ramec_ziadany = true;
  if (!pripojeny_ || !obraz_) co_return;
  if (divakov == 0) {
    video_zastav(prijimac_);
  } else if (prijimac_) {
    // A new viewer starts decoding at a key frame.
    video_klucovy();
  } else {
    video_start_ak_treba();
  }
}

asio::awaitable<void> ObrazRelacie::rezim(bool video) {
  video_rezim_ = video;
  snimky_.ramec_ziadany = true;
  if (video) {
    video_start_ak_treba();
  } else if (prijimac_) {
    video_zastav(prijimac_);
    co_await soket_.posli_text(sprava_zostav(video_stop_zostav("technik prepol na snímky")));
  }
}

void ObrazRelacie::klucovy() {
  snimky_.ramec_ziadany = true;
  if (prijimac_) video_klucovy();
}

void ObrazRelacie::kvalita(std::uint32_t q, std::uint32_t max) {
  snimky_.q0 = q;
  snimky_.m0 = max;
  snimky_.ramec_ziadany = true;
  if (prijimac_) video_spusti(prijimac_, q, max, budik_);
}

void ObrazRelacie::monitor_zmeneny() {
  if (prijimac_) video_spusti(prijimac_, snimky_.q0, snimky_.m0, budik_);
}

void ObrazRelacie::pong() { tempo_->pong(teraz()); }

void ObrazRelacie::po_vstupe() { snimky_.po_vstupe(teraz()); }

asio::awaitable<std::optional<std::string>> ObrazRelacie::kolo(std::chrono::nanoseconds podiel) {
  if (auto e = co_await video_odosli(podiel)) co_return e;
  if (auto e = co_await vysledok_spracuj()) co_return e;
  co_return co_await tik();
}

// A link slower than the video never empties the channel: the round takes
// at most what the channel can hold, within its share of time; the channel
// fills meanwhile and the key-frame recovery thins the stream to what the
// link carries.
asio::awaitable<std::optional<std::string>> ObrazRelacie::video_odosli(std::chrono::nanoseconds podiel) {
  video_zostava_ = false;
  const CasSnimok do_ = teraz() + podiel;
  for (std::size_t n = 0; prijimac_; ++n) {
    if (n == VideoKanal::kapacita || (n > 0 && teraz() >= do_)) {
      video_zostava_ = true;
      break;
    }
    auto kanal = prijimac_;
    auto s = kanal->prijmi();
    if (!s) {
      if (kanal->vyprazdneny_a_bez_odosielaca()) {
        video_zastav(prijimac_);
        snimky_.ramec_ziadany = true;
      }
      break;
    }
    if (auto* r = std::get_if<video::Ramec>(&*s)) {
      if (co_await soket_.posli_binarne(video_ramec_zostav(r->klucovy, r->ts, r->data)))
        co_return std::string("odoslanie videa");
    } else if (auto* i = std::get_if<video::Info>(&*s)) {
      co_await soket_.posli_text(sprava_zostav(video_start_zostav(*i)));
    } else if (auto* c = std::get_if<video::Chyba>(&*s)) {
      jadro::dennik_zapis("vzdialená plocha: video nejde (" + c->text + ")");
      video_zastav(prijimac_);
      video_rezim_ = false;
      snimky_.ramec_ziadany = true;
      co_await soket_.posli_text(sprava_zostav(video_stop_zostav(c->text)));
    }
  }
  co_return std::nullopt;
}

asio::awaitable<std::optional<std::string>> ObrazRelacie::vysledok_spracuj() {
  if (!uloha_) co_return std::nullopt;
  std::optional<std::variant<std::string, std::string>> vysledok;
  {
    std::lock_guard g(uloha_->zamok);
    vysledok = std::move(uloha_->vysledok);
  }
  if (!vysledok) co_return std::nullopt;
  auto& st = snimky_;
  const CasSnimok t = teraz();
  const double d = ms_medzi(uloha_->start, t);
  uloha_.reset();
  if (!obraz_ide() || prijimac_) co_return std::nullopt;
  if (!snimka_ok(*vysledok)) {
    st.posledna_snimka = t + std::chrono::seconds(2);
    co_await soket_.posli_text(sprava_zostav(chyba_zostav(std::get<1>(*vysledok))));
    co_return std::nullopt;
  }
  std::string jpeg = std::move(std::get<0>(*vysledok));
  const std::uint64_t o = odtlacok(jpeg);
  ++st.okno_snimok;
  st.okno_trvanie_ms += d;
  st.snimka_po_vstupe = true;
  const bool rovnaky = o == st.posledny_odtlacok;
  st.rovnake_za_sebou = rovnaky ? (st.rovnake_za_sebou == UINT32_MAX ? UINT32_MAX : st.rovnake_za_sebou + 1) : 0;
  if (rovnaky && !st.ramec_ziadany && ms_medzi(st.posledne_odoslanie, t) < 5000) {
    st.posledna_snimka = t;
    co_return std::nullopt;
  }
  const CasSnimok zaciatok = teraz();
  const std::size_t velkost = jpeg.size();
  if (co_await soket_.posli_binarne(std::move(jpeg))) co_return std::string("odoslanie snímky");
  if (co_await soket_.posli_text("ping")) co_return std::string("odoslanie");
  tempo_->ping_odoslany(zaciatok);
  const CasSnimok po = teraz();
  ++st.okno_ramcov;
  st.okno_bajtov += velkost;
  st.interval_prisposob(std::chrono::duration<double, std::milli>(ms_medzi(zaciatok, po)));
  st.posledny_odtlacok = o;
  st.posledne_odoslanie = po;
  st.ramec_ziadany = false;
  st.posledna_snimka = po;
  co_return std::nullopt;
}

asio::awaitable<std::optional<std::string>> ObrazRelacie::statistika(CasSnimok t) {
  auto& st = snimky_;
  const auto [q, max] = tempo_->kvalita(static_cast<std::uint8_t>(std::min<std::uint32_t>(st.q0, 255)), st.m0);
  StatOkno o;
  o.sekund = ms_medzi(st.okno_start, t) / 1000.0;
  o.snimok = st.okno_ramcov;
  o.bajtov = st.okno_bajtov;
  o.cas_uloh_ms = st.okno_trvanie_ms;
  o.uloh = st.okno_snimok;
  o.interval_ms = st.interval.count();
  o.ping_ms = tempo_->ping_median();
  o.q = q;
  o.max = max;
  o.stupen = tempo_->stupen();
  if (co_await soket_.posli_text(sprava_zostav(stat_zostav(o)))) co_return std::string("odoslanie");
  if (st.okno_ramcov > 0 && (!st.posledny_riadok_dennika || ms_medzi(*st.posledny_riadok_dennika, t) >= 10000)) {
    const double w = o.sekund > 0 ? o.sekund : 1;
    char riadok[320];
    std::snprintf(riadok, sizeof riadok,
                  "vzdialená plocha: obrázky %.1f/s, %.0f kb/s, snímka %.0f kB, snímanie+JPEG %.0f ms, interval "
                  "%llu ms, ping %lld ms, kvalita %u/%u (stupeň %u)",
                  st.okno_ramcov / w, static_cast<double>(st.okno_bajtov) * 8 / 1000 / w,
                  static_cast<double>(st.okno_bajtov) / 1024 / st.okno_ramcov,
                  st.okno_snimok ? st.okno_trvanie_ms / st.okno_snimok : 0.0,
                  static_cast<unsigned long long>(st.interval.count()),
                  o.ping_ms ? static_cast<long long>(std::llround(*o.ping_ms)) : -1LL, static_cast<unsigned>(q),
                  static_cast<unsigned>(max), static_cast<unsigned>(o.stupen));
    jadro::dennik_zapis(riadok);
    st.posledny_riadok_dennika = t;
  }
  st.okno_start = t;
  st.okno_ramcov = 0;
  st.okno_bajtov = 0;
  st.okno_snimok = 0;
  st.okno_trvanie_ms = 0;
  co_return std::nullopt;
}

asio::awaitable<std::optional<std::string>> ObrazRelacie::tik() {
  if (!obraz_ide() || prijimac_) co_return std::nullopt;
  const CasSnimok t = teraz();
  if (ms_medzi(snimky_.okno_start, t) >= 2000) {
    if (auto e = co_await statistika(t)) co_return e;
  }
  if (uloha_) co_return std::nullopt;
  if (!tempo_->snimat_moze(t)) co_return std::nullopt;
  if (!snimky_.na_rade(t)) co_return std::nullopt;
  const auto [q, max] = tempo_->kvalita(static_cast<std::uint8_t>(std::min<std::uint32_t>(snimky_.q0, 255)), snimky_.m0);
  auto uloha = std::make_shared<UlohaSnimky>();
  uloha->start = t;
  uloha_ = uloha;
  auto& p = app_.prostredie();
  jadro::uloha_spusti(p, [&p, uloha, q = q, max = max, budik = budik_] { return snimka_uloha(p, uloha, q, max, budik); });
  co_return std::nullopt;
}

}  // namespace plocha
