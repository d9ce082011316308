// Reading and writing the pixels of a bitmap in the tests, as straight-alpha colours.
#pragma once

#include <vstgui/lib/cbitmap.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace VSTGUI::test {

// Writes colorAt(x, y) into every pixel of a bitmap.
inline void fill(IPlatformBitmap* bitmap, const std::function<CColor(int, int)>& colorAt) {
  auto access = bitmap->lockPixels(false);
  ASSERT_TRUE(access);
  const CPoint size = bitmap->getSize();
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) {
      uint8_t* p = access->getAddress() + y * access->getBytesPerRow() + x * 4;
      const CColor c = colorAt(x, y);
      p[0] = c.blue;
      p[1] = c.green;
      p[2] = c.red;
      p[3] = c.alpha;
    }
}

// The pixels of a bitmap, locked once for many reads.
struct Pixels {
  explicit Pixels(IPlatformBitmap* bitmap) : size(bitmap->getSize()), access(bitmap->lockPixels(false)) {}
  CColor operator()(int x, int y) const {
    const uint8_t* p = access->getAddress() + y * access->getBytesPerRow() + x * 4;
    return CColor(p[2], p[1], p[0], p[3]);
  }
  CPoint size;
  SharedPointer<IPlatformBitmapPixelAccess> access;
};

// One pixel of a bitmap.
inline CColor at(IPlatformBitmap* bitmap, int x, int y) { return Pixels(bitmap)(x, y); }

}  // namespace VSTGUI::test
