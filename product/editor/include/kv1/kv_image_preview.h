// The editor's image preview: keeps its own copy of the latest rendered preview frame and,
// once per new frame, turns it into an opaque 8-bit bitmap (through the host's monitor colour
// profile when it has one), shown scaled to fit the view. Zoom belongs to the scroll view
// around it, which resizes the preview; the preview only ever fits its bitmap to its own
// rectangle.
//
// Threads: the editor's UI thread only; copies and conversions fan out over the global
// dispatch queue one row per task and return when every row is done.
#pragma once

#include <kv1/icomponent.h>
#include <kv1/image.h>
#include <kv1/kv_scroll_view.h>

#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/cview.h>

#include <cstdint>
#include <memory>

namespace kv1 {

// The format-independent part of the preview.
class preview_base : public VSTGUI::CView, public CKVScrollViewContentView {
 public:
  preview_base(const VSTGUI::CRect& size, std::weak_ptr<icomponent_v1> component);
  preview_base(const preview_base& other);
  ~preview_base() override;

  VSTGUI::CRect getContentSize() const override;
  virtual void setImage(const image& source);
  virtual void updateBitmap();
  void setUseMonitorProfile(bool on) override;

  void draw(VSTGUI::CDrawContext* context) override;
  void setViewSize(const VSTGUI::CRect& size, bool invalid = true) override;

  bool usesMonitorProfile() const { return useMonitorProfile; }
  bool hasNewImage() const { return dirty; }
  const image& currentImage() const { return picture; }

 private:
  // The bitmap to convert the next image into: the one on display when it has the image's
  // pixel size and nothing but this view holds it, else a new one.
  VSTGUI::SharedPointer<VSTGUI::CBitmap> bitmapFor(std::uint64_t width, std::uint64_t height);

  bool useMonitorProfile = true;
  bool dirty = false;
  image picture;
  std::weak_ptr<icomponent_v1> component;
  // The bitmap this view made and shows as its background; a stream of frames of one size
  // is converted into it again and again instead of into a new one per frame.
  VSTGUI::SharedPointer<VSTGUI::CBitmap> shown;
};

// One preview per editor, instantiated with the editor view type.
template <class EditorView>
class CKVImagePreview : public preview_base {
 public:
  using preview_base::preview_base;
  VSTGUI::CView* newCopy() const override { return new CKVImagePreview(*this); }
};

}  // namespace kv1
