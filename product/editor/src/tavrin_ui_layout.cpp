// The editor's layout: init_view builds the frame in the window's content view with the
// image preview in its scroll view, every panel and control of the LUT column (five LUT
// panels, the master panel, the skin-tone panel), the top strip and the toolbar, in points,
// origin top left.
//
//   frame (0, 0, W, H), background (47, 47, 47)
//   ├─ preview scroll view (0, 0, W − 494, H), black, scrollbars 12 wide
//   │   └─ image preview (0, 0, W − 494, H)          resized by the scroll view's zoom
//   ├─ LUT column (W − 494, 64, W, H), content 494 × 960, vertical scrollbar 12 wide
//   │   ├─ LUT panel i (0, 120 i, 482, 120 i + 120)     i = 0..4
//   │   ├─ master panel (0, 600, 482, 770)
//   │   └─ skin-tone panel (0, 770, 482, 960)
//   ├─ top strip (W − 494, 0, W, 64) with the logo
//   └─ toolbar (W − 494, 0, W, 64)                     presets, undo, redo, close, reset, bypass
//
// A bitmap missing from the bundle gets a plain stand-in (kv1/editor_bitmaps.h), so every
// control still draws and works.
#include <kv1/editor_bitmaps.h>
#include <kv1/iutils.h>
#include <kv1/kv_image_preview.h>
#include <kv1/kv_scroll_view.h>
#include <kv1/strings.h>
#include <kv1/tavrin.h>
#include <kv1/tavrin_ui.h>
#include <kv1/toolbar.h>
#include <kv1/widgets.h>

#include <vstgui/lib/cfont.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cscrollbar.h>
#include <vstgui/lib/controls/cswitch.h>
#include <vstgui/lib/controls/ctextlabel.h>
#include <vstgui/lib/cscrollview.h>

#include <cmath>

namespace kv1 {

using namespace VSTGUI;

namespace {

constexpr CCoord column_width = 494;
constexpr CCoord strip_height = 64;
constexpr CCoord panel_width = 482;
constexpr CColor background_grey{47, 47, 47, 255};

SharedPointer<CBitmap> bitmap(const char* name) { return load_editor_bitmap(name); }

// The scrollbar look of both scroll views.
void style_scrollbar(CScrollbar* bar, float value) {
  if (bar == nullptr) return;
  bar->setBackgroundColor(CColor(0, 0, 0, 255));
  bar->setFrameColor(CColor(0, 0, 0, 255));
  bar->setScrollerColor(background_grey);
  bar->setValue(value);
}

// A container of the given size with a prepared panel background, added to parent.
CViewContainer* add_panel(CViewContainer* parent, CFrame* frame, const CRect& rect,
                          CCachedNinePartTiledBitmap* background) {
  auto* panel = new CViewContainer(rect);
  background->prepare(frame, rect.getWidth(), rect.getHeight());
  panel->setBackground(background);
  parent->addView(panel);
  return panel;
}

// The panel title style: transparent, grey, left aligned, in the title font.
CTextLabel* add_title(CViewContainer* panel, const CRect& rect, const std::string& text,
                      CFontDesc* title_font) {
  auto* label = new CTextLabel(rect, text.c_str(), nullptr, 0);
  label->setAntialias(true);
  label->setFont(kNormalFont);
  label->setFont(title_font);
  label->setBackColor(CColor(255, 255, 255, 0));
  label->setFrameColor(CColor(255, 255, 255, 0));
  label->setFontColor(CColor(155, 155, 155, 255));
  label->setHoriAlign(kLeftText);
  panel->addView(label);
  return label;
}

// A label without text that shows the top left of a bitmap.
CTextLabel* add_bitmap_label(CViewContainer* panel, const CRect& rect, CBitmap* background) {
  auto* label = new CTextLabel(rect, "", background, 0);
  panel->addView(label);
  return label;
}

void set_tooltip(CView* view, language_id language, const char* text) {
  view->setTooltipText(localize(language, text).c_str());
}

// The body bitmap is the one loaded for the whole layout, shared by every button.
CKVButton* add_button(CViewContainer* panel, const CRect& rect, IControlListener* listener, uid tag,
                      CTextButton::Style style, CBitmap* body, CBitmap* icon, language_id language,
                      const char* tooltip) {
  auto* button = new CKVButton(rect, listener, static_cast<int32_t>(tag.value()), style, nullptr);
  button->setBackground(body);
  button->setIcon(icon);
  set_tooltip(button, language, tooltip);
  panel->addView(button);
  return button;
}

// A slider whose handle travels over its whole width, ranges set by the caller.
CFancySlider* add_slider(CViewContainer* panel, const CRect& rect, IControlListener* listener, uid tag,
                         CBitmap* handle, float min, float max, const float* default_value) {
  const CCoord handle_width = handle->getWidth();
  auto* slider =
      new CFancySlider(rect, listener, static_cast<int32_t>(tag.value()), static_cast<int32_t>(rect.left),
                       static_cast<int32_t>(std::trunc(rect.right - handle_width)), handle, nullptr,
                       CPoint(0, 0), CSlider::kLeft | CSlider::kHorizontal);
  slider->setOffsetHandle(CPoint(0, 13));
  slider->resetOnRightClick = true;
  slider->setMin(min);
  slider->setMax(max);
  if (default_value != nullptr) slider->setDefaultValue(*default_value);
  panel->addView(slider);
  return slider;
}

uid uid_of(const std::shared_ptr<iparameter_v1>& parameter) {
  return parameter ? parameter->get_uid() : invalid_uid;
}

}  // namespace

// What every builder of init_view uses: the frame's size, the language of texts and tooltips,
// the bitmaps (loaded once per init_view), the title font and the product component.
struct tavrin_ui::layout {
  CCoord W = 0, H = 0;
  std::shared_ptr<tavrin> component;
  language_id language = language_english;
  SharedPointer<CCachedNinePartTiledBitmap> panel_first, panel, panel_top;
  SharedPointer<CBitmap> button, open, auge, star, average_sum, switch_frames, slider_handle, logo;
  SharedPointer<CFontDesc> title_font;
  uid solo_tag = invalid_uid;  // shared by the five solo buttons

