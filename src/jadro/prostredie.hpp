// The asynchronous runtime: one io_context served by a few threads for tasks
// and timers, a second one served by one thread for busy connections, and a
// separate pool for blocking work.
#pragma once

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <stop_token>
#include <thread>
#include <vector>

#include "jadro/hodiny.hpp"
#include "jadro/panika.hpp"

namespace jadro {

namespace asio = boost::asio;

class Prostredie {
 public:
  // `vlakna` task threads (0: up to 4, by the processor count), the
  // connection thread, and `blokujuce` threads for blocking work.
  explicit Prostredie(unsigned vlakna = 0, unsigned blokujuce = 8);
  ~Prostredie();
  Prostredie(const Prostredie&) = delete;
  Prostredie& operator=(const Prostredie&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::thread_pool& pool() { return pool_; }
  // A context served by one thread of its own, for a connection whose
  // reads, writes and handling follow each other closely (the remote-desktop
  // session): each step hands over to the next on the same thread, without
  // waking another one.
  asio::any_io_executor spojenia() { return spojenia_.get_executor(); }
  // Asked to stop once `zastav` begins: blocking work that may run long (a
  // download, a child waiting for a person) reads it and gives up, so the
  // stop does not wait for it.
  std::stop_token zastavenie() const { return zastavenie_.get_token(); }

  // Stops the runtime: threads joined, then every pending task and handler
  // destroyed (the contexts themselves live until the runtime is destroyed).
  void zastav();

 private:
  // The runtime's two contexts, with a way to destroy their pending work
  // (suspended tasks included) while their services still exist, so that
  // whatever that work holds is released before the contexts go.
  struct Io : asio::io_context {
    using asio::io_context::io_context;
    void ulohy_zahod() { shutdown(); }
  };
  struct Pool : asio::thread_pool {
    using asio::thread_pool::thread_pool;
    void ulohy_zahod() { shutdown(); }
  };

  Io io_;
  asio::executor_work_guard<asio::io_context::executor_type> praca_;
  Pool pool_;
  std::vector<std::thread> vlakna_;
  Io spojenia_{1};
  asio::executor_work_guard<asio::io_context::executor_type> praca_spojeni_;
  std::atomic<bool> zastavene_{false};
  std::stop_source zastavenie_;
};

// Starts a detached task. An exception escaping it is a panic: journalled,
// and the task ends; the program goes on.
void uloha_spusti(Prostredie& p, std::function<asio::awaitable<void>()> uloha,
                  std::source_location miesto = std::source_location::current());
// The same on a given executor (a connection's strand, for example).
void uloha_spusti(asio::any_io_executor ex, std::function<asio::awaitable<void>()> uloha,
                  std::source_location miesto = std::source_location::current());

// Runs blocking work on the blocking pool and resumes with its result (or its
// exception) on the task's own executor. The work is moved into the pool's
// handler, so whatever it captures lives until it has run.
template <class F>
auto blokujuco(Prostredie& p, F f) -> asio::awaitable<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  auto ex = co_await asio::this_coro::executor;
  // The initiation is named before the co_await: GCC 12 destroys closures
  // made inside a co_await expression twice.
  if constexpr (std::is_void_v<T>) {
    auto spusti = [&p, ex](auto handler, F f) {
      asio::post(p.pool(), [handler = std::move(handler), f = std::move(f), ex]() mutable {
        std::exception_ptr chyba;
        try {
          f();
        } catch (...) {
          chyba = std::current_exception();
        }
        auto ciel = asio::get_associated_executor(handler, ex);
        asio::post(ciel, [handler = std::move(handler), chyba]() mutable { std::move(handler)(chyba); });
      });
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr)>(
        spusti, asio::use_awaitable, std::move(f));
  } else {
    auto spusti = [&p, ex](auto handler, F f) {
      asio::post(p.pool(), [handler = std::move(handler), f = std::move(f), ex]() mutable {
        std::exception_ptr chyba;
        std::optional<T> hodnota;
        try {
          hodnota.emplace(f());
        } catch (...) {
          chyba = std::current_exception();
        }
        auto ciel = asio::get_associated_executor(handler, ex);
        asio::post(ciel, [handler = std::move(handler), chyba, hodnota = std::move(hodnota)]() mutable {
          std::move(handler)(chyba, std::move(hodnota));
        });
      });
    };
    auto vysledok = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                                  void(std::exception_ptr, std::optional<T>)>(
        spusti, asio::use_awaitable, std::move(f));
    co_return std::move(*vysledok);
  }
}

// Waits the given time of the program's clock.
asio::awaitable<void> cakaj(std::chrono::nanoseconds dlzka);

// A notify-one notifier with one stored permit: a notification wakes the task
// that has waited longest, or is kept for the next wait when nobody waits.
class Podnet {
 public:
  void upozorni();
  asio::awaitable<void> cakaj();
  // Answers true when notified, false when the time ran out first.
  asio::awaitable<bool> cakaj_najviac(std::chrono::nanoseconds dlzka);
  // How many tasks are queued waiting now.
  std::size_t cakajucich();

 private:
  struct Cakatel {
    std::shared_ptr<asio::steady_timer> casovac;
    bool upozorneny = false;
  };
  using Strand = asio::strand<asio::any_io_executor>;
  asio::awaitable<bool> cakaj_na_strande(std::chrono::nanoseconds dlzka, Strand strand);

  // The queue and the permit are guarded by the mutex; the waiters' timers are
  // touched only on the strand, so a cancel never races a wait's start. The
  // queue does not own the waiters: a waiting task owns its timer, so a timer
  // never outlives the runtime that made it (the notifier may live longer).
  std::mutex zamok_;
  std::deque<std::weak_ptr<Cakatel>> cakatelia_;
  bool povolenie_ = false;
  std::optional<Strand> strand_;
};

}  // namespace jadro
