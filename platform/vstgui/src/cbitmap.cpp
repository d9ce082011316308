#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/cdrawcontext.h>

#include <cairo.h>
#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace VSTGUI {
namespace {

// Feeds PNG bytes to cairo's stream reader.
struct PngReader {
  const std::vector<uint8_t>& bytes;
  std::size_t pos = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (r->bytes.size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// Locked pixels of a cairo surface, converted to straight alpha on request.
class PixelAccess : public IPlatformBitmapPixelAccess {
 public:
  PixelAccess(cairo_surface_t* s, bool premultiplied) : surface(cairo_surface_reference(s)),
        premultiplied(premultiplied) {
    cairo_surface_flush(surface);
    if (!premultiplied) convert(false);
  }
  ~PixelAccess() override {
    if (!premultiplied) convert(true);
    cairo_surface_mark_dirty(surface);
    cairo_surface_destroy(surface);
  }
  uint8_t* getAddress() const override { return cairo_image_surface_get_data(surface); }
  uint32_t getBytesPerRow() const override {
    return static_cast<uint32_t>(cairo_image_surface_get_stride(surface));
  }
  PixelFormat getPixelFormat() const override { return kBGRA; }

 private:
  // Between cairo's premultiplied pixels and straight alpha.
  void convert(bool toPremultiplied) {
    uint8_t* base = getAddress();
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    for (int y = 0; y < h; ++y) {
      uint8_t* p = base + static_cast<std::size_t>(y) * getBytesPerRow();
      for (int x = 0; x < w; ++x, p += 4) {
        const unsigned a = p[3];
        for (int c = 0; c < 3; ++c) {
          if (toPremultiplied)
            p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
          else
            p[c] = a ? static_cast<uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a)) : 0;
        }
      }
    }
  }
  cairo_surface_t* surface;
  bool premultiplied;
};

std::string& resourceFolder() {
  static std::string folder;
  return folder;
}

std::string defaultResourceFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&defaultResourceFolder), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  // .../Contents/<platform>/binary -> .../Contents/Resources
  for (int i = 0; i < 2; ++i) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.erase(slash);
  }
  return path + "/Resources";
}

}  // namespace

IPlatformBitmap::IPlatformBitmap(int width, int height)
    : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0))) {}

IPlatformBitmap::IPlatformBitmap(cairo_surface_t* adopted) : surface(adopted) {}

IPlatformBitmap::~IPlatformBitmap() { cairo_surface_destroy(surface); }

SharedPointer<IPlatformBitmap> IPlatformBitmap::createFromPNG(const std::vector<uint8_t>& bytes) {
  PngReader reader{bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return {};
  }
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
    // Opaque PNGs decode as RGB24; keep one pixel format for every bitmap.
    cairo_surface_t* argb = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    s = argb;
  }
  return SharedPointer<IPlatformBitmap>(new IPlatformBitmap(s), false);
}

CPoint IPlatformBitmap::getSize() const {
  return {static_cast<CCoord>(cairo_image_surface_get_width(surface)),
          static_cast<CCoord>(cairo_image_surface_get_height(surface))};
}

SharedPointer<IPlatformBitmapPixelAccess> IPlatformBitmap::lockPixels(bool alphaPremultiplied) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || !cairo_image_surface_get_data(surface))
    return {};
  return SharedPointer<IPlatformBitmapPixelAccess>(new PixelAccess(surface, alphaPremultiplied), false);
}

bool IPlatformBitmap::writePNG(const std::string& path) const {
  cairo_surface_flush(surface);
  return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void setResourceFolder(const std::string& folder) { resourceFolder() = folder; }

std::string getResourceFolder() {
  if (resourceFolder().empty()) resourceFolder() = defaultResourceFolder();
  return resourceFolder();
}

CBitmap::CBitmap(const CResourceDescription& desc) : resource(desc) {
  // Names are plain file names inside the resource folder; anything else is refused.
  if (desc.name.empty() || desc.name.find('/') != std::string::npos || desc.name == ".." ) return;
  std::ifstream in(getResourceFolder() + "/" + desc.name, std::ios::binary);
  if (!in) return;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  platformBitmap = IPlatformBitmap::createFromPNG(bytes);
}

CBitmap::CBitmap(CCoord width, CCoord height)
    : platformBitmap(new IPlatformBitmap(static_cast<int>(width), static_cast<int>(height)), false) {}

CBitmap::CBitmap(const PlatformBitmapPtr& platformBitmap) : platformBitmap(platformBitmap) {}

CCoord CBitmap::getWidth() const {
  return platformBitmap ? platformBitmap->getSize().x / platformBitmap->getScaleFactor() : 0;
}

CCoord CBitmap::getHeight() const {
  return platformBitmap ? platformBitmap->getSize().y / platformBitmap->getScaleFactor() : 0;
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset, float alpha) {
  context->drawBitmap(this, rect, offset, alpha);
}

void CNinePartTiledBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset,
                                float alpha) {
  (void)offset;
  if (!getPlatformBitmap()) return;
  const CCoord w = getWidth(), h = getHeight();
  const CNinePartTiledDescription& o = offsets;
  // Source and destination columns / rows: edge, middle, edge.
  const CCoord sx[4] = {0, o.left, w - o.right, w};
  const CCoord sy[4] = {0, o.top, h - o.bottom, h};
  const CCoord dx[4] = {rect.left, rect.left + o.left, rect.right - o.right, rect.right};
  const CCoord dy[4] = {rect.top, rect.top + o.top, rect.bottom - o.bottom, rect.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const CCoord sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
      const CRect dest(dx[col], dy[row], dx[col + 1], dy[row + 1]);
      if (sw <= 0 || sh <= 0 || dest.isEmpty()) continue;
      // Tile the source part over the destination part.
      for (CCoord ty = dest.top; ty < dest.bottom; ty += sh) {
        for (CCoord tx = dest.left; tx < dest.right; tx += sw) {
          CRect tile(tx, ty, std::min(tx + sw, dest.right), std::min(ty + sh, dest.bottom));
          context->drawBitmap(this, tile, CPoint(sx[col], sy[row]), alpha);
        }
      }
    }
  }
}

}  // namespace VSTGUI
