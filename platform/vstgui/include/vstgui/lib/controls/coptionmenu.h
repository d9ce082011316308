// A menu button: shows its current entry and, when clicked, pops up its entries in the
// frame's self-drawn menu (GenericOptionMenuTheme); choosing one makes it current.
#pragma once

#include <vstgui/lib/controls/ctextlabel.h>

#include <vector>

namespace VSTGUI {

// One entry of an option menu: title, tag and flags (separator, title, disabled, checked).
class CMenuItem : public CBaseObject {
 public:
  enum Flags : int32_t {
    kNoFlags = 0,
    kDisabled = 1 << 0,
    kChecked = 1 << 1,
    kSeparator = 1 << 3,
    kTitle = 1 << 4
  };
  CMenuItem(const UTF8String& title, int32_t tag = -1, int32_t flags = kNoFlags)
      : title(title), tag(tag), flags(flags) {}

  const UTF8String& getTitle() const { return title; }
  void setTitle(const UTF8String& t) { title = t; }
  int32_t getTag() const { return tag; }
  bool isEnabled() const { return !(flags & kDisabled); }
  void setEnabled(bool state) { flags = state ? (flags & ~kDisabled) : (flags | kDisabled); }
  bool isChecked() const { return flags & kChecked; }
  void setChecked(bool state) { flags = state ? (flags | kChecked) : (flags & ~kChecked); }
  bool isSeparator() const { return flags & kSeparator; }
  bool isTitle() const { return flags & kTitle; }

 private:
  UTF8String title;
  int32_t tag;
  int32_t flags;
};

class GenericOptionMenuView;

// The menu control; its value is the current entry's index, separators counted.
class COptionMenu : public CParamDisplay {
 public:
  COptionMenu(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background = nullptr,
              CBitmap* bgWhenClick = nullptr, const int32_t style = 0);
  COptionMenu(const COptionMenu& other);
  ~COptionMenu() override;

  CMenuItem* addEntry(CMenuItem* item, int32_t index = -1);
  CMenuItem* addEntry(const UTF8String& title, int32_t index = -1, int32_t itemFlags = CMenuItem::kNoFlags);
  CMenuItem* addSeparator(int32_t index = -1);
  bool removeEntry(int32_t index);
  bool removeAllEntry();
  int32_t getNbEntries() const { return static_cast<int32_t>(items.size()); }
  // index counts separators.
  CMenuItem* getEntry(int32_t index) const;
  CMenuItem* getCurrent() const { return getEntry(currentIndex); }
  // Index of the current entry, counting separators or not.
  int32_t getCurrentIndex(bool countSeparator = false) const;
  // Makes an entry current (and the value its index); false for a missing entry.
  bool setCurrent(int32_t index, bool countSeparator = true);
  int32_t getLastResult() const { return lastResult; }

  void setValue(float val) override;
  // Pops the menu up in the frame; false without a frame.
  virtual bool popup();
  bool isPoppedUp() const { return popupView != nullptr; }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  int32_t onKeyDown(VstKeyCode& keyCode) override;
  bool removed(CView* parent) override;
  CView* newCopy() const override { return new COptionMenu(*this); }

 private:
  friend class GenericOptionMenuView;
  void popupClosed(int32_t chosenIndex);
  void finishPopup(int32_t chosenIndex);
  UTF8String displayText() const override;
  std::vector<SharedPointer<CMenuItem>> items;
  SharedPointer<CBitmap> bgWhenClick;
  GenericOptionMenuView* popupView = nullptr;
  int32_t currentIndex = -1;
  int32_t lastResult = -1;
};

}  // namespace VSTGUI
