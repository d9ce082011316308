#include <kv1/editor_display.h>
#include <kv1/log.h>
#include <kv1/strings.h>
#include <kv1/sys/desktop.h>
#include <kv1/window.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <utility>

namespace kv1 {

namespace {

int factory_count = 0;

VSTGUI::WindowSystem* window_system() { return VSTGUI::getWindowSystem(); }

}  // namespace

// The thread rule of the editor's window and view, the one place it is written: the UI thread
// alone makes, opens, shows, hides, closes and lets go of them, and any other thread (a render
// whose product asks its view) only calls is_open(), which reads the native window under
// mutex_, the lock under which the UI thread also sets and takes it.
void window::hold(NSWindow* native, NSView* content) {
  const std::lock_guard lock(mutex_);
  ns_window_ = native;
  content_view_ = content;
}

NSWindow* window::take() {
  const std::lock_guard lock(mutex_);
  content_view_ = nullptr;
  return std::exchange(ns_window_, nullptr);
}

bool window::is_open() const {
  const std::lock_guard lock(mutex_);
  return ns_window_ != nullptr && ns_window_->isVisible();
}

NSWindow* window::ns_window() const {
  const std::lock_guard lock(mutex_);
  return ns_window_;
}

NSView* window::content_view() const {
  const std::lock_guard lock(mutex_);
  return content_view_;
}

window::~window() {
  end_modal();
  release();
}

void window::release() {
  // Taken first: from here on no other thread reaches the native window, which this thread
  // then hides and releases (the content view belongs to it and goes with it).
  NSWindow* w = take();
  if (w == nullptr) return;
  if (w->isVisible()) {
    w->orderOut();
    if (w->isVisible()) w->close();
  }
  w->forget();
}

void window::close() {
  if (is_open()) release();
}

void window::begin_modal() {
  NSWindow* native = ns_window();
  if (modal_session_ != nullptr || native == nullptr) return;
  auto* system = window_system();
  if (system == nullptr) return;
  modal_session_ = system->beginModalSessionForWindow(native);
  native->center();
}

void window::end_modal() {
  if (modal_session_ == nullptr) return;
  if (auto* system = window_system())
    system->endModalSession(std::exchange(modal_session_, nullptr));
  else
    delete std::exchange(modal_session_, nullptr);
}

bool window::pop_pending_messages() {
  auto* system = window_system();
  try {
    if (modal_session_ != nullptr) {
      if (is_open() && system != nullptr) {
        const int result = system->runModalSession(modal_session_);
        if ((result == VSTGUI::WindowSystem::kModalResponseStop ||
             result == VSTGUI::WindowSystem::kModalResponseAbort) &&
            modal_session_ != nullptr) {
          system->endModalSession(std::exchange(modal_session_, nullptr));
        }
      }
      if (system != nullptr)
        system->sleepFor(0.025);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Whatever is pending now, without waiting for more.
    if (system != nullptr) system->processPendingEvents();
  } catch (const std::exception& e) {
    kv1::log("Editor event failed: {0}", e.what());
  } catch (...) {
    kv1::log("Editor event failed.");
  }
  return true;
}

window_factory& window_factory::get_instance(std::string icon_name) {
  static bool exists = false;
  static std::optional<window_factory> instance;
  if (!exists) {
    instance.emplace(icon_name);
    exists = true;
  }
  return *instance;
}

window_factory::window_factory(std::string icon_name) {
  (void)icon_name;
  if (factory_count++ == 0) VSTGUI::NSApplicationLoad();
}

window_factory::~window_factory() { --factory_count; }

int window_factory::instance_count() { return factory_count; }

std::shared_ptr<window> window_factory::create_window(rect size, std::string title, void* parent) {
  auto result = std::make_shared<window>();
  failure_.clear();
  const auto refuse = [&](std::string reason) {
    failure_ = std::move(reason);
    kv1::log_error("No editor window: {0}.", localize(language_english, failure_));
    return result;
  };
  if (size.width <= 0 || size.height <= 0) return refuse("{en:the editor asked for a window of no size}{de:der Editor verlangte ein Fenster ohne Größe}");
  auto* system = window_system();
  if (system == nullptr) return refuse(window_system_failure());

  // The screen rule of the utilities' get_screen_dimensions, which sized the view.
  const sys::screen_rect chosen = sys::screen_of_window(*sys::system_screens(), parent);
  // Centred on the chosen screen; the content is exactly the size the view asked for.
  const double w = size.width, h = size.height;
  const double x = chosen.x + std::ceil((chosen.width - w) * 0.5);
  const double y = chosen.y + std::ceil((chosen.height - h) * 0.5);
  VSTGUI::SharedPointer<NSWindow> created = system->createWindow(VSTGUI::CRect(x, y, x + w, y + h));
  if (!created) {
    const std::string& why = VSTGUI::windowSystemFailure();
    return refuse(why.empty() ? "{en:the window system made no window}{de:das Fenstersystem hat kein Fenster erstellt}" : why);
  }
  created->setTitle(title);
  if (parent != nullptr) system->addChildWindow(parent, created);
  created->makeKeyAndOrderFront();
  created->remember();
  result->size = size;
  result->hold(created.get(), created->contentView());
  return result;
}

}  // namespace kv1
