// Bitmaps: pixels on a cairo image surface, loaded from PNG resources of the bundle or made
// at a pixel size, with a scale factor (pixels per point) and locked pixel access.
#pragma once

#include <vstgui/lib/cgeometry.h>
#include <vstgui/lib/vstguibase.h>

#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CDrawContext;

// Locked pixels of a platform bitmap; the bitmap sees the changes when this is released.
class IPlatformBitmapPixelAccess : public CBaseObject {
 public:
  enum PixelFormat { kARGB, kRGBA, kABGR, kBGRA };
  virtual uint8_t* getAddress() const = 0;
  virtual uint32_t getBytesPerRow() const = 0;
  virtual PixelFormat getPixelFormat() const = 0;
};

// Pixels of one image: a cairo ARGB32 surface (premultiplied, bytes B, G, R, A).
class IPlatformBitmap : public CBaseObject {
 public:
  IPlatformBitmap(int width, int height);
  explicit IPlatformBitmap(cairo_surface_t* adopted);
  ~IPlatformBitmap() override;
  IPlatformBitmap(const IPlatformBitmap&) = delete;
  IPlatformBitmap& operator=(const IPlatformBitmap&) = delete;

  // Decodes PNG bytes; null when they are not a PNG.
  static SharedPointer<IPlatformBitmap> createFromPNG(const std::vector<uint8_t>& bytes);

  CPoint getSize() const;
  double getScaleFactor() const { return scaleFactor; }
  void setScaleFactor(double factor) { scaleFactor = factor > 0 ? factor : 1.0; }
  // Null when the pixels cannot be reached. Premultiplied is the native form; the other
  // form is converted on lock and back on release.
  SharedPointer<IPlatformBitmapPixelAccess> lockPixels(bool alphaPremultiplied);
  bool writePNG(const std::string& path) const;
  cairo_surface_t* getSurface() const { return surface; }

  // Code that draws into getSurface() directly calls this afterwards, so that no copy made
  // for drawing the bitmap scaled shows the old pixels. Locked pixel access and offscreen
  // contexts call it themselves.
  void markPixelsChanged() { ++generation; }
  // The whole bitmap at width × height pixels, made with a filter fit for shrinking it by
  // large factors; kept until the pixels change or another size is asked for. Null when it
  // cannot be made. When only the pixels changed, the copy is made again in the surfaces of
  // the last one (rows in parallel), so a stream of frames of one size allocates nothing.
  cairo_surface_t* getScaledCopy(int width, int height);

 private:
  void dropScaledCopy();
  cairo_surface_t* surface = nullptr;
  double scaleFactor = 1.0;
  uint64_t generation = 0;
  struct ScaledCopy {
    // One resampling step: its surface and the source pixels per new pixel each way.
    struct Step {
      cairo_surface_t* surface = nullptr;
      double sx = 1, sy = 1;
      bool good = false;  // the good filter, else bilinear
    };
    // Halvings, then at most one step of the good filter; the last surface is the copy.
    // Empty when the copy is the bitmap itself.
    std::vector<Step> steps;
    int width = 0, height = 0;
    uint64_t generation = 0;
    bool valid = false;
  } scaled;
};
using PlatformBitmapPtr = SharedPointer<IPlatformBitmap>;

// A bitmap resource of the bundle by file name ("panel.png").
struct CResourceDescription {
  CResourceDescription(UTF8StringPtr name) : name(name ? name : "") {}
  std::string name;
};

// The folder that bitmap names are looked up in. Unset, it is the bundle's
// Contents/Resources beside the binary that holds this code.
void setResourceFolder(const std::string& folder);
std::string getResourceFolder();

// A bitmap as views use it: one platform bitmap drawn at its logical size.
class CBitmap : public CBaseObject {
 public:
  CBitmap() = default;
  explicit CBitmap(const CResourceDescription& desc);
  CBitmap(CCoord width, CCoord height);
  explicit CBitmap(const PlatformBitmapPtr& platformBitmap);

  // Logical size in points: pixels divided by the scale factor.
  CCoord getWidth() const;
  CCoord getHeight() const;
  CPoint getSize() const { return {getWidth(), getHeight()}; }
  IPlatformBitmap* getPlatformBitmap() const { return platformBitmap.get(); }
  void setPlatformBitmap(const PlatformBitmapPtr& bitmap) { platformBitmap = bitmap; }
  // A further representation of the same image at another scale factor (a resource named
  // "name#2x.png" beside "name.png" is added as one when the bitmap loads).
  void addBitmap(const PlatformBitmapPtr& bitmap);
  // The representation to draw at `scaleFactor` device pixels per point: the one of the
  // least scale factor not below it, else the one of the largest.
  IPlatformBitmap* getBestPlatformBitmapForScaleFactor(double scaleFactor) const;
  bool isLoaded() const { return platformBitmap.get() != nullptr; }
  const CResourceDescription& getResourceDescription() const { return resource; }

  // Draws the part at offset (in points) into rect.
  virtual void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0),
                    float alpha = 1.f);

 private:
  CResourceDescription resource{""};
  PlatformBitmapPtr platformBitmap;
  std::vector<PlatformBitmapPtr> moreBitmaps;
};

// The widths of the fixed margins of a nine-part bitmap.
struct CNinePartTiledDescription {
  CCoord left = 0, top = 0, right = 0, bottom = 0;
  CNinePartTiledDescription() = default;
  CNinePartTiledDescription(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
};

// A bitmap drawn as nine parts: corners kept, edges and centre tiled to fill the rectangle.
class CNinePartTiledBitmap : public CBitmap {
 public:
  CNinePartTiledBitmap(const CResourceDescription& desc, const CNinePartTiledDescription& offsets)
      : CBitmap(desc), offsets(offsets) {}
  CNinePartTiledBitmap(const PlatformBitmapPtr& bitmap, const CNinePartTiledDescription& offsets)
      : CBitmap(bitmap), offsets(offsets) {}
  const CNinePartTiledDescription& getPartOffsets() const { return offsets; }
  void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0),
            float alpha = 1.f) override;

 private:
  CNinePartTiledDescription offsets;
};

}  // namespace VSTGUI
