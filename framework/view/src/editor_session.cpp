#include <kv1/editor_session.h>

#include <kv1/guarded.h>

#include <vstgui/lib/platform/nativewindow.h>

namespace kv1 {

namespace {
constexpr const char* no_window = "{en:no window could be made}{de:es konnte kein Fenster erstellt werden}";
}  // namespace

editor_session::editor_session(std::shared_ptr<iview_v1> view, const std::string& title, void* parent,
                               std::function<void()> first_at_end)
    : view_(std::move(view)), first_at_end_(std::move(first_at_end)) {
  window_factory& factory = window_factory::get_instance("kv_icon");
  window_ = factory.create_window(view_->get_rect(), title, parent);
  made_ = has_window();
  if (!made_) failure_ = factory.failure().empty() ? std::string(no_window) : factory.failure();
}

editor_session::~editor_session() {
  // A window closed meanwhile (by the user, the toolbar or the view) still ends the session.
  if (!made_) return;
  constexpr const char* failure = "Closing the editor";
  if (first_at_end_) guarded(failure, first_at_end_);
  guarded(failure, [&] { window_->end_modal(); });
  guarded(failure, [&] { view_->close(); });
  // Through the window's own release, under its lock: a frame rendering meanwhile may be
  // asking the view whether it is open.
  guarded(failure, [&] { window_->release(); });
  guarded(failure, [&] { VSTGUI::releaseIdleWindowSystem(); });
}

void editor_session::open_view() { view_->open(window_); }

void editor_session::begin_modal() { window_->begin_modal(); }

void editor_session::run(icomponent_v1& component, const std::function<void()>& preview_step) {
  while (view_->is_open()) {
    if (preview_step) preview_step();
    component.idle();
    view_->idle();
  }
}

}  // namespace kv1
