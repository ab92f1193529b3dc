// The snapshots' grabber over the screen-video component's XShm capture: one
// connection and its shared-memory images kept between grabs, made again for
// another monitor or size and after a failed grab.
#include <memory>
#include <mutex>

#include "plocha/snimky.hpp"
#include "snimac.hpp"

namespace plocha {

namespace {

class SnimanieX11 : public platforma::SnimanieMonitora {
 public:
  std::variant<platforma::PohladObrazu, std::string> zachyt(std::uint32_t monitor) override {
    std::lock_guard g(zamok_);
    std::string chyba;
    if (!snimac_) {
      snimac_ = tv::video::Snimac::otvor(chyba);
      if (!snimac_) return chyba.empty() ? std::string("obrazovka nie je dostupná (žiadny displej X11)") : chyba;
      pripraveny_.reset();
    }
    const auto m = tv::video::monitor_vyber(snimac_->monitory(), monitor);
    if (!m) return zlyhanie("obrazovka nie je dostupná (žiadny monitor)");
    if (!pripraveny_ || pripraveny_->x != m->x || pripraveny_->y != m->y || pripraveny_->w != m->w ||
        pripraveny_->h != m->h) {
      if (!snimac_->priprav(*m, chyba)) return zlyhanie(chyba);
      pripraveny_ = *m;
      novy_ = true;
    }
    const auto z = snimac_->zachyt(chyba);
    if (z == tv::video::Snimac::Zaber::chyba) return zlyhanie(chyba);
    const auto& o = snimac_->obraz();
    // The first grab of new images never counts as unchanged.
    const bool zmeneny = z == tv::video::Snimac::Zaber::novy || novy_;
    novy_ = false;
    return platforma::PohladObrazu{o.data(), snimac_->sirka(), snimac_->vyska(), o.riadok(), zmeneny};
  }

 private:
  std::string zlyhanie(std::string text) {
    snimac_.reset();
    pripraveny_.reset();
    return text.empty() ? std::string("snímka zlyhala") : text;
  }

  std::mutex zamok_;
  std::unique_ptr<tv::video::Snimac> snimac_;
  std::optional<tv::video::Monitor> pripraveny_;
  bool novy_ = true;
};

}  // namespace

std::shared_ptr<platforma::SnimanieMonitora> snimanie_x11() { return std::make_shared<SnimanieX11>(); }

}  // namespace plocha
