// Points and rectangles in points, origin top left, y growing downwards.
#pragma once

#include <vstgui/lib/vstguibase.h>

#include <algorithm>
#include <cmath>

namespace VSTGUI {

// A point or a size.
struct CPoint {
  // Also used as a size, with x the width and y the height, as CRect::getSize returns it.
  CCoord x = 0;
  CCoord y = 0;
  constexpr CPoint() = default;
  constexpr CPoint(CCoord x, CCoord y) : x(x), y(y) {}
  CPoint& offset(CCoord dx, CCoord dy) {
    x += dx;
    y += dy;
    return *this;
  }
  // Subtracts p, e.g. (10, 5) with p (3, 2) becomes (7, 3).
  CPoint& offsetInverse(const CPoint& p) { return offset(-p.x, -p.y); }
  CPoint operator+(const CPoint& p) const { return {x + p.x, y + p.y}; }
  CPoint operator-(const CPoint& p) const { return {x - p.x, y - p.y}; }
  bool operator==(const CPoint& p) const { return x == p.x && y == p.y; }
};

// A rectangle (left, top, right, bottom).
struct CRect {
  CCoord left = 0, top = 0, right = 0, bottom = 0;
  constexpr CRect() = default;
  constexpr CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
  // Takes a size, not a corner: origin (10, 20) and size (30, 40) give (10, 20, 40, 60).
  CRect(const CPoint& origin, const CPoint& size)
      : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

  CCoord getWidth() const { return right - left; }
  CCoord getHeight() const { return bottom - top; }
  CPoint getTopLeft() const { return {left, top}; }
  CPoint getSize() const { return {getWidth(), getHeight()}; }
  CPoint getCenter() const { return {left + getWidth() / 2, top + getHeight() / 2}; }
  CRect& setWidth(CCoord w) {
    right = left + w;
    return *this;
  }
  CRect& setHeight(CCoord h) {
    bottom = top + h;
    return *this;
  }
  // Width and height are measured before left and top change, so the rectangle moves without
  // resizing.
  CRect& setTopLeft(const CPoint& p) {
    const CCoord w = getWidth(), h = getHeight();
    left = p.x;
    top = p.y;
    right = left + w;
    bottom = top + h;
    return *this;
  }
  CRect& moveTo(CCoord x, CCoord y) { return setTopLeft({x, y}); }
  CRect& offset(CCoord dx, CCoord dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  CRect& offset(const CPoint& p) { return offset(p.x, p.y); }
  CRect& inset(CCoord dx, CCoord dy) {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
  }
  CRect& extend(CCoord dx, CCoord dy) { return inset(-dx, -dy); }
  // Right and bottom edges are outside.
  bool pointInside(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // A zero or negative width or height counts as empty, e.g. (5, 5, 5, 10).
  bool isEmpty() const { return right <= left || bottom <= top; }
  // Shared edges are no overlap: (0, 0, 10, 10) and (10, 0, 20, 10) give false.
  bool rectOverlap(const CRect& r) const {
    return r.left < right && r.right > left && r.top < bottom && r.bottom > top;
  }
  // Right and bottom never fall below the new left and top, so a disjoint r leaves an empty
  // rectangle: (0, 0, 10, 10) bounded by (20, 0, 30, 10) becomes (20, 0, 20, 10).
  CRect& bound(const CRect& r) {
    left = std::max(left, r.left);
    top = std::max(top, r.top);
    right = std::max(left, std::min(right, r.right));
    bottom = std::max(top, std::min(bottom, r.bottom));
    return *this;
  }
  // An empty rectangle takes r whole and an empty r is ignored, so an empty side never stretches
  // the union towards its coordinates.
  CRect& unite(const CRect& r) {
    if (isEmpty()) return *this = r;
    if (r.isEmpty()) return *this;
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
    return *this;
  }
  // Rounds halves upwards: 2.5 becomes 3 and -2.5 becomes -2.
  CRect& makeIntegral() {
    left = std::floor(left + 0.5);
    top = std::floor(top + 0.5);
    right = std::floor(right + 0.5);
    bottom = std::floor(bottom + 0.5);
    return *this;
  }
  // Compares exact floating values, so rectangles that differ only by rounding are unequal.
  bool operator==(const CRect& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
};

}  // namespace VSTGUI
