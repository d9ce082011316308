#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/cdrawcontext.h>

#include <cairo.h>
#include <dispatch/dispatch.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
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
  PixelAccess(IPlatformBitmap* owner, bool premultiplied)
      : owner(owner), surface(cairo_surface_reference(owner->getSurface())), premultiplied(premultiplied) {
    cairo_surface_flush(surface);
    if (!premultiplied) convert(false);
  }
  ~PixelAccess() override {
    if (!premultiplied) convert(true);
    cairo_surface_mark_dirty(surface);
    cairo_surface_destroy(surface);
    owner->markPixelsChanged();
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
  SharedPointer<IPlatformBitmap> owner;
  cairo_surface_t* surface;
  bool premultiplied;
};

// A new ARGB surface of width × height; null when it cannot be made.
cairo_surface_t* newSurface(int width, int height) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  return out;
}

// Rows of one band of a resampling.
constexpr int kBandRows = 16;

// One paint of source scaled by (sx, sy) source pixels per new pixel into `to`, edges
// repeating the outermost pixels; when rows > 0, clipped to rows [top, top + rows) and
// their mirror image about the middle of `to`.
void paintScaled(cairo_surface_t* to, cairo_surface_t* from, double sx, double sy, cairo_filter_t filter,
                 int top, int rows) {
  cairo_t* cr = cairo_create(to);
  if (rows > 0) {
    const int width = cairo_image_surface_get_width(to), height = cairo_image_surface_get_height(to);
    const int mirrorTop = height - top - rows;
    if (mirrorTop <= top + rows) {
      cairo_rectangle(cr, 0, top, width, height - 2 * top);  // the two meet in the middle
    } else {
      cairo_rectangle(cr, 0, top, width, rows);
      cairo_rectangle(cr, 0, mirrorTop, width, rows);
    }
    cairo_clip(cr);
  }
  cairo_scale(cr, 1.0 / sx, 1.0 / sy);
  cairo_set_source_surface(cr, from, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), filter);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
}

// Fills `out` with source scaled by (sx, sy) source pixels per new pixel; edges repeat the
// outermost pixels.
//
// The rows are drawn in parallel, each task a band of kBandRows rows from the top together
// with its mirror band from the bottom. Cairo hands pixman a fixed-point transformation
// rounded about the centre of the area that a paint covers; the two mirrored bands have the
// centre of the whole surface as the centre of their bounds, so every pixel comes out
// exactly as one paint of the whole surface makes it. Each task makes its own cairo objects
// over the two surfaces' pixels (cairo objects are not shared between threads), only reads
// the source and only writes rows of its own.
void resampleInto(cairo_surface_t* out, cairo_surface_t* source, double sx, double sy,
                  cairo_filter_t filter) {
  cairo_surface_flush(out);
  cairo_surface_flush(source);
  const int height = cairo_image_surface_get_height(out);
  unsigned char* sourceData = cairo_image_surface_get_data(source);
  unsigned char* outData = cairo_image_surface_get_data(out);
  if (height <= 2 * kBandRows || !sourceData || !outData) {
    paintScaled(out, source, sx, sy, filter, 0, 0);
    cairo_surface_flush(out);
    return;
  }
  const cairo_format_t sourceFormat = cairo_image_surface_get_format(source);
  const int sourceWidth = cairo_image_surface_get_width(source);
  const int sourceHeight = cairo_image_surface_get_height(source);
  const int sourceStride = cairo_image_surface_get_stride(source);
  const int width = cairo_image_surface_get_width(out);
  const int outStride = cairo_image_surface_get_stride(out);
  const int upperHalf = (height + 1) / 2;
  const std::size_t bands = static_cast<std::size_t>((upperHalf + kBandRows - 1) / kBandRows);
  dispatch_apply(bands, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), [&](std::size_t band) {
    const int top = static_cast<int>(band) * kBandRows;
    const int rows = std::min(kBandRows, upperHalf - top);
    cairo_surface_t* from = cairo_image_surface_create_for_data(sourceData, sourceFormat, sourceWidth,
                                                                sourceHeight, sourceStride);
    cairo_surface_t* to =
        cairo_image_surface_create_for_data(outData, CAIRO_FORMAT_ARGB32, width, height, outStride);
    paintScaled(to, from, sx, sy, filter, top, rows);
    cairo_surface_flush(to);
    cairo_surface_destroy(to);
    cairo_surface_destroy(from);
  });
  cairo_surface_mark_dirty(out);
}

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

