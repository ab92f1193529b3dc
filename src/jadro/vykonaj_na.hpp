// Awaiting work that runs on another executor (a connection's strand, the
// connection context) with the caller's cancellation forwarded to it.
#pragma once

#include <boost/asio.hpp>
#include <exception>
#include <memory>
#include <utility>

namespace jadro {

namespace asio = boost::asio;

namespace detail {
// The completion of work that yields T: the exception, and the value when
// there is one.
template <class T>
struct Dokoncenie {
  using Podpis = void(std::exception_ptr, T);
};
template <>
struct Dokoncenie<void> {
  using Podpis = void(std::exception_ptr);
};
}  // namespace detail

// Runs `uloha` on `ciel` and resumes the caller on its own executor with its
// result or exception. A cancellation of the caller (the other side of a
// race `a || b` finished) is dispatched to `ciel` and emitted there, so it
// never reaches the work's operations from another thread while they run.
// The signal it goes through is owned jointly by the caller's slot and the
// work's completion: an emit still queued on `ciel` when the work has ended,
// or when the runtime destroys pending work, touches nothing freed.
//
// `ciel` must run its work one piece at a time (a strand, or a context with
// one thread).
template <class T>
asio::awaitable<T> vykonaj_na(asio::any_io_executor ciel, asio::awaitable<T> uloha) {
  auto domov = co_await asio::this_coro::executor;
  using Podpis = typename detail::Dokoncenie<T>::Podpis;
  // The initiation is named before the co_await: GCC 12 destroys closures
  // made inside a co_await expression twice.
  auto spusti = [ciel, domov](auto handler, asio::awaitable<T> u) {
    auto signal = std::make_shared<asio::cancellation_signal>();
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.assign([ciel, signal](asio::cancellation_type typ) {
        asio::dispatch(ciel, [signal, typ] { signal->emit(typ); });
      });
    }
    auto navrat = asio::get_associated_executor(handler, domov);
    auto hotovo = [handler = std::move(handler), navrat, signal](std::exception_ptr chyba, auto... hodnota) mutable {
      asio::dispatch(navrat, [handler = std::move(handler), chyba, ... hodnota = std::move(hodnota)]() mutable {
        std::move(handler)(chyba, std::move(hodnota)...);
      });
    };
    asio::co_spawn(ciel, std::move(u), asio::bind_cancellation_slot(signal->slot(), std::move(hotovo)));
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, Podpis>(spusti, asio::use_awaitable,
                                                                                std::move(uloha));
}

}  // namespace jadro
