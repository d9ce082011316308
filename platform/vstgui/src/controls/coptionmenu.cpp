/*
 * Implements a drop-down menu control that draws its own popup list. Its entries are
 * reference-counted menu items, and its value is the index of the current entry. popup sizes and
 * places a GenericOptionMenuView, adds it to the frame as the modal view and opens an edit. The
 * view reports the outcome through popupClosed, which removes the view and hands the index to
 * finishPopup. finishPopup applies and reports the choice, closes the edit and drops the extra
 * reference popup took, keeping the menu alive while its list is shown. If the frame removes the
 * list instead, the view's removed override finishes with no choice.
 */
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/genericoptionmenu.h>

#include <cmath>

namespace VSTGUI {

// The popup list: a frame-level modal view below (or above) its menu, one row per entry.
// A click on an enabled entry chooses it; a click elsewhere or Escape closes without a choice.
class GenericOptionMenuView : public CView {
 public:
  GenericOptionMenuView(COptionMenu* menu, const CRect& size, GenericOptionMenuTheme theme, CCoord rowHeight)
      : CView(size), menu(menu), theme(std::move(theme)), rowHeight(rowHeight) {}

  int32_t rowAt(const CPoint& where) const {
    if (!size.pointInside(where)) return -1;
    // Example: with inset.y 4 and rowHeight 20, a point 45 below the top gives floor(41/20), which
    // is row 2. Points in the insets or past the last row give -1.
    const int32_t row = static_cast<int32_t>(std::floor((where.y - size.top - theme.inset.y) / rowHeight));
    return row >= 0 && row < menu->getNbEntries() ? row : -1;
  }
  bool selectable(int32_t row) const {
    CMenuItem* item = menu->getEntry(row);
    // Separators, titles, disabled entries and missing entries can be hovered but never chosen.
    return item && item->isEnabled() && !item->isSeparator() && !item->isTitle();
  }
  void draw(CDrawContext* context) override {
    context->setDrawMode(kAliasing);
    context->setFillColor(theme.backgroundColor);
    context->drawRect(size, kDrawFilled);
    context->setFont(theme.font.get());
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
      CMenuItem* item = menu->getEntry(i);
      const CRect row(size.left, size.top + theme.inset.y + i * rowHeight, size.right,
                      size.top + theme.inset.y + (i + 1) * rowHeight);
      if (item->isSeparator()) {
        context->setFrameColor(theme.separatorColor);
        context->setLineWidth(1);
        // A separator row draws only a horizontal line across its centre, inset by theme.inset.x
        // on each side.
        const CCoord y = std::floor(row.getCenter().y);
        context->drawLine(CPoint(row.left + theme.inset.x, y), CPoint(row.right - theme.inset.x, y));
        continue;
      }
      CColor color = theme.textColor;
      // The highlight appears only on a row that could be chosen.
      if (i == hovered && selectable(i)) {
        context->setFillColor(theme.selectedBackgroundColor);
        context->drawRect(row, kDrawFilled);
        color = theme.selectedTextColor;
      } else if (item->isTitle()) {
        color = theme.titleTextColor;
      } else if (!item->isEnabled()) {
        color = theme.disabledTextColor;
      }
      context->setFontColor(color);
      CRect text = row;
      text.inset(theme.inset.x, 0);
      const UTF8String title =
          (item->isChecked() ? std::string("\xE2\x9C\x93 ") : std::string()) + item->getTitle().getString();
      context->drawString(title, text, kLeftText, true);
    }
    setDirty(false);
  }
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState&) override {
    const int32_t row = rowAt(where);
    if (row != hovered) {
      hovered = row;
      invalid();
    }
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
    const int32_t row = rowAt(where);
    // A press outside every row, including in the top and bottom insets, closes the list without a
    // choice.
    if (row < 0) {
      menu->popupClosed(-1);
      return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // A press on a row that cannot be chosen, or with another button, leaves the list open; both
    // cases ask for no further move or up events.
    if (buttons.isLeftButton() && selectable(row)) menu->popupClosed(row);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
  int32_t onKeyDown(VstKeyCode& key) override {
    const int32_t n = menu->getNbEntries();
    if (key.virt == VKEY_ESCAPE) {
      menu->popupClosed(-1);
      return 1;
    }
    if ((key.virt == VKEY_RETURN || key.virt == VKEY_ENTER) && hovered >= 0 && selectable(hovered)) {
      menu->popupClosed(hovered);
      return 1;
    }
    // Up and Down move the hover to the next selectable row, wrapping around; other keys go
    // unhandled.
    const int step = key.virt == VKEY_DOWN ? 1 : key.virt == VKEY_UP ? -1 : 0;
    if (step == 0 || n == 0) return -1;
    for (int32_t i = 1; i <= n; ++i) {
      // Starting from -1 going down, or from n going up, makes the first step land on row 0 or row
      // n-1. Adding 2n keeps the sum non-negative before the modulo. With n = 4 and hovered 3,
      // stepping down gives (3+1+8)%4 = 0.
      const int32_t row = ((hovered < 0 ? (step > 0 ? -1 : n) : hovered) + step * i + n * 2) % n;
      if (selectable(row)) {
        hovered = row;
        break;
      }
    }
    invalid();
    return 1;
  }
  // Removed from the frame by anything but its menu (the frame closing): no choice.
  bool removed(CView* parent) override {
    // std::exchange makes this run at most once. popupClosed detaches the menu before removing the
    // view, so a close started there is not finished a second time here.
    if (COptionMenu* m = std::exchange(menu, nullptr)) {
      m->popupView = nullptr;
      m->finishPopup(-1);
    }
    return CView::removed(parent);
  }
  void detachMenu() { menu = nullptr; }
  int32_t hovered = -1;

 private:
  COptionMenu* menu;
  GenericOptionMenuTheme theme;
  CCoord rowHeight;
};

COptionMenu::COptionMenu(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                         CBitmap* bgWhenClick, const int32_t style)
    : CParamDisplay(size, background, style), bgWhenClick(bgWhenClick) {
  setListener(listener);
  setTag(tag);
  setWantsFocus(true);
  setMin(0);
  setMax(0);
}

COptionMenu::COptionMenu(const COptionMenu& other)
    : CParamDisplay(other),
      items(other.items),
      bgWhenClick(other.bgWhenClick),
      currentIndex(other.currentIndex),
      lastResult(other.lastResult) {}

COptionMenu::~COptionMenu() = default;

CMenuItem* COptionMenu::addEntry(CMenuItem* item, int32_t index) {
  if (!item) return nullptr;
  // The SharedPointer adopts the caller's reference without adding one, so the menu owns the new
  // item.
  SharedPointer<CMenuItem> held(item, false);
  // A negative or too-large index appends the item at the end.
  if (index < 0 || index > getNbEntries())
    items.push_back(held);
  else
    items.insert(items.begin() + index, held);
  setMax(static_cast<float>(std::max(0, getNbEntries() - 1)));
  return item;
}

CMenuItem* COptionMenu::addEntry(const UTF8String& title, int32_t index, int32_t itemFlags) {
  // A title of "-" makes a separator instead of a normal entry.
  if (title == "-") return addSeparator(index);
  return addEntry(new CMenuItem(title, -1, itemFlags), index);
}

CMenuItem* COptionMenu::addSeparator(int32_t index) {
  return addEntry(new CMenuItem("", -1, CMenuItem::kSeparator), index);
}

bool COptionMenu::removeEntry(int32_t index) {
  if (index < 0 || index >= getNbEntries()) return false;
  items.erase(items.begin() + index);
  // Keeps currentIndex inside the shortened list; it becomes -1 when the last entry goes.
  if (currentIndex >= getNbEntries()) currentIndex = getNbEntries() - 1;
  setMax(static_cast<float>(std::max(0, getNbEntries() - 1)));
  return true;
}

bool COptionMenu::removeAllEntry() {
  items.clear();
  currentIndex = -1;
  setMax(0);
  value = 0;
  setDirty();
  return true;
}

CMenuItem* COptionMenu::getEntry(int32_t index) const {
  return index >= 0 && index < getNbEntries() ? items[static_cast<std::size_t>(index)].get() : nullptr;
}

int32_t COptionMenu::getCurrentIndex(bool countSeparator) const {
  // Without separators, the index is the number of non-separator entries before the current one.
  // For entries A, separator, B with B current, 2 becomes 1.
  if (countSeparator || currentIndex < 0) return currentIndex;
  int32_t index = 0;
  for (int32_t i = 0; i < currentIndex; ++i)
    if (!items[static_cast<std::size_t>(i)]->isSeparator()) ++index;
  return index;
}

bool COptionMenu::setCurrent(int32_t index, bool countSeparator) {
  // Maps the nth non-separator entry back to its position in items. countSeparator doubles as the
  // found flag, so an index past the last non-separator returns false.
  if (!countSeparator) {
    for (int32_t i = 0, n = 0; i < getNbEntries(); ++i) {
      if (items[static_cast<std::size_t>(i)]->isSeparator()) continue;
      if (n++ == index) {
        index = i;
        countSeparator = true;
        break;
      }
    }
    if (!countSeparator) return false;
  }
  if (index < 0 || index >= getNbEntries()) return false;
  currentIndex = index;
  value = static_cast<float>(index);
  setDirty();
  return true;
}

void COptionMenu::setValue(float val) {
  // The float is truncated to an index, and values outside the entry list are ignored rather than
  // clamped.
  const int32_t index = static_cast<int32_t>(val);
  if (index >= 0 && index < getNbEntries()) setCurrent(index, true);
}

UTF8String COptionMenu::displayText() const {
  CMenuItem* item = getCurrent();
  return item ? item->getTitle() : UTF8String();
}

void COptionMenu::draw(CDrawContext* context) {
  // While the list is open, bgWhenClick replaces the normal background and the current title is
  // drawn over it.
  if (popupView && bgWhenClick) {
    bgWhenClick->draw(context, size);
    drawPlatformText(context, displayText());
    setDirty(false);
    return;
  }
  CParamDisplay::draw(context);
}

bool COptionMenu::popup() {
  CFrame* frame = getFrame();
  // Refuses when there is no frame, a list is already open, there are no entries, or another modal
  // view is in place.
  if (!frame || popupView || items.empty() || frame->getModalView()) return false;
  const GenericOptionMenuTheme* configured =
      frame->getPlatformFrame() ? frame->getPlatformFrame()->getGenericOptionMenuTheme() : nullptr;
  GenericOptionMenuTheme theme = configured ? *configured : GenericOptionMenuTheme();
  // Example: a 12-point theme font gives ceil(19.2) = 20 per row.
  const CCoord rowHeight = std::ceil(theme.font->getSize() * 1.6);

  auto measure = COffscreenContext::create(frame, 1, 1);
  CCoord width = getWidth();
  if (measure) {
    measure->setFont(theme.font.get());
    // The list is at least as wide as the menu, and wide enough for the longest title plus both
    // insets and 16 more. Without an offscreen context, the menu's own width is used.
    for (auto& item : items)
      width = std::max(width, measure->getStringWidth(item->getTitle()) + 2 * theme.inset.x + 16);
  }
  const CCoord height = rowHeight * getNbEntries() + 2 * theme.inset.y;
  CPoint origin(0, getHeight());
  CPoint topLeft = getViewSize().getTopLeft();
  localToFrame(topLeft);
  origin = origin + topLeft;
  const CRect bounds = frame->getViewSize();
  // The list opens below the menu. If it would pass the frame's bottom it opens above, and if it
  // would pass the right edge it shifts left, never past 0.
  if (origin.y + height > bounds.bottom) origin.y = std::max<CCoord>(0, topLeft.y - height);
  if (origin.x + width > bounds.right) origin.x = std::max<CCoord>(0, bounds.right - width);

  // The edit opened here is closed in finishPopup.
  beginEdit();
  popupView = new GenericOptionMenuView(this, CRect(origin, CPoint(width, height)), theme, rowHeight);
  remember();  // the popup refers to this menu until it closes
  frame->addView(popupView);
  frame->setModalView(popupView);
  invalid();
  return true;
}

void COptionMenu::popupClosed(int32_t chosenIndex) {
  if (!popupView) return;
  GenericOptionMenuView* view = std::exchange(popupView, nullptr);
  // Detaching first stops the view's removed override from finishing the popup a second time.
  view->detachMenu();
  if (CFrame* frame = view->getFrame()) {
    frame->setModalView(nullptr);
    frame->removeView(view, true);
  } else {
    // A view that is not in a frame is released directly.
    view->forget();
  }
  finishPopup(chosenIndex);
}

void COptionMenu::finishPopup(int32_t chosenIndex) {
  lastResult = chosenIndex;
  // Only an index that setCurrent accepts reaches the listener; a dismissed list records -1 in
  // lastResult.
  if (chosenIndex >= 0 && setCurrent(chosenIndex, true)) valueChanged();
  endEdit();
  invalid();
  // forget balances the remember in popup and may release the last reference, so nothing may use
  // this object after it.
  forget();
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  popup();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32_t COptionMenu::onKeyDown(VstKeyCode& keyCode) {
  if (keyCode.modifier == 0 && (keyCode.virt == VKEY_RETURN || keyCode.virt == VKEY_SPACE))
    return popup() ? 1 : -1;
  return -1;
}

bool COptionMenu::removed(CView* parent) {
  // Closes an open list with no choice before the menu leaves its parent; does nothing when no
  // list is open.
  popupClosed(-1);
  return CParamDisplay::removed(parent);
}

}  // namespace VSTGUI
