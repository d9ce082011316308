// The toolbar: construction, layout, the timer tick, the action dispatch and the actions
// help, undo, redo, reset, close and bypass. Presets and export: toolbar_presets.cpp.
#include <kv1/toolbar.h>

#include <kv1/editor_bitmaps.h>
#include <kv1/iutils.h>
#include <kv1/guarded.h>
#include <kv1/log.h>
#include <kv1/strings.h>
#include <kv1/widgets.h>

#include <vstgui/lib/cfont.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/controls/ctextedit.h>
#include <vstgui/lib/cvstguitimer.h>
#include <vstgui/lib/genericoptionmenu.h>

#include <exception>
#include <utility>

namespace kv1 {

using namespace VSTGUI;

namespace {

constexpr CCoord edge_margin = 20;       // from a row's ends to its first control
constexpr CCoord control_gap = 4;        // between neighbouring controls
constexpr CCoord menu_arrow_width = 17;  // the part of the menu that opens it
constexpr CCoord button_width = 23;
constexpr CCoord wide_button_width = 46;
constexpr CCoord button_height = 22;

// Icons are drawn at twice their on-screen size; the undo and redo arrows at their own.
constexpr double icon_scale = 2;

// The popup's look, shared by every toolbar and set again by each construction. The entries'
// text is the editor's label grey: the darker grey (100, 100, 100) would stand at about
// 2.3:1 against the popup's background, too faint to read the preset names.
GenericOptionMenuTheme& popup_theme() {
  static GenericOptionMenuTheme theme;
  return theme;
}
constexpr CColor popup_text_grey{155, 155, 155, 255};

// An icon; one missing from the bundle gets a plain stand-in of the same size.
SharedPointer<CKVBitmap> icon(const char* name, double scale = icon_scale) {
  auto bitmap = makeOwned<CKVBitmap>(CResourceDescription(name), scale);
  if (!bitmap->isLoaded()) bitmap->setPlatformBitmap(editor_stand_in(name));
  return bitmap;
}

// A button with the given body (loaded once per toolbar and shared by its buttons).
CKVButton* with_body(CKVButton* button, CBitmap* body) {
  button->setBackground(body);
  return button;
}

// Adds a newly created view to parent (which takes the creation's reference) and keeps a
// reference of the toolbar's own in field.
template <class T>
T* add(CViewContainer* parent, SharedPointer<T>& field, T* created) {
  field = created;
  parent->addView(created);
  return created;
}

// Places view at left, centred vertically in a row of height h.
CRect placed(CView* view, CCoord left, CCoord h) {
  const CCoord top = (h - view->getHeight()) / 2;
  return CRect(left, top, left + view->getWidth(), top + view->getHeight());
}

void place(CView* view, const CRect& rect, bool mouseable = true) {
  view->setViewSize(rect, true);
  if (mouseable) view->setMouseableArea(rect);
}

void prepare_background(CViewContainer* panel, CFrame* frame) {
  if (auto* background = dynamic_cast<CCachedNinePartTiledBitmap*>(panel->getBackground()))
    background->prepare(frame, panel->getWidth(), panel->getHeight());
}

}  // namespace

CKVPluginToolbar::CKVPluginToolbar(const CRect& size, CFrame* frame_,
                                   const std::weak_ptr<icomponent_v1>& component_,
                                   std::weak_ptr<kv1::window> window_)
    : CAutoLayoutContainerView(size), preset_manager(component_), frame(frame_), window(std::move(window_)) {
  const auto c = component.lock();
  if (c) {
    if (const auto host = c->get_host()) language = host->get_language();
  }
  const auto tooltip = [this](CView* view, const char* text) {
    view->setTooltipText(localize(language, text).c_str());
  };
  const CCoord W = size.getWidth(), H = size.getHeight();

  add<CViewContainer>(this, topPanel, new CViewContainer(CRect(0, 0, W, H * 0.5)));
  topPanel->setBackground(load_editor_panel("panel_top.png"));
  auto logo = icon("logo_small.png");
  add<CView>(topPanel, logoView, new CView(CRect(0, 0, logo->getWidth(), logo->getHeight())));
  logoView->setBackground(logo);
  // A body missing from the bundle gets a plain stand-in.
  const auto body = load_editor_bitmap("button.png");
  add<CKVButton>(topPanel, helpButton,
                 with_body(new CKVButton(CRect(0, 0, button_width, button_height), this, -1,
                                         CTextButton::kKickStyle, nullptr),
                           body));
  helpButton->setIcon(icon("help.png"));
  tooltip(helpButton, "{en:Open Manual}{de:Handbuch öffnen}");

  add<CViewContainer>(this, bottomPanel, new CViewContainer(CRect(0, H * 0.5, W, H)));
  bottomPanel->setBackground(load_editor_panel("panel_first.png"));

  auto font = makeOwned<CFontDesc>("Arial", 12, kBoldFace);
  GenericOptionMenuTheme& theme = popup_theme();
  theme.font = font;
  theme.backgroundColor = CColor(47, 47, 47, 252);
  theme.selectedBackgroundColor = CColor(200, 200, 200, 235);
  theme.textColor = popup_text_grey;
  theme.selectedTextColor = CColor(0, 0, 0, 255);
  theme.disabledTextColor = CColor(150, 150, 150, 255);
  theme.titleTextColor = popup_text_grey;
  theme.separatorColor = CColor(100, 100, 100, 255);
  theme.inset = CPoint(6, 6);
  theme.menuAnimationTime = 240;
  if (frame && frame->getPlatformFrame()) frame->getPlatformFrame()->setupGenericOptionMenu(true, &theme);

  auto menuBackground = load_editor_bitmap("preset_menu.png");
  auto menuOpenBackground = load_editor_bitmap("preset_menu_clicked.png");
  const CRect menuRect(0, 0, menuBackground->getWidth(), menuBackground->getHeight());
  presetMenu = makeOwned<COptionMenu>(menuRect, this, -1, menuBackground, menuOpenBackground);
  presetMenu->setFontColor(CColor(255, 255, 255, 0));
  updatePresetMenu();
  tooltip(presetMenu, "{en:Select preset}{de:Preset auswählen}");
  presetMenu->remember();
  bottomPanel->addView(presetMenu);

  add<CTextEdit>(bottomPanel, presetNameField, new CTextEdit(menuRect, this, -1, preset_menu_title));
  presetNameField->setTextInset(CPoint(5, 0));
  presetNameField->setFrameColor(CColor(255, 255, 255, 0));
  presetNameField->setBackColor(CColor(255, 255, 255, 0));
  presetNameField->setFontColor(CColor(100, 100, 100, 255));
  presetNameField->setHoriAlign(kLeftText);
  presetNameField->setFont(font);

  const auto button = [this](SharedPointer<CKVButton>& field, CCoord width, CTextButton::Style style,
                             CBitmap* background, SharedPointer<CKVBitmap> image, const char* tip) {
    add<CKVButton>(
        bottomPanel, field,
        with_body(new CKVButton(CRect(0, 0, width, button_height), this, -1, style, nullptr), background));
    field->setIcon(image);
    field->setTooltipText(localize(language, tip).c_str());
  };
  button(saveButton, button_width, CTextButton::kKickStyle, body, icon("save.png"),
         "{en:Save preset}{de:Preset speichern}");
  saveButton->setWantsFocus(false);
  deleteIcon = icon("delete.png");
  deleteDisabledIcon = icon("delete_disabled.png");
  button(deleteButton, button_width, CTextButton::kKickStyle, body, deleteDisabledIcon,
         "{en:Delete current preset}{de:Ausgewähltes Preset löschen}");
  deleteButton->setMouseEnabled(false);
  iobject* exporter = nullptr;
  if (c && c->query_interface("lut_exporter", &exporter))
    button(exportButton, wide_button_width, CTextButton::kKickStyle, load_editor_bitmap("button_lut.png"),
           icon("lut_export.png"), "{en:Export LUT}{de:LUT exportieren}");
  button(undoButton, button_width, CTextButton::kKickStyle, body, icon("step_back.png", 1),
         "{en:Undo of last change}{de:Zurücksetzen der letzten Änderung}");
  undoButton->setVisible(false);
  button(redoButton, button_width, CTextButton::kKickStyle, body, icon("step_forward.png", 1),
         "{en:Redo of last change}{de:Wiederherstellen der letzten Änderung}");
  redoButton->setVisible(false);
  button(closeButton, button_width, CTextButton::kKickStyle, body, icon("close.png"),
         "{en:Reset and close GUI}{de:Zurücksetzen und GUI-Fenster schließen}");
  button(resetButton, button_width, CTextButton::kKickStyle, body, icon("reset.png"),
         "{en:Reset}{de:Zurücksetzen}");
  if (c && c->has_bypass())
    button(bypassButton, button_width, CTextButton::kOnOffStyle, body, icon("bypass.png"),
           "{en:Bypass effect}{de:Effekt ausschalten}");

  timer = makeOwned<CVSTGUITimer>(this, 1000 / CView::idleRate, true);
}

CKVPluginToolbar::~CKVPluginToolbar() {
  if (timer) timer->stop();
  undoHandler = nullptr;
  redoHandler = nullptr;
}

void CKVPluginToolbar::layoutViews() {
  guarded("Toolbar layout", [&] {
    for (CViewContainer* panel : {topPanel.get(), bottomPanel.get()})
      if (panel != nullptr) prepare_background(panel, frame);

    if (topPanel) {
      const CCoord w = topPanel->getWidth(), h = topPanel->getHeight();
      if (logoView) place(logoView, placed(logoView, edge_margin, h), false);
      if (helpButton) place(helpButton, placed(helpButton, w - edge_margin - helpButton->getWidth(), h));
    }
    if (!bottomPanel) return;
    const CCoord w = bottomPanel->getWidth(), h = bottomPanel->getHeight();
    CCoord x = edge_margin;
    if (presetMenu && presetNameField) {
      const CRect menu = placed(presetMenu, edge_margin, h);
      place(presetMenu, menu);
      presetMenu->setMouseableArea(CRect(menu.right - menu_arrow_width, menu.top, menu.right, menu.bottom));
      place(presetNameField, CRect(menu.left + 2, menu.top + 2, menu.right - 20, menu.bottom - 2));
      x = menu.right + control_gap;
    }
    for (CKVButton* b : {saveButton.get(), deleteButton.get(), exportButton.get()}) {
      if (b == nullptr) continue;
      place(b, placed(b, x, h));
      x += b->getWidth() + control_gap;
    }
    CCoord right = w - edge_margin;
    for (CKVButton* b :
         {bypassButton.get(), resetButton.get(), closeButton.get(), redoButton.get(), undoButton.get()}) {
      if (b == nullptr) continue;
      place(b, placed(b, right - b->getWidth(), h));
      right = b->getViewSize().left - control_gap;
    }
  });
}

CMessageResult CKVPluginToolbar::notify(CBaseObject* sender, IdStringPtr message) {
  if (sender == nullptr || sender != timer.get()) return CAutoLayoutContainerView::notify(sender, message);
  // A tick that finds `busy` set runs inside the modal dialog of an earlier tick (the dialog's
  // event loop fires timers too): it leaves everything to that tick.
  if (busy) return kMessageNotified;
  SharedPointer<CKVPluginToolbar> keep(this);  // a dialog may close the editor meanwhile
  busy = true;
  guarded("Toolbar timer", [&] {
    if (const auto c = component.lock()) tick(*c);
  });
  busy = false;
  return kMessageNotified;
}

void CKVPluginToolbar::tick(icomponent_v1& c) {
  syncBypass(c);
  if (exportRequested) exportLut(c);
}

void CKVPluginToolbar::syncBypass(icomponent_v1& c) {
  if (!bypassButton || bypassButton->isEditing()) return;
  const bool shownActive = bypassButton->getValue() >= 0.5f;
  const bool bypassed = c.get_bypass();
  // The switch shows "on" while the effect is active.
  if (shownActive == bypassed) {
    bypassButton->setValue(bypassed ? 0.f : 1.f);
    bypassButton->invalid();
  }
}

void CKVPluginToolbar::valueChanged(CControl* control) {
  if (control == nullptr) return;
  SharedPointer<CKVPluginToolbar> keep(this);
  guarded("Toolbar action", [&] {
    const auto c = component.lock();
    if (!c) return;
    if (control == presetMenu.get()) {
      presetChosen(*c);
      return;
    }
    if (control->getValue() > 0.5f) {
      if (control == helpButton.get()) {
        c->open_manual();
      } else if (control == saveButton.get()) {
        savePreset(*c);
      } else if (control == deleteButton.get()) {
        deleteSelectedPreset(*c);
      } else if (control == exportButton.get()) {
        waitWhileBusy();
        exportRequested = true;
      } else if (control == resetButton.get()) {
        reset(*c);
      } else if (control == closeButton.get()) {
        close(*c);
      } else if (control == undoButton.get()) {
        undo(*c);
      } else if (control == redoButton.get()) {
        redo(*c);
      }
    }
    if (control == bypassButton.get()) bypass(*c);
  });
}

void CKVPluginToolbar::undo(icomponent_v1& c) {
  if (undoHandler)
    undoHandler();
  else
    c.undo();
  if (const auto host = c.get_host()) host->schedule_render();
}

void CKVPluginToolbar::redo(icomponent_v1& c) {
  if (redoHandler)
    redoHandler();
  else
    c.redo();
  if (const auto host = c.get_host()) host->schedule_render();
}

void CKVPluginToolbar::reset(icomponent_v1& c) {
  c.reset_to_default();
  if (presetMenu && presetNameField) {
    presetMenu->setValue(0);
    presetMenu->setCurrent(0, true);
    CMenuItem* current = presetMenu->getCurrent();
    setNameField(current != nullptr ? current->getTitle().getString() : std::string(preset_menu_title));
  }
}

void CKVPluginToolbar::close(icomponent_v1& c) {
  c.cancel_effect();
  if (const auto w = window.lock()) w->close();
}

void CKVPluginToolbar::bypass(icomponent_v1& c) {
  const float value = bypassButton->getValue();
  if (timer) timer->stop();
  waitWhileBusy();
  c.set_bypass(value < 0.5f);
  if (timer) timer->start();
}

// The tick runs on this thread and its dialogs are modal, so an action never runs while a
// tick is in progress unless a dialog's own event loop delivered it; and `busy` is cleared
// by every tick on its way out, also when it fails. Nothing can clear the flag while this
// waits, so waiting could only spin for ever: the dirty views are drawn once, as a wait
// would, and the action goes ahead (the next tick picks up what it asks for).
void CKVPluginToolbar::waitWhileBusy() {
  if (!frame || !busy) return;
  if (!CView::kDirtyCallAlwaysOnMainThread) frame->invalidateDirtyViews();
}

void CKVPluginToolbar::on_parameter_changed(std::shared_ptr<iparameter_v1>, bool) {
  if (!deleteButton) return;
  deleteButton->setIcon(deleteDisabledIcon);
  deleteButton->setMouseEnabled(false);
  deleteButton->setDirty();
}

void CKVPluginToolbar::enableDeleteButton() {
  if (!deleteButton) return;
  deleteButton->setIcon(deleteIcon);
  deleteButton->setMouseEnabled(true);
  deleteButton->setDirty();
}

void CKVPluginToolbar::setNameField(const std::string& text) {
  if (!presetNameField) return;
  presetNameField->setText(text);
  presetNameField->invalid();
}

bool CKVPluginToolbar::alert(icomponent_v1& c, const std::string& text, const std::string& second_button) {
  iutils* utils = iutils::get_instance();
  if (utils == nullptr) return false;
  void* parent = nullptr;
  if (const auto w = window.lock()) parent = w->ns_window();
  // The toolbar's second button is always its Cancel: what closing the alert answers.
  return utils->alert_box(parent, c.get_name(), text, "", second_button, iutils::button_role::cancel);
}

}  // namespace kv1
