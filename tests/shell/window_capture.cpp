// What an X display shows, for the window tests: the root window (the whole
// screen) as a PNG, and a line about it on standard output:
//   SIZE WIDTHxHEIGHT PAGE N MEAN M
// PAGE: the pixels of the platform's message colour (255, 230, 80), the
// border and title of a notice or of the pause screen's page; MEAN: the mean
// of R + G + B over the screen (a dimmed picture is darker).
// Usage: window_capture OUT.png. Needs DISPLAY.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <vector>

#include "assets/image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_capture OUT.png\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window_capture: no display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "window_capture: cannot read the screen\n");
    XCloseDisplay(display);
    return 1;
  }
  kovalmi::assets::Image out;
  out.width = attributes.width;
  out.height = attributes.height;
  out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
  long page = 0;
  double sum = 0;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const uint8_t r = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
      const uint8_t g = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
      const uint8_t b = static_cast<uint8_t>(pixel & image->blue_mask);
      uint8_t* p = &out.rgba[(static_cast<size_t>(y) * static_cast<size_t>(out.width) +
                              static_cast<size_t>(x)) *
                             4];
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 255;
      page += r == 255 && g == 230 && b == 80;
      sum += r + g + b;
    }
  XDestroyImage(image);
  XCloseDisplay(display);
  std::vector<uint8_t> png;
  if (!kovalmi::assets::encodePng(out, png)) {
    std::fprintf(stderr, "window_capture: cannot encode\n");
    return 1;
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "window_capture: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("SIZE %dx%d PAGE %ld MEAN %.1f\n", out.width, out.height, page,
              sum / (static_cast<double>(out.width) * out.height));
  return 0;
}
