/*
 * Resolves a host name on the blocking pool through a replaceable lookup function.
 * prekladac_nastav stores the function under a mutex, and preloz copies it under the same mutex,
 * falling back to systemovy when it is empty. The call is then handed to blokujuco_opustitelne,
 * whose empty result once the limit passes is turned into a timed_out error.
 */
#include "siet/preklad.hpp"

#include <memory>
#include <mutex>

#include <boost/asio.hpp>

#include "jadro/opustitelne.hpp"

namespace siet {

namespace asio = boost::asio;

namespace {

// The blocking form of Asio's lookup (the same flags and error codes as its
// asynchronous one) on a context of the lookup's own.
Preklad systemovy(const std::string& meno, const std::string& port) {
  Preklad v;
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  // The error_code overload stores a failure in v.chyba instead of throwing, and addresses are
  // collected only on success.
  const auto vysledky = resolver.resolve(meno, port, v.chyba);
  if (!v.chyba) {
    for (const auto& e : vysledky) v.adresy.push_back(e.endpoint());
  }
  return v;
}

std::mutex zamok;
Prekladac& nastaveny() {
  static Prekladac p;
  return p;
}

}  // namespace

void prekladac_nastav(Prekladac prekladac) {
  std::lock_guard g(zamok);
  nastaveny() = std::move(prekladac);
}

asio::awaitable<Preklad> preloz(std::string meno, std::string port, std::chrono::nanoseconds limit) {
  Prekladac prekladac;
  {
    std::lock_guard g(zamok);
    prekladac = nastaveny();
  }
  if (!prekladac) prekladac = systemovy;
  std::function<Preklad()> praca = [prekladac = std::move(prekladac), meno = std::move(meno),
                                    port = std::move(port)] { return prekladac(meno, port); };
  auto v = co_await jadro::blokujuco_opustitelne<Preklad>(std::move(praca), limit);
  if (!v) {
    Preklad vyprsane;
    vyprsane.chyba = asio::error::timed_out;
    co_return vyprsane;
  }
  co_return std::move(*v);
}

}  // namespace siet
