// A clipboard held in memory; a test can make it hold no text or fail.
#pragma once

#include <mutex>

#include "platforma/schranka.hpp"

namespace test {

class FalosnaSchranka : public platforma::Schranka {
 public:
  std::optional<std::string> zapis(const std::string& text, const std::function<bool()>& plati) override {
    if (pred_zapisom_) pred_zapisom_();
    std::unique_lock g(zamok_);
    if (chyba_) return chyba_;
    if (plati && !plati()) return platforma::schranka_odvolane;
    text_ = text;
    g.unlock();
    if (po_zapise_) po_zapise_();
    return std::nullopt;
  }
  platforma::TextSchranky citaj() override {
    std::lock_guard g(zamok_);
    if (chyba_) return {std::nullopt, *chyba_};
    if (!text_) return {std::nullopt, platforma::schranka_bez_textu};
    return {text_, ""};
  }
  // Nothing: the clipboard holds no text (an image, or nothing at all).
  void nastav(std::optional<std::string> text) {
    std::lock_guard g(zamok_);
    text_ = std::move(text);
  }
  std::optional<std::string> text() {
    std::lock_guard g(zamok_);
    return text_;
  }
  void chyba(std::optional<std::string> c) {
    std::lock_guard g(zamok_);
    chyba_ = std::move(c);
  }
  // Run in each write before it takes effect, and right after it took
  // effect (set before the writes start).
  std::function<void()> pred_zapisom_;
  std::function<void()> po_zapise_;

 private:
  std::mutex zamok_;
  std::optional<std::string> text_;
  std::optional<std::string> chyba_;
};

}  // namespace test
