#include "platforma/x11/obrazovka_x11.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace platforma {

namespace {

// One connection per call: the grab is rare and runs on the blocking pool, so
// no connection is shared between threads.
struct Spojenie {
  Display* d = XOpenDisplay(nullptr);
  ~Spojenie() {
    if (d != nullptr) XCloseDisplay(d);
  }
};

// The channel of a pixel value under a mask, scaled to 8 bits.
std::uint8_t kanal(unsigned long pixel, unsigned long maska) {
  if (maska == 0) return 0;
  int posun = 0;
  while (((maska >> posun) & 1UL) == 0) ++posun;
  const unsigned long hodnota = (pixel & maska) >> posun;
  const unsigned long max = maska >> posun;
  return static_cast<std::uint8_t>(hodnota * 255 / max);
}

class ObrazovkaX11 : public Obrazovka {
 public:
  Zachytenie zachyt() override {
    Spojenie s;
    if (s.d == nullptr) return {std::nullopt, "obrazovka nie je dostupná (žiadny displej X11)"};
    const Window koren = DefaultRootWindow(s.d);
    XWindowAttributes a{};
    if (XGetWindowAttributes(s.d, koren, &a) == 0 || a.width <= 0 || a.height <= 0) {
      return {std::nullopt, "zachytenie obrazovky zlyhalo"};
    }
    XImage* img = XGetImage(s.d, koren, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
    if (img == nullptr) return {std::nullopt, "zachytenie obrazovky zlyhalo"};
    Obraz o;
    o.sirka = a.width;
    o.vyska = a.height;
    o.bgrx.resize(static_cast<std::size_t>(o.sirka) * static_cast<std::size_t>(o.vyska) * 4);
    const bool priame = img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xff0000 &&
                        img->green_mask == 0x00ff00 && img->blue_mask == 0x0000ff;
    for (int y = 0; y < o.vyska; ++y) {
      std::uint8_t* riadok = o.bgrx.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(o.sirka) * 4;
      if (priame) {
        std::memcpy(riadok, img->data + static_cast<std::ptrdiff_t>(y) * img->bytes_per_line,
                    static_cast<std::size_t>(o.sirka) * 4);
        continue;
      }
      for (int x = 0; x < o.sirka; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        riadok[x * 4 + 0] = kanal(p, img->blue_mask);
        riadok[x * 4 + 1] = kanal(p, img->green_mask);
        riadok[x * 4 + 2] = kanal(p, img->red_mask);
        riadok[x * 4 + 3] = 255;
      }
    }
    XDestroyImage(img);
    return {std::move(o), {}};
  }
};

}  // namespace

std::shared_ptr<Obrazovka> obrazovka_x11() { return std::make_shared<ObrazovkaX11>(); }

}  // namespace platforma