IPlatformBitmap::~IPlatformBitmap() {
  dropScaledCopy();
  cairo_surface_destroy(surface);
}

void IPlatformBitmap::dropScaledCopy() {
  for (const ScaledCopy::Step& step : scaled.steps) cairo_surface_destroy(step.surface);
  scaled = {};
}

cairo_surface_t* IPlatformBitmap::getScaledCopy(int width, int height) {
  if (width < 1 || height < 1 || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  const auto copy = [this] { return scaled.steps.empty() ? surface : scaled.steps.back().surface; };
  if (scaled.valid && scaled.width == width && scaled.height == height) {
    if (scaled.generation == generation) return copy();
  } else {
    // Halve (averaging two by two pixels, which bilinear sampling does exactly at half size)
    // while more than twice as large as asked, then one step of the good filter, which at
    // less than a halving is cheap.
    dropScaledCopy();
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    while (w >= 2 * width || h >= 2 * height) {
      const bool halveX = w >= 2 * width, halveY = h >= 2 * height;
      const int nw = halveX ? (w + 1) / 2 : w, nh = halveY ? (h + 1) / 2 : h;
      cairo_surface_t* next = newSurface(nw, nh);
      if (!next) {
        dropScaledCopy();
        return nullptr;
      }
      scaled.steps.push_back({next, halveX ? 2.0 : 1.0, halveY ? 2.0 : 1.0, false});
      w = nw;
      h = nh;
    }
    if (w != width || h != height) {
      cairo_surface_t* last = newSurface(width, height);
      if (!last) {
        dropScaledCopy();
        return nullptr;
      }
      scaled.steps.push_back({last, static_cast<double>(w) / width, static_cast<double>(h) / height, true});
    }
    scaled.width = width;
    scaled.height = height;
    scaled.valid = true;
  }
  cairo_surface_flush(surface);
  cairo_surface_t* current = surface;
  for (const ScaledCopy::Step& step : scaled.steps) {
    resampleInto(step.surface, current, step.sx, step.sy,
                 step.good ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
    current = step.surface;
  }
  scaled.generation = generation;
  return copy();
}

SharedPointer<IPlatformBitmap> IPlatformBitmap::createFromPNG(const std::vector<uint8_t>& bytes) {
  PngReader reader{bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return {};
  }
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
    // Opaque PNGs decode as RGB24; keep one pixel format for every bitmap.
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
                                                       cairo_image_surface_get_height(s));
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
  return SharedPointer<IPlatformBitmapPixelAccess>(new PixelAccess(this, alphaPremultiplied), false);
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
  if (desc.name.empty() || desc.name.find('/') != std::string::npos || desc.name == "..") return;
  const auto load = [](const std::string& name) -> PlatformBitmapPtr {
    std::ifstream in(getResourceFolder() + "/" + name, std::ios::binary);
    if (!in) return {};
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return IPlatformBitmap::createFromPNG(bytes);
  };
  platformBitmap = load(desc.name);
  if (!platformBitmap) return;
  // The double-resolution image of the same name, when the resources hold one.
  const std::size_t dot = desc.name.rfind('.');
  const std::string twice = dot == std::string::npos ? desc.name + "#2x"
                                                     : desc.name.substr(0, dot) + "#2x" + desc.name.substr(dot);
  if (PlatformBitmapPtr hiRes = load(twice)) {
    hiRes->setScaleFactor(2.0);
    addBitmap(hiRes);
  }
}

void CBitmap::addBitmap(const PlatformBitmapPtr& bitmap) {
  if (bitmap) moreBitmaps.push_back(bitmap);
}

IPlatformBitmap* CBitmap::getBestPlatformBitmapForScaleFactor(double scaleFactor) const {
  IPlatformBitmap* best = platformBitmap.get();
  if (best == nullptr) return nullptr;
  for (const PlatformBitmapPtr& candidate : moreBitmaps) {
    const double c = candidate->getScaleFactor(), b = best->getScaleFactor();
    // Not below the wanted scale and less than the best so far, or both below and larger.
    const bool better = (c >= scaleFactor && (b < scaleFactor || c < b)) || (c < scaleFactor && b < c);
    if (better) best = candidate.get();
  }
  return best;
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

namespace {

// One part's pixels as the device shows them: the part itself, or (tiled) repeated to
// fill tiledWidth × tiledHeight pixels.
cairo_surface_t* partSource(cairo_surface_t* bitmap, int x, int y, int w, int h, int tiledWidth,
                            int tiledHeight) {
  cairo_surface_t* out = newSurface(tiledWidth, tiledHeight);
  if (!out) return nullptr;
  cairo_surface_t* part = cairo_surface_create_for_rectangle(bitmap, x, y, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, part, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(part);
  cairo_surface_flush(out);
  return out;
}

}  // namespace

void CNinePartTiledBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset, float alpha) {
  (void)offset;
  if (rect.isEmpty()) return;
  cairo_t* cr = context->getCairo();
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return;  // only scaled and moved, never turned
  IPlatformBitmap* pb = getBestPlatformBitmapForScaleFactor(m.xx);
  if (!pb) return;
  const double s = pb->getScaleFactor();
  const CPoint px = pb->getSize();
  const CNinePartTiledDescription& o = offsets;
  // Source columns and rows in whole pixels: edge, middle, edge.
  auto pixel = [&](CCoord points, CCoord limit) {
    return std::clamp<CCoord>(std::round(points * s), 0, limit);
  };
  const CCoord sx[4] = {0, pixel(o.left, px.x), std::max(pixel(o.left, px.x), px.x - pixel(o.right, px.x)),
                        px.x};
  const CCoord sy[4] = {0, pixel(o.top, px.y), std::max(pixel(o.top, px.y), px.y - pixel(o.bottom, px.y)),
                        px.y};
  // Destination edges snapped to whole device pixels, so that neighbouring parts meet
  // exactly: no pixel is covered twice by halves (a lighter seam) or left out.
  const CCoord left = std::min(rect.left + o.left, rect.right), right = std::max(rect.right - o.right, left);
  const CCoord top = std::min(rect.top + o.top, rect.bottom), bottom = std::max(rect.bottom - o.bottom, top);
  const double dx[4] = {std::round(m.xx * rect.left + m.x0), std::round(m.xx * left + m.x0),
                        std::round(m.xx * right + m.x0), std::round(m.xx * rect.right + m.x0)};
  const double dy[4] = {std::round(m.yy * rect.top + m.y0), std::round(m.yy * top + m.y0),
                        std::round(m.yy * bottom + m.y0), std::round(m.yy * rect.bottom + m.y0)};
  // Device pixels per bitmap pixel, at which the tiled parts repeat.
  const double kx = m.xx / s, ky = m.yy / s;
  const double opacity = alpha * context->getGlobalAlpha();
  cairo_surface_flush(pb->getSurface());
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const int sw = static_cast<int>(sx[col + 1] - sx[col]), sh = static_cast<int>(sy[row + 1] - sy[row]);
      const double dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
      if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
      // The middle column and row repeat the part at its own size; edges and corners are
      // fitted to their snapped rectangle.
      const double lengthX = col == 1 ? dw / kx : sw, lengthY = row == 1 ? dh / ky : sh;
      cairo_surface_t* source =
          partSource(pb->getSurface(), static_cast<int>(sx[col]), static_cast<int>(sy[row]), sw, sh,
                     static_cast<int>(std::ceil(lengthX)), static_cast<int>(std::ceil(lengthY)));
      if (!source) continue;
      cairo_save(cr);
      cairo_identity_matrix(cr);
      cairo_rectangle(cr, dx[col], dy[row], dw, dh);
      cairo_clip(cr);
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
      cairo_matrix_t toSource;
      cairo_matrix_init_scale(&toSource, lengthX / dw, lengthY / dh);
      cairo_matrix_translate(&toSource, -dx[col], -dy[row]);
      cairo_pattern_set_matrix(pattern, &toSource);
      // Beyond its edges a part repeats its own outermost pixels, never its neighbour's
      // or transparency.
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
      const bool exact = lengthX == dw && lengthY == dh;
      cairo_pattern_set_filter(pattern, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
      cairo_set_source(cr, pattern);
      cairo_paint_with_alpha(cr, opacity);
      cairo_pattern_destroy(pattern);
      cairo_restore(cr);
      cairo_surface_destroy(source);
    }
  }
}

}  // namespace VSTGUI
