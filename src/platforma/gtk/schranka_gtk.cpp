#include "platforma/gtk/schranka_gtk.hpp"

#include <gtk/gtk.h>

#include <future>
#include <mutex>

namespace platforma::gtk {

namespace {

GtkClipboard* schranka_displeja() {
  GdkDisplay* d = gdk_display_get_default();
  return d ? gtk_clipboard_get_for_display(d, GDK_SELECTION_CLIPBOARD) : nullptr;
}

class SchrankaGtk : public Schranka {
 public:
  SchrankaGtk(std::shared_ptr<HlavneVlakno> hlavne, std::chrono::milliseconds limit)
      : hlavne_(std::move(hlavne)), limit_(limit) {}

  std::optional<std::string> zapis(const std::string& text, const std::function<bool()>& plati) override {
    // Waiting on the main thread for work queued to it would never end.
    if (hlavne_->som_hlavne()) return std::string(schranka_neznama_chyba) + "called on the main thread";
    // The write is made on the main thread. One that has waited there
    // longer than the caller has been answered as failed, and `plati` may
    // be gone with the caller: it is called off, never made later.
    struct Zapis {
      std::mutex zamok;
      bool opustene = false;
      std::promise<std::optional<std::string>> slub;
    };
    auto z = std::make_shared<Zapis>();
    auto buduce = z->slub.get_future();
    hlavne_->posli([z, text, &plati] {
      std::lock_guard g(z->zamok);
      if (z->opustene) return;
      GtkClipboard* c = schranka_displeja();
      if (!c) {
        z->slub.set_value(std::string(schranka_nepodporovana));
        return;
      }
      if (plati && !plati()) {
        z->slub.set_value(std::string(schranka_odvolane));
        return;
      }
      gtk_clipboard_set_text(c, text.data(), static_cast<gint>(text.size()));
      z->slub.set_value(std::nullopt);
    });
    if (buduce.wait_for(limit_) != std::future_status::ready) {
      std::lock_guard g(z->zamok);
      if (buduce.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        z->opustene = true;
        return std::string(schranka_neznama_chyba) + "the main loop did not answer";
      }
    }
    return buduce.get();
  }

  TextSchranky citaj() override {
    if (hlavne_->som_hlavne()) return {std::nullopt, std::string(schranka_neznama_chyba) + "called on the main thread"};
    using Slub = std::promise<TextSchranky>;
    auto slub = std::make_shared<Slub>();
    auto buduce = slub->get_future();
    hlavne_->posli([slub] {
      GtkClipboard* c = schranka_displeja();
      if (!c) {
        slub->set_value({std::nullopt, schranka_nepodporovana});
        return;
      }
      // The owner answers through the main loop; the promise lives until then.
      gtk_clipboard_request_text(
          c,
          [](GtkClipboard*, const gchar* text, gpointer d) {
            std::unique_ptr<std::shared_ptr<Slub>> s(static_cast<std::shared_ptr<Slub>*>(d));
            if (text)
              (*s)->set_value({std::string(text), ""});
            else
              (*s)->set_value({std::nullopt, schranka_bez_textu});
          },
          new std::shared_ptr<Slub>(slub));
    });
    if (buduce.wait_for(limit_) != std::future_status::ready)
      return {std::nullopt, std::string(schranka_neznama_chyba) + "the clipboard's owner did not answer"};
    return buduce.get();
  }

 private:
  std::shared_ptr<HlavneVlakno> hlavne_;
  std::chrono::milliseconds limit_;
};

}  // namespace

std::shared_ptr<Schranka> schranka_vytvor(std::shared_ptr<HlavneVlakno> hlavne, std::chrono::milliseconds limit) {
  return std::make_shared<SchrankaGtk>(std::move(hlavne), limit);
}

}  // namespace platforma::gtk
