/*
 * Keeps the clock the whole program reads. The real clock passes system and steady time through
 * unchanged. The scaled clock measures real steady time since it was built and multiplies it by
 * `faktor`, while real waits are divided by it. With faktor 1000, a 60 s wait of the program takes
 * 60 ms. A process-wide slot holds the current clock as a shared_ptr, read and replaced with
 * atomic operations.
 */
#include "jadro/hodiny.hpp"

#include <atomic>
#include <mutex>
#include <vector>

namespace jadro {

std::int64_t Hodiny::unix_s() const {
  const auto t = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(t).count();
  // A moment before 1970 counts as 0, so callers never see a negative Unix time.
  return s < 0 ? 0 : s;
}

std::chrono::steady_clock::time_point Hodiny::teraz() const {
  return std::chrono::steady_clock::now();
}

std::chrono::nanoseconds Hodiny::skutocne(std::chrono::nanoseconds dlzka) const { return dlzka; }

ZrychleneHodiny::ZrychleneHodiny(double faktor, std::int64_t zaciatok_unix_s)
    : faktor_(faktor), zaciatok_unix_s_(zaciatok_unix_s), start_(std::chrono::steady_clock::now()) {}

std::int64_t ZrychleneHodiny::unix_s() const {
  const auto uplynulo = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_);
  // With faktor 60, zaciatok 1000 and 2 real seconds elapsed, this gives 1000 + 120 = 1120, plus
  // any shift; the fraction of a second is truncated.
  return zaciatok_unix_s_ + posun_s_.load() + static_cast<std::int64_t>(uplynulo.count() * faktor_);
}

std::chrono::steady_clock::time_point ZrychleneHodiny::teraz() const {
  const auto uplynulo = std::chrono::steady_clock::now() - start_;
  // Only differences between these points mean anything: they begin at the real start and run
  // `faktor` times faster than it.
  return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(uplynulo * faktor_);
}

std::chrono::nanoseconds ZrychleneHodiny::skutocne(std::chrono::nanoseconds dlzka) const {
  // With faktor 1000, a 5 s wait (5e9 ns) becomes 5e6 ns of real time.
  return std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(dlzka.count()) / faktor_));
}

// An atomic add, so it can run while other threads read `unix_s`.
void ZrychleneHodiny::posun(std::int64_t sekundy) { posun_s_ += sekundy; }

namespace {
std::shared_ptr<Hodiny>& aktualne() {
  static std::shared_ptr<Hodiny> h = std::make_shared<Hodiny>();
  return h;
}
}  // namespace

const Hodiny& hodiny() {
  // The reference outlives the loaded copy because `hodiny_nastav` keeps every replaced clock
  // owned.
  return *std::atomic_load(&aktualne());
}

void hodiny_nastav(std::shared_ptr<Hodiny> nove) {
  // Callers may still hold a reference to the clock being replaced: keep every
  // clock alive until the process ends.
  static std::mutex zamok;
  static std::vector<std::shared_ptr<Hodiny>> vymenene;
  std::lock_guard g(zamok);
  vymenene.push_back(std::atomic_load(&aktualne()));
  // Installing null restores a fresh real clock.
  std::atomic_store(&aktualne(), nove ? std::move(nove) : std::make_shared<Hodiny>());
}

}  // namespace jadro
