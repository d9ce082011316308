/*
 * Opens the window system for an editor session and closes it again, and builds the bilingual
 * texts that explain a missing window system or a lost display.
 */
#include <kv1/editor_display.h>

#include <kv1/log.h>
#include <kv1/strings.h>

#include <vstgui/lib/platform/nativewindow.h>

namespace kv1 {

editor_display::editor_display() {
  if (VSTGUI::getWindowSystem() != nullptr) return;
  // Keeps the reason bilingual for the caller and logs only its English part.
  failure_ = window_system_failure();
  kv1::log_error("No editor window: {0}.", localize(language_english, failure_));
}

editor_display::~editor_display() {
  try {
    // Caught because a destructor must not throw; a failed close is only logged.
    VSTGUI::releaseIdleWindowSystem();
  } catch (...) {
    kv1::log("Closing the display failed.");
  }
}

std::string editor_display::lost() const { return VSTGUI::lostDisplay(); }

std::string window_system_failure() {
  const std::string& why = VSTGUI::windowSystemFailure();
  // Used when the toolkit gives no reason of its own.
  return why.empty() ? "{en:no window system is available}{de:kein Fenstersystem ist verfügbar}" : why;
}

std::string editor_not_opened_message(const std::string& reason) {
  return "{en:The editor window could not be opened: }{de:Das Editorfenster konnte nicht geöffnet werden: }" +
         reason + ".";
}

std::string editor_closed_message(const std::string& reason) {
  return "{en:The editor was closed: }{de:Der Editor wurde geschlossen: }" + reason + ".";
}

}  // namespace kv1
