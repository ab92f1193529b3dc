// Blocking work that the waiting task may leave behind: a call into the
// system that cannot be interrupted (a name lookup) runs on a thread of its
// own, and the task waits for its result no longer than a limit, a race
// (`a || b`) or the runtime's stop allow.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio.hpp>

namespace jadro {

namespace asio = boost::asio;

// Runs `praca` on a new detached thread and waits for its result at most
// `limit` (real time). The wait is a timer of the calling task, so a race
// cancels it and the runtime's stop destroys it at once; the runtime never
// joins the thread. Work left behind runs to its end on its own and its
// result is dropped: the thread holds only the state shared with the wait
// (never the task, its executor or the runtime), and wakes the task only
// while the task still waits, under the lock the task takes when it goes.
// Answers nothing when the limit passed or the wait was cancelled; an
// exception of the work is rethrown in the task.
template <class T>
asio::awaitable<std::optional<T>> blokujuco_opustitelne(std::function<T()> praca, std::chrono::nanoseconds limit) {
  struct Stav {
    std::mutex zamok;
    bool hotove = false;
    std::optional<T> vysledok;
    std::exception_ptr chyba;
    // Set while the task waits: wakes it on the task's own executor.
    std::function<void()> zobud;
  };
  // Drops the wake-up when the task stops waiting, however it ends (also
  // when the runtime destroys it while it waits).
  struct Odchod {
    std::shared_ptr<Stav> stav;
    ~Odchod() {
      std::lock_guard g(stav->zamok);
      stav->zobud = nullptr;
    }
  };

  auto stav = std::make_shared<Stav>();
  const auto ex = co_await asio::this_coro::executor;
  auto budik = std::make_shared<asio::steady_timer>(ex, limit);
  {
    std::lock_guard g(stav->zamok);
    stav->zobud = [ex, slaby = std::weak_ptr<asio::steady_timer>(budik)] {
      asio::post(ex, [slaby] {
        if (auto b = slaby.lock()) b->cancel();
      });
    };
  }
  const Odchod odchod{stav};

  // The thread starts once the wait is registered, so that its wake-up
  // cannot come before the wait it ends. Both are started on the task's
  // executor; the wake-up runs there as well.
  auto spusti = [&budik, &stav, &praca](auto handler) {
    budik->async_wait(std::move(handler));
    try {
      std::thread([stav, praca = std::move(praca)]() mutable {
        std::optional<T> v;
        std::exception_ptr e;
        try {
          v.emplace(praca());
        } catch (...) {
          e = std::current_exception();
        }
        std::lock_guard g(stav->zamok);
        stav->vysledok = std::move(v);
        stav->chyba = e;
        stav->hotove = true;
        if (stav->zobud) stav->zobud();
      }).detach();
    } catch (...) {
      // No thread to be had: the failure is the result.
      std::lock_guard g(stav->zamok);
      stav->chyba = std::current_exception();
      stav->hotove = true;
      budik->cancel();
    }
  };
  boost::system::error_code ec;
  auto znak = asio::redirect_error(asio::use_awaitable, ec);
  co_await asio::async_initiate<decltype(znak), void(boost::system::error_code)>(spusti, znak);

  std::lock_guard g(stav->zamok);
  if (!stav->hotove) co_return std::nullopt;
  if (stav->chyba) std::rethrow_exception(stav->chyba);
  co_return std::move(stav->vysledok);
}

}  // namespace jadro
