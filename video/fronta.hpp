// The one serial video queue: a single thread running its own io_context.
// Everything of the component (start, stop, key-frame requests, capture,
// encoding, timers and the callback) runs on it, so session state needs no locks.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <exception>
#include <future>
#include <utility>

namespace tv::video {

class Fronta {
 public:
  // Made on first use (thread-safe) and kept for the life of the process.
  static Fronta& jedna();

  boost::asio::io_context& kontext() { return io_; }

  template <class F>
  void pridaj(F&& f) {
    boost::asio::post(io_, std::forward<F>(f));
  }

  // Runs f on the queue and waits until it has run.
  template <class F>
  void vykonaj_a_cakaj(F&& f) {
    std::promise<void> hotovo;
    auto buduce = hotovo.get_future();
    boost::asio::post(io_, [&f, &hotovo] {
      try {
        f();
        hotovo.set_value();
      } catch (...) {
        hotovo.set_exception(std::current_exception());
      }
    });
    buduce.get();
  }

 private:
  Fronta();
  boost::asio::io_context io_{1};
};

}  // namespace tv::video
