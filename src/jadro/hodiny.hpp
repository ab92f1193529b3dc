// The clock every wait, interval and stored moment of the program reads.
// Tests install a scaled clock so that rules of seconds and hours run in
// milliseconds; the program uses the real one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace jadro {

class Hodiny {
 public:
  virtual ~Hodiny() = default;
  // Wall-clock time in whole Unix seconds (0 before 1970).
  virtual std::int64_t unix_s() const;
  // Monotonic time as the program sees it.
  virtual std::chrono::steady_clock::time_point teraz() const;
  // The real duration to wait for a wait of the program's own length.
  virtual std::chrono::nanoseconds skutocne(std::chrono::nanoseconds dlzka) const;
};

// A clock that runs `faktor` times faster than the real one, starting at the
// given wall-clock moment. Waits take 1/faktor of their length.
class ZrychleneHodiny : public Hodiny {
 public:
  ZrychleneHodiny(double faktor, std::int64_t zaciatok_unix_s);
  std::int64_t unix_s() const override;
  std::chrono::steady_clock::time_point teraz() const override;
  std::chrono::nanoseconds skutocne(std::chrono::nanoseconds dlzka) const override;
  // Moves the wall clock (not the waits) by the given seconds.
  void posun(std::int64_t sekundy);

 private:
  double faktor_;
  std::int64_t zaciatok_unix_s_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<std::int64_t> posun_s_{0};
};

// The process-wide clock; the real one unless a test installed another.
const Hodiny& hodiny();
void hodiny_nastav(std::shared_ptr<Hodiny> nove);

}  // namespace jadro
