// The seam between the product component and its editor view.
//
// The editor's view class (tavrin_ui) derives from kv1::cview_v1 and from tavrin_view, and
// registers a factory with set_tavrin_view_factory once at start-up. The component:
// - makes every new view through that factory (create_view); without a factory it has none;
// - asks the view whether it is open through iview_v1::is_open;
// - hands it each rendered preview (event 6) through set_preview_image;
// - refreshes a slot's file name after restoring that slot from a state (sync_lut_state).
// A view that is not a tavrin_view receives none of these calls. These calls come on the
// editor's UI thread; only is_open may come from another (a frame rendering), as the thread
// rule in framework/view/src/window.cpp says.
#pragma once

#include <kv1/icomponent.h>
#include <kv1/iview.h>

#include <cstddef>
#include <memory>

namespace kv1 {

class image;
class tavrin;

class tavrin_view {
 public:
  // The rendered preview; the view keeps its own copy.
  virtual void set_preview_image(image& preview) = 0;
  // Show the file name of slot `index` (component->lut_path(index)); the bool carries nothing.
  virtual void sync_lut_state(tavrin* component, std::size_t index, bool unused) = 0;

 protected:
  ~tavrin_view() = default;
};

using tavrin_view_factory = std::shared_ptr<iview_v1> (*)(std::weak_ptr<icomponent_v1> component);

// Installs the factory for all components of the process (null removes it).
void set_tavrin_view_factory(tavrin_view_factory factory);
tavrin_view_factory get_tavrin_view_factory();

}  // namespace kv1
