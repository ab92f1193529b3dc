#include "fronta.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <cstdio>
#include <exception>
#include <pthread.h>
#include <thread>

namespace tv::video {

Fronta::Fronta() {
  std::thread([this] {
    pthread_setname_np(pthread_self(), "plocha.video");  // at most 15 characters
    auto praca = boost::asio::make_work_guard(io_);
    for (;;) {
      try {
        io_.run();
        return;
      } catch (const std::exception& e) {
        // A failed work item must not take the queue down with it.
        std::fprintf(stderr, "tv_video: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "tv_video: unknown exception\n");
      }
    }
  }).detach();
}

Fronta& Fronta::jedna() {
  // Never destroyed: the thread serves until the process ends.
  static Fronta* f = new Fronta();
  return *f;
}

}  // namespace tv::video
