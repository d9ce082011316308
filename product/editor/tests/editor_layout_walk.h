// The editor's view tree as a table: one row per view in the order the views were added
// (depth first), with what a reviewer compares against the layout: class, rectangle in the
// parent's coordinates, tag (as the parameter's name), bitmaps, colours, text, tooltip and
// the remaining settings that decide the look.
#pragma once

#include <kv1/editor_bitmaps.h>
#include <kv1/kv_image_preview.h>
#include <kv1/kv_scroll_view.h>
#include <kv1/tavrin.h>
#include <kv1/tavrin_ui.h>
#include <kv1/toolbar.h>
#include <kv1/widgets.h>

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cscrollbar.h>
#include <vstgui/lib/controls/cswitch.h>
#include <vstgui/lib/controls/ctextlabel.h>
#include <vstgui/lib/cscrollview.h>
#include <vstgui/lib/ctooltipsupport.h>

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

namespace kv1::test {

// One row per visited view: depth counts nesting from the frame at 0. The defaulted equality
// compares every field, so two walks can be compared row by row.
struct layout_row {
  int depth = 0;
  std::string cls, rect, tag, bitmaps, colours, text, tooltip, detail;
  bool operator==(const layout_row&) const = default;
};

// Prints the class and rectangle indented two spaces per depth level (depth 3 gives six spaces),
// then each remaining field on its own line, with text and tooltip in quotes.
inline std::ostream& operator<<(std::ostream& out, const layout_row& r) {
  return out << std::string(static_cast<std::size_t>(r.depth) * 2, ' ') << r.cls << " " << r.rect
             << "\n      tag: " << r.tag << "\n      bitmaps: " << r.bitmaps
             << "\n      colours: " << r.colours << "\n      text: \"" << r.text << "\"\n      tooltip: \""
             << r.tooltip << "\"\n      detail: " << r.detail;
}

// typeid on a reference to a polymorphic view names its dynamic type, so rows show the concrete
// subclass. When demangling fails (status not 0 or a null result), the raw mangled name is used
// instead; freeing a null pointer is harmless.
inline std::string class_name(const VSTGUI::CView& v) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(v).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(v).name();
  std::free(name);
  return out;
}

// {:g} drops trailing zeros and keeps six significant digits: 12.0 prints as "12", 0.5 as "0.5",
// and 1234567 as "1.23457e+06".
inline std::string num(double v) { return fmt::format("{:g}", v); }
inline std::string rect_text(const VSTGUI::CRect& r) {
  return "(" + num(r.left) + ", " + num(r.top) + ", " + num(r.right) + ", " + num(r.bottom) + ")";
}
// Channels are printed in red, green, blue, alpha order.
inline std::string colour(const VSTGUI::CColor& c) {
  return fmt::format("({}, {}, {}, {})", c.red, c.green, c.blue, c.alpha);
}

// Asks for the size first: an absent attribute or a size of 0 gives an empty tooltip. Rebuilding
// from c_str() cuts at the first NUL, so a stored terminator is not kept in the text.
inline std::string tooltip_of(const VSTGUI::CView& v) {
  uint32_t size = 0;
  if (!v.getAttributeSize(VSTGUI::kCViewTooltipAttribute, size) || size == 0) return "";
  std::string text(size, '\0');
  uint32_t got = 0;
  v.getAttribute(VSTGUI::kCViewTooltipAttribute, size, text.data(), got);
  return std::string(text.c_str());
}

// A bitmap's resource name, marked when it is a stand-in for a missing one.
inline std::string bitmap_name(const VSTGUI::CBitmap* b) {
  if (b == nullptr) return "none";
  std::string name = b->getResourceDescription().name;
  if (name.empty()) name = "unnamed";
  return is_editor_stand_in(b) ? name + " (stand-in)" : name;
}

// Reads background, frame and scroller colour, then the current value. Gives "none" when the
// scroll view has no bar in that direction.
inline std::string scrollbar_text(const VSTGUI::CScrollbar* bar) {
  if (bar == nullptr) return "none";
  return colour(bar->getBackgroundColor()) + " " + colour(bar->getFrameColor()) + " " +
         colour(bar->getScrollerColor()) + " value " + num(bar->getValue());
}

// Only the bold bit of the style is reported; other style bits leave no mark.
inline std::string font_text(const VSTGUI::CFontDesc* f) {
  if (f == nullptr) return "no font";
  return f->getName() + " " + num(f->getSize()) + ((f->getStyle() & VSTGUI::kBoldFace) ? " bold" : "");
}

