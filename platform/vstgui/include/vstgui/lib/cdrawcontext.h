// 2-D drawing on cairo: state stack, colours, lines, rectangles, pango text, bitmaps and
// graphics paths. All coordinates are points; the context maps them to pixels.
#pragma once

#include <vstgui/lib/ccolor.h>
#include <vstgui/lib/cfont.h>
#include <vstgui/lib/cgeometry.h>
#include <vstgui/lib/vstguibase.h>

#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CBitmap;
class CFrame;

enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };
enum CDrawModeFlags : int32_t { kAliasing = 0, kAntiAliasing = 1 };
enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

// Aliased or anti-aliased drawing.
class CDrawMode {
 public:
  constexpr CDrawMode(int32_t mode = kAliasing) : mode(mode) {}
  constexpr int32_t modeIgnoringIntegralMode() const { return mode & 0xF; }
  constexpr bool operator==(const CDrawMode& o) const { return mode == o.mode; }

 private:
  int32_t mode;
};

// Line cap and dash pattern (in line widths).
struct CLineStyle {
  enum LineCap { kLineCapButt = 0, kLineCapRound, kLineCapSquare };
  LineCap cap = kLineCapButt;
  std::vector<CCoord> dashes;
  bool operator==(const CLineStyle& o) const { return cap == o.cap && dashes == o.dashes; }
};
extern const CLineStyle kLineSolid;
extern const CLineStyle kLineOnOffDash;

// A path in points: sub-paths of lines and arcs. Angles are degrees, 0 at three o'clock,
// growing clockwise on screen.
class CGraphicsPath : public CBaseObject {
 public:
  enum PathDrawMode { kFilled = 0, kFilledEvenOdd, kStroked };
  void beginSubpath(const CPoint& start);
  void addLine(const CPoint& to);
  void addRect(const CRect& rect);
  void addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise);
  void addEllipse(const CRect& rect);
  void closeSubpath();
  bool empty() const { return elements.empty(); }

  struct Element {
    enum Kind { kBegin, kLine, kArc, kClose } kind;
    CRect rect;  // arc box; for kBegin and kLine the point is rect's top left
    double start = 0, end = 0;
    bool clockwise = true;
  };
  const std::vector<Element>& getElements() const { return elements; }

 private:
  std::vector<Element> elements;
};

// A drawing surface with a stack of states.
class CDrawContext : public CBaseObject {
 public:
  // Draws on cr (a reference is taken) with points scaled by scaleFactor into pixels.
  CDrawContext(cairo_t* cr, const CRect& surfaceRect, double scaleFactor = 1.0);
  ~CDrawContext() override;
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  void saveGlobalState();
  void restoreGlobalState();

  void setFrameColor(const CColor& c) { state.frameColor = c; }
  const CColor& getFrameColor() const { return state.frameColor; }
  void setFillColor(const CColor& c) { state.fillColor = c; }
  const CColor& getFillColor() const { return state.fillColor; }
  void setFontColor(const CColor& c) { state.fontColor = c; }
  const CColor& getFontColor() const { return state.fontColor; }
  void setFont(const CFontRef font, const CCoord& size = 0, const int32_t& style = -1);
  CFontRef getFont() const { return state.font; }
  void setLineWidth(CCoord width) { state.lineWidth = width; }
  CCoord getLineWidth() const { return state.lineWidth; }
  void setLineStyle(const CLineStyle& style) { state.lineStyle = style; }
  const CLineStyle& getLineStyle() const { return state.lineStyle; }
  void setDrawMode(CDrawMode mode) { state.drawMode = mode; }
  CDrawMode getDrawMode() const { return state.drawMode; }
  void setGlobalAlpha(float alpha) { state.globalAlpha = alpha; }
  float getGlobalAlpha() const { return state.globalAlpha; }
  void setClipRect(const CRect& clip);
  CRect getClipRect() const { return state.clip; }
  void resetClipRect() { setClipRect(surfaceRect); }
  // Moves the origin for nested drawing (the view containers' offsets).
  void translate(const CPoint& offset);
  CPoint getOffset() const { return state.offset; }

  void drawLine(const CPoint& start, const CPoint& end);
  void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
  void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
  void clearRect(const CRect& rect);
  // The text is vertically centred in rect and aligned horizontally.
  void drawString(const UTF8String& string, const CRect& rect, const CHoriTxtAlign hAlign = kCenterText,
                  bool antialias = true);
  // The point is the left end of the text's baseline.
  void drawString(const UTF8String& string, const CPoint& point, bool antialias = true);
  // Width of the text in the current font; -1 when it cannot be measured.
  CCoord getStringWidth(const UTF8String& string);
  void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0), float alpha = 1.f);

  CGraphicsPath* createGraphicsPath() { return new CGraphicsPath(); }
  void drawGraphicsPath(CGraphicsPath* path, CGraphicsPath::PathDrawMode mode = CGraphicsPath::kFilled);

  double getScaleFactor() const { return scaleFactor; }
  cairo_t* getCairo() const { return cr; }

 private:
  void applyColor(const CColor& c);
  void applyLine();
  void applyAntialias(bool on);
  CRect pixelAligned(const CRect& r) const;

  struct State {
    CColor frameColor = kBlackCColor;
    CColor fillColor = kWhiteCColor;
    CColor fontColor = kBlackCColor;
    CFontRef font = nullptr;
    CCoord lineWidth = 1;
    CLineStyle lineStyle;
    CDrawMode drawMode = kAliasing;
    float globalAlpha = 1.f;
    CRect clip;
    CPoint offset;
  };
  void setFontRef(CFontRef font);
  cairo_t* cr;
  CRect surfaceRect;
  double scaleFactor;
  State state;
  std::vector<State> stack;
};

// Drawing into a bitmap of its own, of width × height points at a scale factor.
class COffscreenContext : public CDrawContext {
 public:
  static SharedPointer<COffscreenContext> create(CFrame* frame, CCoord width, CCoord height,
                                                 double scaleFactor = 1.0);
  void beginDraw();
  void endDraw();
  CBitmap* getBitmap() const;
  ~COffscreenContext() override;

 private:
  COffscreenContext(cairo_t* cr, SharedPointer<CBitmap> bitmap, const CRect& rect, double scale);
  SharedPointer<CBitmap> bitmap;
};

}  // namespace VSTGUI
