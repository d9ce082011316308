// Alerts (NSAlert runModal) as modal panels of a window system: the alert panel of the
// system services drawn in a window of the system, run in a modal session above the key
// window. Internal to the toolkit; the process reaches it through kv1::sys::show_alert.
#pragma once

#include <optional>

namespace kv1::sys {
struct alert_request;
}

namespace VSTGUI {

class WindowSystem;

// Shows the alert in a window of system, centred over the key window and a child of it,
// in a modal session until a button, Enter, Escape or the window's close button answers;
// true for the default button. Nothing when no window could be shown.
std::optional<bool> runModalAlert(WindowSystem& system, const kv1::sys::alert_request& request);

// Lets kv1::sys::show_alert run alerts with runModalAlert on the system that current()
// names while that system has a key window (a window of ours is shown); otherwise the
// alert goes its own way.
void installAlertPresenter(WindowSystem* (*current)());

}  // namespace VSTGUI
