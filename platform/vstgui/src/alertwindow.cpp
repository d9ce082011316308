/*
 * Shows a kv1::sys alert panel as a modal window of a WindowSystem. runModalAlert places a window
 * over the key window and gives its content frame to AlertContent. AlertContent forwards clicks
 * and keys to the panel and records the answer. A modal panel then runs until that answer exists.
 * installAlertPresenter sends show_alert through this path only while the current system has a key
 * window.
 */
#include "alertwindow.h"

#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <kv1/sys/alert.h>
#include <kv1/sys/alert_panel.h>

#include <algorithm>
#include <cmath>

#include "modalpanel.h"

namespace VSTGUI {

namespace {

// The alert's content: the panel, drawn and answered through the platform frame calls.
class AlertContent final : public IPlatformFrameCallback {
 public:
  // Holds the panel by reference; runModalAlert keeps both on its own stack, so the panel outlives
  // the content.
  explicit AlertContent(kv1::sys::alert_panel& panel) : panel(panel) {}

  void platformDrawRect(CDrawContext* context, const CRect&) override { panel.draw(context->getCairo()); }
  CMouseEventResult platformOnMouseDown(CPoint& where, const CButtonState& buttons) override {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    // A left press is consumed even when it hits no button; the content redraws only when the
    // panel reports a change.
    if (panel.press(static_cast<int>(where.x), static_cast<int>(where.y))) redraw();
    return kMouseEventHandled;
  }
  CMouseEventResult platformOnMouseMoved(CPoint&, const CButtonState&) override {
    return kMouseEventNotHandled;
  }
  CMouseEventResult platformOnMouseUp(CPoint& where, const CButtonState& buttons) override {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    // An answer is set only when the release lands on a button; otherwise the press just ends, and
    // the redraw shows the button released.
    if (const auto chosen = panel.release(static_cast<int>(where.x), static_cast<int>(where.y)))
      answer = chosen;
    redraw();
    return kMouseEventHandled;
  }
  CMouseEventResult platformOnMouseExited(CPoint&, const CButtonState&) override {
    return kMouseEventHandled;
  }
  CMouseEventResult platformOnMouseCancel() override {
    if (panel.cancel_press()) redraw();
    return kMouseEventHandled;
  }
  bool platformOnMouseWheel(const CPoint&, const CMouseWheelAxis&, const float&,
                            const CButtonState&) override {
    return false;
  }
  bool platformOnKeyDown(VstKeyCode& key) override {
    // Return and Enter choose the default button (true), and Escape takes the panel's cancel
    // answer; any other key returns false and is not handled.
    if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER)
      answer = true;
    else if (key.virt == VKEY_ESCAPE)
      answer = panel.cancel_answer();
    else
      return false;
    return true;
  }
  bool platformOnKeyUp(VstKeyCode&) override { return false; }
  void platformOnActivate(bool) override {}

  void redraw() {
    // Before createPlatformFrame has returned there is no frame, so nothing is invalidated.
    if (platform) platform->invalidRect(CRect(0, 0, panel.width(), panel.height()));
  }

  kv1::sys::alert_panel& panel;
  SharedPointer<IPlatformFrame> platform;
  // Empty until a button or key answers; the modal loop stops once it holds a value.
  std::optional<bool> answer;
};

// Where the alert goes: centred over the key window (the upper third of the main screen
// without one), kept on the screen it lands on.
CRect placeAlert(WindowSystem& system, NativeWindow* parent, CCoord width, CCoord height) {
  const std::vector<CRect> screens = system.screens();
  // The main-screen index is clamped to the last screen; with no screens a fixed 1280×800
  // rectangle at the origin is used.
  const CRect main =
      screens.empty() ? CRect(0, 0, 1280, 800) : screens[std::min(system.mainScreen(), screens.size() - 1)];
  CPoint origin;
  if (parent) {
    const CRect over = parent->frame();
    origin = CPoint(over.left + std::floor((over.getWidth() - width) / 2),
                    over.top + std::floor((over.getHeight() - height) / 2));
  } else {
    origin = CPoint(main.left + std::floor((main.getWidth() - width) / 2),
                    main.top + std::floor((main.getHeight() - height) / 3));
  }
  CRect screen = main;
  const CPoint centre(origin.x + width / 2, origin.y + height / 2);
  // The last screen holding the alert's centre wins; when none holds it, the main screen is kept.
  for (const CRect& s : screens)
    if (s.pointInside(centre)) screen = s;
  // Clamps the alert onto that screen, e.g. screen 0..1920, width 400, origin.x 1700 gives
  // min(1700, 1520) = 1520.
  origin.x = std::max(screen.left, std::min(origin.x, screen.right - width));
  origin.y = std::max(screen.top, std::min(origin.y, screen.bottom - height));
  return CRect(origin, CPoint(width, height));
}

}  // namespace

std::optional<bool> runModalAlert(WindowSystem& system, const kv1::sys::alert_request& request) {
  kv1::sys::alert_panel panel(request);
  NativeWindow* parent = system.keyWindow();
  SharedPointer<NativeWindow> window =
      system.createWindow(placeAlert(system, parent, panel.width(), panel.height()));
  if (!window) return std::nullopt;
  AlertContent content(panel);
  content.platform =
      window->contentView()->createPlatformFrame(&content, CRect(0, 0, panel.width(), panel.height()));
  if (!content.platform) return std::nullopt;
  window->setTitle(panel.title());
  runModalPanel(system, window, parent, [&] { return content.answer.has_value(); });
  // Closed by its close button (or its display went away): the cautious answer.
  const bool answer = content.answer.value_or(panel.cancel_answer());
  // Drops the frame reference before closing, because the content it calls back into lives on this
  // stack frame.
  content.platform = nullptr;
  window->close();
  return answer;
}

void installAlertPresenter(WindowSystem* (*current)()) {
  kv1::sys::set_alert_presenter([current](const kv1::sys::alert_request& request) -> std::optional<bool> {
    WindowSystem* system = current();
    // With no system or no shown window of ours, it returns nothing so that show_alert presents
    // the alert some other way.
    if (!system || !system->keyWindow()) return std::nullopt;
    return runModalAlert(*system, request);
  });
}

}  // namespace VSTGUI