  // The uid of one of the component's parameters; invalid when there is no component.
  uid tag_of(const char* parameter) const {
    return component ? uid_of(component->get_parameter(parameter)) : invalid_uid;
  }
};

void tavrin_ui::init_view() {
  unbind_all();
  lut_changed = false;
  CControl::kDefaultValueModifier = kAlt;

  iutils* utils = iutils::get_instance();
  const double scale = utils != nullptr ? utils->get_dpi_scale() : 1.0;
  const rect size = get_rect();
  layout l;
  l.W = size.width / scale;
  l.H = size.height / scale;
  if (!open_frame(l.W, l.H, scale)) return;
  build_preview(l);

  l.component = product();
  l.language =
      l.component && l.component->get_host() ? l.component->get_host()->get_language() : language_english;
  l.panel_first = load_editor_panel("panel_first.png");
  l.panel = load_editor_panel("panel.png");
  l.panel_top = load_editor_panel("panel_top.png");
  l.button = bitmap("button.png");
  l.open = bitmap("open.png");
  l.auge = bitmap("auge.png");
  l.star = bitmap("star.png");
  l.average_sum = bitmap("average_sum.png");
  l.switch_frames = bitmap("switch.png");
  l.slider_handle = bitmap("slider_handle.png");
  l.logo = bitmap("logo_small.png");

  build_lut_column(l);
  l.title_font = makeOwned<CFontDesc>("Arial", 14, kBoldFace);
  l.solo_tag = l.tag_of("Solo Selector");
  for (std::size_t i = 0; i < editor_slot_count; ++i) build_lut_panel(l, i);
  build_master_panel(l);
  build_skin_tone_panel(l);
  build_top_strip(l);
  build_toolbar(l);
}

bool tavrin_ui::open_frame(double width, double height, double scale) {
  frame = nullptr;
  frame = makeOwned<CFrame>(CRect(0, 0, width, height), nullptr);
  frame->remember();  // the reference of the creation, given back by the frame's close
  if (!window || !frame->open(window->content_view())) {
    frame->forget();
    frame = nullptr;
    return false;
  }
  frame->setBackgroundColor(background_grey);
  if (frame->getTooltipSupport() == nullptr) frame->enableTooltips(true, 4000);
  frame->setZoom(scale);
  return true;
}

void tavrin_ui::build_preview(const layout& l) {
  const CRect preview_rect(0, 0, l.W - column_width, l.H);
  preview = new CKVImagePreview<tavrin_ui>(preview_rect, component);
  auto* scroll = new CKVScrollView(preview_rect);
  scroll->setBackgroundColor(CColor(0, 0, 0, 255));
  scroll->setScrollbarWidth(12);
  style_scrollbar(scroll->getHorizontalScrollbar(), 0.5f);
  style_scrollbar(scroll->getVerticalScrollbar(), 0.5f);
  scroll->addView(preview);
  frame->addView(scroll);
  preview_scroll = scroll;
}

void tavrin_ui::build_lut_column(const layout& l) {
  auto* column =
      new CScrollView(CRect(l.W - column_width, strip_height, l.W, l.H), CRect(0, 0, column_width, 960),
                      CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame, 16);
  column->setBackgroundColor(background_grey);
  column->setScrollbarWidth(12);
  style_scrollbar(column->getVerticalScrollbar(), 0);
  frame->addView(column);
  lut_column = column;
}

void tavrin_ui::build_lut_panel(const layout& l, std::size_t i) {
  const uid load_tag = load_button_tags[i];
  const uid intensity_tag = uid_of(get_param("Intensity", i));
  const uid enabled_tag = uid_of(get_param("Enabled", i));
  const uid mix_tag = uid_of(get_param("Mix Mode", i));
  const CCoord top = 120.0 * static_cast<double>(i);
  CViewContainer* panel = add_panel(lut_column, frame, CRect(0, top, panel_width, top + 120),
                                    i == 0 ? l.panel_first.get() : l.panel.get());

  add_title(panel, CRect(47, 10, 147, 24), "LUT " + std::to_string(i + 1), l.title_font);
  const CCoord legend_left = 330 - l.average_sum->getWidth() / 2;
  add_bitmap_label(panel, CRect(legend_left, 10, legend_left + 43, 23), l.average_sum);

  bind<control_kind::load_button>(
      add_button(panel, CRect(20, 29, 43, 51), this, load_tag, CTextButton::kKickStyle, l.button, l.open,
                 l.language, "{en:Loads a LUT.}{de:Lädt eine LUT.}"),
      i);

  auto* field = new CKVTextEdit(CRect(47, 29, 297, 51), this, static_cast<int32_t>(load_tag.value()), nullptr,
                                nullptr, 0);
  field->setAntialias(true);
  field->setBackColor(CColor(38, 38, 38, 255));
  field->setFrameColor(CColor(99, 99, 99, 255));
  field->setFont(kNormalFont);
  field->setFontColor(CColor(143, 143, 143, 255));
  field->setHoriAlign(kLeftText);
  field->setTextInset(CPoint(2, 2));
  field->setText(localize(l.language, "{en:No LUT loaded}{de:Keine LUT geladen}"));
  field->setReadOnly(true);
  panel->addView(field);
  bind<control_kind::name_field>(field, i);

  auto* mix = new CHorizontalSwitch(CRect(307, 28, 353, 52), this, static_cast<int32_t>(mix_tag.value()), 2,
                                    24, 2, l.switch_frames, CPoint(0, 0));
  set_tooltip(mix, l.language,
              "{en:Changes LUT mixing mode between average and sum.}"
              "{de:Schaltet LUT-Mischmodus zwischen Durchschnitt und Summe um.}");
  panel->addView(mix);
  bind<control_kind::mix_switch>(mix, i);

  bind<control_kind::enable_button>(
      add_button(panel, CRect(386, 29, 409, 51), this, enabled_tag, CTextButton::kOnOffStyle, l.button,
                 l.auge, l.language, "{en:Disables/Enables this LUT.}{de:Deaktiviert/Aktiviert diese LUT.}"),
      i);
  bind<control_kind::solo_button>(
      add_button(panel, CRect(419, 29, 442, 51), this, l.solo_tag, CTextButton::kOnOffStyle, l.button, l.star,
                 l.language,
                 "{en:Deactivates all other LUTs (Solo).}{de:Alle anderen LUTs deaktivieren (Solo).}"),
      i);

  const float intensity_default = 100;
  CFancySlider* intensity = add_slider(panel, CRect(15, 59, 457, 109), this, intensity_tag, l.slider_handle,
                                       i >= 3 ? -150.f : 0.f, 150, &intensity_default);
  set_tooltip(intensity, l.language, "{en:Changes the LUT intensity.}{de:Regelt die Intensität der LUT.}");
  bind<control_kind::intensity_slider>(intensity, i);

  if (l.component) sync_lut_state(l.component.get(), i, false);
}

void tavrin_ui::build_master_panel(const layout& l) {
  CViewContainer* panel = add_panel(lut_column, frame, CRect(0, 600, panel_width, 770), l.panel);
  CTextLabel* title = add_title(panel, CRect(20, 14, 220, 28), "Master ", l.title_font);
  title->sizeToFit();
  const CCoord x = std::trunc(title->getWidth()) + 20;
  add_bitmap_label(panel, CRect(x, 14, x + 13, 27), l.average_sum)->setHoriAlign(kLeftText);
  const float master_default = 100;
  CFancySlider* average = add_slider(panel, CRect(15, 30, 457, 80), this, l.tag_of("Master Average"),
                                     l.slider_handle, 0, 150, &master_default);
  set_tooltip(
      average, l.language,
      "{en:The summed intensity of all LUTs in \"Average\" mode gets scaled to 100% which can be "
      "reduced with this slider.}{de:Alle verrechneten LUTs, die auf \"Durchschnitt\" stehen, ergeben "
      "zusammen eine Intensität von 100%, welche über diesen Regler reduziert werden kann.}");
  bind<control_kind::master_average_slider>(average);
  add_title(panel, CRect(20, 90, 220, 104), "Master", l.title_font);
  CFancySlider* all = add_slider(panel, CRect(15, 106, 457, 156), this, l.tag_of("Master All"),
                                 l.slider_handle, 0, 150, &master_default);
  set_tooltip(all, l.language,
              "{en:Changes the intensity of all loeaded LUTs.}"
              "{de:Regelt die Gesammtintensität aller in Tavrin angewengeten LUTs.}");
  bind<control_kind::master_all_slider>(all);
}

void tavrin_ui::build_skin_tone_panel(const layout& l) {
  CViewContainer* panel = add_panel(lut_column, frame, CRect(0, 770, panel_width, 960), l.panel);
  add_title(panel, CRect(20, 20, 220, 34),
            localize(l.language, "{en:Protect Skin Tones}{de:Hauttöne Schützen}"), l.title_font);
  add_title(panel, CRect(262, 20, 462, 34),
            localize(l.language, "{en:Boost Skin Tones}{de:Hauttöne Verstärken}"), l.title_font);
  bind<control_kind::protect_slider>(add_slider(
      panel, CRect(15, 36, 215, 86), this, l.tag_of("Protect Skin Tones"), l.slider_handle, 0, 100, nullptr));
  bind<control_kind::boost_slider>(add_slider(panel, CRect(257, 36, 457, 86), this,
                                              l.tag_of("Boost Skin Tones"), l.slider_handle, -100, 100,
                                              nullptr));
  add_title(panel, CRect(262, 106, 462, 120), localize(l.language, "{en:Skin Tone Hue}{de:Farbton Haut}"),
            l.title_font);
  bind<control_kind::hue_slider>(add_slider(panel, CRect(257, 122, 457, 172), this, l.tag_of("Skin Tone Hue"),
                                            l.slider_handle, -100, 100, nullptr));
}

void tavrin_ui::build_top_strip(const layout& l) {
  CViewContainer* strip =
      add_panel(frame, frame, CRect(l.W - column_width, 0, l.W, strip_height), l.panel_top);
  const CPoint logo = l.logo->getSize();
  const CCoord top = (strip_height - logo.y) / 2;
  add_bitmap_label(strip, CRect(20, top, 20 + logo.x, top + logo.y), l.logo);
}

// Over the top strip: presets, undo and redo (shown here; the toolbar makes them hidden),
// close, reset, bypass and export. Registered to hear of every parameter change.
void tavrin_ui::build_toolbar(const layout& l) {
  auto* toolbar =
      new CKVPluginToolbar(CRect(l.W - column_width, 0, l.W, strip_height), frame, component, window);
  register_parameter_change_listener(toolbar);
  toolbar->undoButton->setVisible(true);
  toolbar->redoButton->setVisible(true);
  frame->addView(toolbar);
}

}  // namespace kv1
