// Writes a PNG of the X screen, or of a rectangle of it, as the user sees it (the root window's
// contents, windows on top included): the end-to-end tests look at the popup through it.
//   x11_shot <out.png> [x y width height]
#include <xcb/xcb.h>
#include <xcb/xcb_image.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: x11_shot <out.png> [x y width height]\n");
    return 2;
  }
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "x11_shot: no X display\n");
    return 1;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;
  int x = 0, y = 0, w = screen->width_in_pixels, h = screen->height_in_pixels;
  if (argc == 6) {
    x = std::atoi(argv[2]);
    y = std::atoi(argv[3]);
    w = std::atoi(argv[4]);
    h = std::atoi(argv[5]);
  }
  xcb_image_t* image = xcb_image_get(c, screen->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                     static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP);
  if (!image || image->bpp != 32) {
    std::fprintf(stderr, "x11_shot: cannot read the screen (a 24-bit TrueColor screen is expected)\n");
    return 1;
  }
  QImage out(image->data, w, h, static_cast<qsizetype>(image->stride), QImage::Format_RGB32);
  const bool ok = out.copy().save(QString::fromLocal8Bit(argv[1]), "PNG");
  xcb_image_destroy(image);
  xcb_disconnect(c);
  return ok ? 0 : 1;
}
