// What keeping the pill's shape costs: the boxes the page reports turned into an X region, against
// deriving the region from the painted alpha of the whole window at every repaint.
//   g++ -O2 -std=c++20 -Inative/platform bench/shape_cost.cpp native/platform/window_shape.cpp \
//       $(pkg-config --cflags --libs gtk+-3.0) -o /tmp/shape_cost && /tmp/shape_cost
#include <chrono>
#include <cstdio>
#include <vector>

#include <gtk/gtk.h>

#include "window_shape.h"

template <typename F>
double micros(int n, F f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
}

int main() {
  using fern::DrawnBox;
  struct Case { const char* name; std::vector<DrawnBox> boxes; int w, h; };
  const Case cases[] = {
      {"capsule", {{0, 0, 89, 35, 999}}, 120, 80},
      {"chip and capsule", {{0, 0, 192, 38, 999}, {51.5, 45, 89, 35, 999}}, 192, 84},
      {"open menu", {{0, 0, 179, 194, 16}}, 179, 194},
  };
  for (const Case& c : cases) {
    const double boxes = micros(20000, [&] {
      std::vector<cairo_rectangle_int_t> rects;
      for (const fern::Rect& r : fern::drawn_area(c.boxes))
        rects.push_back({r.x, r.y, static_cast<int>(r.width), static_cast<int>(r.height)});
      cairo_region_t* region = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
      cairo_region_destroy(region);
    });
    // The other way: paint, then read the whole window's alpha back into a region (284 x 360 is the
    // window before its first fit).
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.w, c.h);
    cairo_t* cr = cairo_create(surface);
    for (const DrawnBox& b : c.boxes) cairo_rectangle(cr, b.x, b.y, b.width, b.height);
    cairo_fill(cr);
    cairo_destroy(cr);
    const double alpha = micros(2000, [&] {
      cairo_region_t* region = gdk_cairo_region_create_from_surface(surface);
      cairo_region_destroy(region);
    });
    cairo_surface_destroy(surface);
    std::printf("%-18s boxes to region %6.1f us (%zu rects) | region from painted alpha %6.1f us\n", c.name, boxes,
                fern::drawn_area(c.boxes).size(), alpha);
  }
}
