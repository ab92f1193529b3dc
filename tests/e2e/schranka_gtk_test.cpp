// The GTK clipboard under a private Xvfb, against a second X client of the
// test's own: text set here is read there, text set there is read here, and
// a clipboard without text is told as such.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
// After the test framework, whose own names the X headers' macros would hit.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <future>
#include <thread>

#include "platforma/gtk/gtk.hpp"
#include "platforma/gtk/schranka_gtk.hpp"
#include "pomocka.hpp"
#include "schranka_klient.hpp"
#include "xvfb.hpp"

namespace {

using e2e::InyKlient;

using namespace std::chrono_literals;

class SchrankaXvfb : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    xvfb_ = std::make_unique<e2e::Xvfb>();
    ASSERT_TRUE(platforma::gtk::displej_otvor());
    hlavne_ = std::make_shared<platforma::gtk::HlavneVlaknoGtk>();
    schranka_ = platforma::gtk::schranka_vytvor(hlavne_);
  }
  void TearDown() override {
    schranka_.reset();
    xvfb_.reset();
    DocasnyDomov::TearDown();
  }
  // Runs the work on another thread (as the blocking pool does) while the
  // GTK loop serves this one.
  template <class F>
  auto mimo_hlavneho(F f) {
    auto v = std::async(std::launch::async, f);
    EXPECT_TRUE(e2e::pumpuj_kym([&] { return v.wait_for(0s) == std::future_status::ready; }));
    return v.get();
  }

  std::unique_ptr<e2e::Xvfb> xvfb_;
  std::shared_ptr<platforma::gtk::HlavneVlaknoGtk> hlavne_;
  std::shared_ptr<platforma::Schranka> schranka_;
};

TEST_F(SchrankaXvfb, TextObomaSmermi) {
  const std::string nas = "Žltý kôň 😀 úpel";
  EXPECT_EQ(mimo_hlavneho([&] { return schranka_->zapis(nas); }), std::nullopt);
  InyKlient citatel;
  EXPECT_EQ(mimo_hlavneho([&] { return citatel.citaj(); }), nas);
  // Our own clipboard reads back too.
  EXPECT_EQ(mimo_hlavneho([&] { return schranka_->citaj(); }).text, nas);

  InyKlient vlastnik;
  vlastnik.vlastni("z iného programu: ľščť");
  const auto t = mimo_hlavneho([&] { return schranka_->citaj(); });
  EXPECT_EQ(t.text, "z iného programu: ľščť") << t.chyba;
}

// The check of a write is asked on the main thread, where the clipboard
// then changes, so nothing comes between its answer and the change: when it
// answers no, the clipboard stays another program's, with its text.
TEST_F(SchrankaXvfb, OdvolanyZapisNechaSchrankuTak) {
  struct Pripad {
    bool plati;
    std::optional<std::string> vysledok;
    std::string potom;  // what another program reads afterwards
  };
  const Pripad pripady[] = {
      {false, std::string(platforma::schranka_odvolane), "z iného programu"},
      {true, std::nullopt, "technikov text"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.plati);
    InyKlient vlastnik;
    vlastnik.vlastni("z iného programu");
    std::vector<std::thread::id> opytane;
    auto plati = [&] {
      opytane.push_back(std::this_thread::get_id());
      return p.plati;
    };
    EXPECT_EQ(mimo_hlavneho([&] { return schranka_->zapis("technikov text", plati); }), p.vysledok);
    EXPECT_EQ(opytane, std::vector<std::thread::id>{std::this_thread::get_id()});
    InyKlient citatel;
    EXPECT_EQ(mimo_hlavneho([&] { return citatel.citaj(); }), p.potom);
  }
}

TEST_F(SchrankaXvfb, ObrazokBezTextu) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
  gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), p);
  g_object_unref(p);
  const auto t = mimo_hlavneho([&] { return schranka_->citaj(); });
  EXPECT_FALSE(t.text);
  EXPECT_EQ(t.chyba, platforma::schranka_bez_textu);
  // Called on the main thread it refuses instead of waiting for itself.
  EXPECT_FALSE(schranka_->citaj().text);
}

}  // namespace
