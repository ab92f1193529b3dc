#include "jadro/prostredie.hpp"

#include <algorithm>

#include "jadro/vykonaj_na.hpp"

namespace jadro {

Prostredie::Prostredie(unsigned vlakna, unsigned blokujuce)
    : praca_(io_.get_executor()), pool_(blokujuce == 0 ? 1 : blokujuce), praca_spojeni_(spojenia_.get_executor()) {
  if (vlakna == 0) vlakna = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  for (unsigned i = 0; i < vlakna; ++i) {
    vlakna_.emplace_back([this] { io_.run(); });
  }
  vlakna_.emplace_back([this] { spojenia_.run(); });
}

Prostredie::~Prostredie() { zastav(); }

void Prostredie::zastav() {
  // Blocking work still running is told first: the pool is joined below.
  zastavenie_.request_stop();
  if (zastavene_.exchange(true)) return;
  praca_.reset();
  praca_spojeni_.reset();
  io_.stop();
  spojenia_.stop();
  for (auto& v : vlakna_) {
    if (v.joinable() && v.get_id() != std::this_thread::get_id()) v.join();
    else if (v.joinable()) v.detach();
  }
  pool_.stop();
  pool_.join();
  // A task suspended on blocking work is owned by the pool's queue; its
  // clean-up goes to the io_context, so the pool's work goes first. A
  // connection's task owns the task that awaits it, so the connection
  // context's work goes before the task context's.
  pool_.ulohy_zahod();
  spojenia_.ulohy_zahod();
  io_.ulohy_zahod();
}

void uloha_spusti(Prostredie& p, std::function<asio::awaitable<void>()> uloha, std::source_location miesto) {
  uloha_spusti(p.io().get_executor(), std::move(uloha), miesto);
}

namespace {

// The executor itself when it already runs its work one piece at a time (a
// strand), else a new strand on it. A strand on the context's own executor
// is small enough to be held by value wherever the executor is copied.
asio::any_io_executor serialny(const asio::any_io_executor& ex) {
  if (const auto* io = ex.target<asio::io_context::executor_type>()) return asio::make_strand(*io);
  if (ex.target<asio::strand<asio::io_context::executor_type>>() || ex.target<asio::strand<asio::any_io_executor>>())
    return ex;
  return asio::make_strand(ex);
}

}  // namespace

void uloha_spusti(asio::any_io_executor ex, std::function<asio::awaitable<void>()> uloha,
                  std::source_location miesto) {
  // Each task runs on a strand of its own. The sides of a race within it
  // (`a || b`) then run one at a time, and the side that finishes cancels
  // the other on the same strand: a cancellation slot is never emitted
  // while the operation it belongs to runs on another thread.
  asio::co_spawn(serialny(ex), std::move(uloha), [miesto](std::exception_ptr chyba) {
    if (chyba) panika_zapis(panika_sprava(chyba, miesto));
  });
}

asio::awaitable<void> cakaj(std::chrono::nanoseconds dlzka) {
  asio::steady_timer casovac(co_await asio::this_coro::executor);
  casovac.expires_after(hodiny().skutocne(dlzka));
  co_await casovac.async_wait(asio::use_awaitable);
}

void Podnet::upozorni() {
  std::shared_ptr<Cakatel> c;
  std::optional<Strand> strand;
  {
    std::lock_guard g(zamok_);
    while (!c && !cakatelia_.empty()) {
      c = cakatelia_.front().lock();  // a waiter whose task is gone is skipped
      cakatelia_.pop_front();
    }
    if (!c) {
      povolenie_ = true;
      return;
    }
    c->upozorneny = true;
    strand = strand_;
  }
  asio::post(*strand, [c] { c->casovac->cancel(); });
}

std::size_t Podnet::cakajucich() {
  std::lock_guard g(zamok_);
  return static_cast<std::size_t>(
      std::count_if(cakatelia_.begin(), cakatelia_.end(), [](const auto& w) { return !w.expired(); }));
}

asio::awaitable<void> Podnet::cakaj() {
  co_await cakaj_najviac(std::chrono::nanoseconds::max());
}

asio::awaitable<bool> Podnet::cakaj_najviac(std::chrono::nanoseconds dlzka) {
  std::optional<Strand> strand;
  {
    std::lock_guard g(zamok_);
    if (povolenie_) {
      povolenie_ = false;
      co_return true;
    }
  }
  {
    auto ex = co_await asio::this_coro::executor;
    std::lock_guard g(zamok_);
    if (!strand_) strand_.emplace(asio::make_strand(ex));
    strand = strand_;
  }
  co_return co_await vykonaj_na(*strand, cakaj_na_strande(dlzka, *strand));
}

asio::awaitable<bool> Podnet::cakaj_na_strande(std::chrono::nanoseconds dlzka, Strand strand) {
  auto c = std::make_shared<Cakatel>();
  c->casovac = std::make_shared<asio::steady_timer>(strand);
  {
    std::lock_guard g(zamok_);
    if (povolenie_) {
      povolenie_ = false;
      co_return true;
    }
    if (dlzka == std::chrono::nanoseconds::max()) {
      c->casovac->expires_at(asio::steady_timer::time_point::max());
    } else {
      c->casovac->expires_after(hodiny().skutocne(dlzka));
    }
    cakatelia_.push_back(c);
  }
  boost::system::error_code ec;
  co_await c->casovac->async_wait(asio::redirect_error(asio::use_awaitable, ec));
  std::lock_guard g(zamok_);
  if (c->upozorneny) co_return true;
  // Time ran out (or the wait was torn down): leave the queue.
  std::erase_if(cakatelia_, [&](const std::weak_ptr<Cakatel>& w) {
    auto z = w.lock();
    return !z || z == c;
  });
  co_return false;
}

}  // namespace jadro