// Any alignment other than left or right reads as "centre".
inline std::string align_text(VSTGUI::CHoriTxtAlign a) {
  return a == VSTGUI::kLeftText ? "left" : a == VSTGUI::kRightText ? "right" : "centre";
}

// Walks a frame's view tree into rows. The component is kept to turn control tags into parameter
// names. The row table is reused and cleared by every walk.
class layout_walker {
 public:
  explicit layout_walker(tavrin& component) : component(component) {}

  // Clears the previous walk's rows so repeated calls do not pile up, and returns a copy. The
  // frame must not be null, since visit dereferences it.
  std::vector<layout_row> walk(VSTGUI::CFrame* frame) {
    rows.clear();
    visit(frame, 0);
    return rows;
  }

 private:
  // A tag of -1 means no tag. Load-button tags are checked before parameters and numbered from 1.
  // A tag matching neither is printed in hex, e.g. tag 42 gives "unknown 0x2a".
  std::string tag_name(int32_t tag) const {
    if (tag == -1) return "none";
    const uid id(static_cast<std::uint32_t>(tag));
    for (std::size_t i = 0; i < load_button_tags.size(); ++i)
      if (id == load_button_tags[i]) return "load tag " + std::to_string(i + 1);
    if (const auto p = component.get_parameter(id)) return p->get_name();
    return fmt::format("unknown {:#x}", static_cast<std::uint32_t>(tag));
  }

