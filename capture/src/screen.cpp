// The X11 grabber: the visible part of a capture region as a PNG.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "capture/ocr.h"
#include "src/x11.h"

namespace capture {

namespace {

// Scales one colour channel of a pixel to 8 bits.
struct Channel {
  unsigned long mask = 0;
  int shift = 0, bits = 0;
  // An empty mask would give a shift of the type's full width, which is undefined, so it gets 0.
  // get() returns early for it, which also avoids dividing by (1 << 0) - 1.
  explicit Channel(unsigned long m) : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
  l_int32 get(unsigned long pixel) const {
    if (!bits) return 0;
    unsigned long v = (pixel & mask) >> shift;
    // Wide channels keep their top 8 bits. Narrow ones are stretched so that full stays full: with
    // 5 bits, 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
    return bits >= 8 ? l_int32(v >> (bits - 8)) : l_int32((v * 255) / ((1ul << bits) - 1));
  }
};

class X11Grabber final : public ScreenGrabber {
 public:
  common::Result<Rect> grab(const Region& region, int fd) override {
    Display* dpy = KV_TRY(x11::display());
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes ra;
    if (!XGetWindowAttributes(dpy, root, &ra)) return common::fail("cannot read the screen's size");
    // XGetImage fails for an area that reaches past the root window, so the region is first cut to
    // the screen. With region.ox = -40 the capture starts at 0 and the returned x is 40.
    double x0 = std::max(region.ox, 0.0), y0 = std::max(region.oy, 0.0);
    double x1 = std::min(region.ox + kRegionWidth, double(ra.width));
    double y1 = std::min(region.oy + kRegionHeight, double(ra.height));
    if (x1 <= x0 || y1 <= y0) return common::fail("the region lies outside the screen");
    if (const auto& w = region.within) {
      // Whole pixels of the window only.
      x0 = std::max(x0, std::ceil(w->x));
      y0 = std::max(y0, std::ceil(w->y));
      x1 = std::min(x1, std::floor(w->x + w->w));
      y1 = std::min(y1, std::floor(w->y + w->h));
      if (x1 <= x0 || y1 <= y0) return common::fail("the region lies outside the window under the point");
    }
    const int w = int(x1 - x0), h = int(y1 - y0);

    XImage* image = XGetImage(dpy, root, int(x0), int(y0), unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return common::fail("XGetImage returned no image");
    Pix* pix = pixCreate(w, h, 32);
    if (!pix) {
      XDestroyImage(image);
      return common::fail("out of memory for the screenshot");
    }
    const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (int y = 0; y < h; ++y) {
      l_uint32* row = data + y * wpl;
      for (int x = 0; x < w; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        l_uint32 value = 0;
        composeRGBPixel(red.get(p), green.get(p), blue.get(p), &value);
        row[x] = value;
      }
    }
    XDestroyImage(image);

    // fclose closes the descriptor under its stream, so the stream gets a duplicate and fd stays
    // open for the caller to close.
    const int copy = ::dup(fd);
    FILE* out = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
    if (!out) {
      if (copy >= 0) ::close(copy);
      pixDestroy(&pix);
      return common::fail_errno();
    }
    const bool written = pixWriteStreamPng(out, pix, 0.0) == 0;
    // Buffered bytes may reach the file only here, so a full disk can show up in fclose alone. It
    // runs after a failed write too, to release the stream.
    const bool closed = std::fclose(out) == 0;
    pixDestroy(&pix);
    if (!written || !closed) return common::fail("writing the PNG failed");
    // Where the picture starts within the region: ocr_at_point subtracts this from the point and
    // adds it back to the recognised boxes.
    return Rect{x0 - region.ox, y0 - region.oy, double(w), double(h)};
  }
};

}  // namespace

std::unique_ptr<ScreenGrabber> make_x11_grabber() { return std::make_unique<X11Grabber>(); }

}  // namespace capture