  // The row is pushed before the children are visited, so rows come out parent first, depth first,
  // in each container's view order.
  void visit(VSTGUI::CView* v, int depth) {
    using namespace VSTGUI;
    layout_row r;
    r.depth = depth;
    r.cls = class_name(*v);
    r.rect = rect_text(v->getViewSize());
    r.tag = "none";
    r.tooltip = tooltip_of(*v);
    std::vector<std::string> bitmaps, colours, detail;
    // Only controls carry a tag; every other view keeps "none".
    if (auto* c = dynamic_cast<CControl*>(v)) r.tag = tag_name(c->getTag());

    // For a cached nine-part background, records the source's name and part margins, and whether a
    // cached image exists for the view's current width and height. Without a source, the margins
    // come from a default description.
    if (auto* cached = dynamic_cast<CCachedNinePartTiledBitmap*>(v->getBackground())) {
      CNinePartTiledBitmap* source = cached->getSource();
      const auto& o = source ? source->getPartOffsets() : CNinePartTiledDescription();
      std::string prepared = cached->cached(v->getWidth(), v->getHeight()) ? "prepared" : "NOT prepared";
      bitmaps.push_back("nine-part " + bitmap_name(source) +
                        fmt::format(" margins {} {} {} {}, ", o.left, o.top, o.right, o.bottom) + prepared);
    } else if (v->getBackground() != nullptr) {
      bitmaps.push_back("background " + bitmap_name(v->getBackground()));
    }

    // Only the first matching branch runs. A class that derives from another class tested here
    // must be tested before it, or its own details are lost.
    if (auto* t = dynamic_cast<CKVPluginToolbar*>(v)) {
      // A missing button counts as hidden. Undo and redo are reported as shown only when both
      // exist and are visible.
      const auto shown = [](const auto& button) { return button && button->isVisible(); };
      detail.push_back(std::string(shown(t->undoButton) && shown(t->redoButton) ? "undo and redo shown"
                                                                                : "undo and redo hidden"));
      detail.push_back(t->exportButton ? "export" : "no export");
      detail.push_back(t->bypassButton ? "bypass" : "no bypass");
    } else if (auto* f = dynamic_cast<CFrame*>(v)) {
      colours.push_back("background " + colour(f->getBackgroundColor()));
      detail.push_back("zoom " + num(f->getZoom()));
      detail.push_back(f->getTooltipSupport()
                           ? "tooltips after " + std::to_string(f->getTooltipSupport()->getDelay()) + " ms"
                           : "no tooltips");
    } else if (auto* s = dynamic_cast<CScrollView*>(v)) {
      colours.push_back("background " + colour(s->getBackgroundColor()));
      colours.push_back("horizontal bar " + scrollbar_text(s->getHorizontalScrollbar()));
      colours.push_back("vertical bar " + scrollbar_text(s->getVerticalScrollbar()));
      detail.push_back("content " + rect_text(s->getContainerSize()));
      detail.push_back("scrollbar width " + num(s->getScrollbarWidth()));
      const int32_t st = s->getStyle();
      if (st & CScrollView::kAutoHideScrollbars) detail.push_back("scrollbars hide when the content fits");
      if (st & CScrollView::kDontDrawFrame) detail.push_back("no frame");
      // The zoom is read only for the product's own scroll view subclass.
      if (auto* k = dynamic_cast<CKVScrollView*>(v)) detail.push_back("zoom " + num(k->getZoom()));
    } else if (auto* p = dynamic_cast<preview_base*>(v)) {
      const CRect content = p->getContentSize();
      // A content rectangle of zero width is reported as "no image".
      detail.push_back(content.getWidth() > 0
                           ? "image " + num(content.getWidth()) + " x " + num(content.getHeight())
                           : "no image");
      detail.push_back(p->usesMonitorProfile() ? "monitor profile on" : "monitor profile off");
    } else if (auto* e = dynamic_cast<CKVTextEdit*>(v)) {
      colours.push_back("font " + colour(e->getFontColor()));
      colours.push_back("back " + colour(e->getBackColor()));
      colours.push_back("frame " + colour(e->getFrameColor()));
      r.text = e->getText().getString();
      detail.push_back(
          font_text(e->getFont()) + ", " + align_text(e->getHoriAlign()) +
          fmt::format(", inset ({}, {}), style {}", e->getTextInset().x, e->getTextInset().y, e->getStyle()) +
          (e->getAntialias() ? ", antialiased" : "") + (e->isReadOnly() ? ", read-only" : ""));
    } else if (auto* l = dynamic_cast<CTextLabel*>(v)) {
      colours.push_back("font " + colour(l->getFontColor()));
      colours.push_back("back " + colour(l->getBackColor()));
      colours.push_back("frame " + colour(l->getFrameColor()));
      r.text = l->getText().getString();
      detail.push_back(font_text(l->getFont()) + ", " + align_text(l->getHoriAlign()) +
                       fmt::format(", style {}", l->getStyle()) + (l->getAntialias() ? ", antialiased" : ""));
    } else if (auto* b = dynamic_cast<CKVButton*>(v)) {
      bitmaps.push_back("icon " + bitmap_name(b->getIcon()));
      detail.push_back(b->getStyle() == CTextButton::kKickStyle ? "kick" : "on/off");
    } else if (auto* sw = dynamic_cast<CHorizontalSwitch*>(v)) {
      detail.push_back(fmt::format("{} sub-images", sw->getNumSubPixmaps()));
    } else if (auto* sl = dynamic_cast<CFancySlider*>(v)) {
      bitmaps.push_back("handle " + bitmap_name(sl->getHandle()));
      // The handle's travel: its rectangle at the two ends of the range.
      CView* copy = sl->newCopy();
      auto* probe = static_cast<CFancySlider*>(copy);
      probe->setValue(probe->getMin());
      const CRect low = probe->getHandleRect();
      probe->setValue(probe->getMax());
      const CRect high = probe->getHandleRect();
      copy->forget();
      detail.push_back(fmt::format("range {} to {}, default {}", num(sl->getMin()), num(sl->getMax()),
                                   num(sl->getDefaultValue())));
      detail.push_back("handle from x " + num(low.left) + " to " + num(high.right) + ", offset (" +
                       num(sl->getOffsetHandle().x) + ", " + num(sl->getOffsetHandle().y) + ")");
      detail.push_back(std::string(sl->resetOnRightClick ? "reset on right click" : "no reset") +
                       (sl->linkedSlider ? ", linked" : "") + (sl->drawCenterLine ? ", centre line" : "") +
                       (sl->wheelEnabled ? ", wheel" : "") + (sl->drawTicks ? ", ticks" : "") +
                       (sl->drawLabels ? ", labels" : ""));
    }

    // Joins the parts with "; " and gives an empty string when there are none.
    const auto join = [](const std::vector<std::string>& parts) {
      std::string out;
      for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
      return out;
    };
    r.bitmaps = join(bitmaps);
    r.colours = join(colours);
    r.detail = join(detail);
    rows.push_back(r);

    // The toolbar lays out its own controls; its row stands for all of them. A scroll
    // view's scrollbars are described in its row and its content is listed as its children.
    if (r.cls == "kv1::CKVPluginToolbar") return;
    CViewContainer* children = v->asViewContainer();
    // For a scroll view, its content container is walked instead of the view's own subviews, so
    // the scrolled views appear at depth + 1 beneath it.
    if (auto* s = dynamic_cast<CScrollView*>(v)) children = s->getContainer();
    if (children == nullptr) return;
    for (uint32_t i = 0; i < children->getNbViews(); ++i) visit(children->getView(i), depth + 1);
  }

  // Held by reference: the walker must not outlive the component it names parameters from.
  tavrin& component;
  std::vector<layout_row> rows;
};

}  // namespace kv1::test
