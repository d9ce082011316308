// The shipped adapter and product as a bundle whose editor runs in a window system without a
// display, driven by the test through the hooks of editor_driver.h.
#include "editor_driver.h"

#include "aex_state.h"

#include <kv1/aex_entry.h>
#include <kv1/ihost.h>
#include <kv1/image.h>
#include <kv1/iutils.h>
#include <kv1/parameter.h>
#include <kv1/sys/alert.h>
#include <kv1/tavrin.h>
#include <kv1/tavrin_ui.h>
#include <kv1/toolbar.h>
#include <kv1/widgets.h>

#include <vstgui/lib/cfileselector.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/ctooltipsupport.h>
#include <vstgui/lib/cvstguitimer.h>
#include <vstgui/lib/platform/headless.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace VSTGUI;

// A visible window whose content view draws into an image.
class headless_window : public NativeWindow {
 public:
  explicit headless_window(const CRect& content)
      : content(content), view(static_cast<int>(content.getWidth()), static_cast<int>(content.getHeight())) {}
  bool isVisible() const override { return visible; }
  void orderOut() override { visible = false; }
  void close() override { visible = false; }
  void center() override {}
  void setTitle(const std::string& t) override { title = t; }
  void makeKeyAndOrderFront() override { visible = true; }
  NativeView* contentView() override;
  CRect frame() const override { return content; }

  CRect content;
  HeadlessView view;
  std::string title;
  // Read by render threads (the view's is_open) while the editor's thread closes the window.
  std::atomic<bool> visible{false};
};

struct driver_state;
driver_state& driver();
// Samples the open editor's sliders for aex_editor_slider_sample (editor's thread).
void sample_editor(kv1::tavrin& product);

class headless_window_system : public WindowSystem {
 public:
  std::vector<CRect> screens() override { return {CRect(0, 0, 1920, 1080)}; }
  std::size_t mainScreen() override { return 0; }
  bool parentFrame(void*, CRect&) override { return false; }
  SharedPointer<NativeWindow> createWindow(const CRect& content) override;
  void addChildWindow(void*, NativeWindow*) override {}
  void processPendingEvents() override;
  void sleepFor(double) override {}
  void setModalWindow(NativeWindow* window) override { modal = window; }
  NativeWindow* modal = nullptr;  // the window of the innermost modal session
};

struct driver_state {
  headless_window_system system;
  ScriptedFileSelector files;
  SharedPointer<headless_window> last;
  std::string title;
  std::weak_ptr<kv1::tavrin_ui> view;
  aex_editor_step_fn step = nullptr;
  void* context = nullptr;
  int pump = 0;
  bool stepping = false;
  std::atomic<int> previews{0};
  int alerts = 0;
  // The last preview's pixel (0, 0) as rendered, and after the host's monitor conversion
  // that the editor's image preview applies; whether the host converted it.
  std::array<float, 4> rendered{};
  std::array<float, 4> shown{};
  bool converted = false;
  std::uint64_t width = 0, height = 0;  // of the last preview
  std::vector<float> pixels;            // of the last preview: a, r, g, b, top row first
  // Windows made while set have no content view, so that opening the editor in them fails.
  bool no_content = false;
  // The product component made last, while it lives.
  kv1::icomponent_v1* product = nullptr;
  // Faults of the product: its handling of a shown preview, its pixel (0, 1), its idle step
  // (the editor's thread alone).
  std::atomic<bool> fail_preview{false};
  std::atomic<int> preview_throws{0};
  std::atomic<bool> fail_pixel{false};
  bool fail_idle = false;
  // The hook of aex_editor_on_frame.
  std::atomic<aex_editor_frame_hook_fn> frame_hook{nullptr};
  std::atomic<void*> frame_context{nullptr};
};

driver_state& driver() {
  static driver_state state;
  return state;
}

NativeView* headless_window::contentView() { return driver().no_content ? nullptr : &view; }

SharedPointer<NativeWindow> headless_window_system::createWindow(const CRect& content) {
  driver_state& d = driver();
  d.last = SharedPointer<headless_window>(new headless_window(content), false);
  d.pump = 0;
  return SharedPointer<NativeWindow>(d.last);
}

void headless_window_system::processPendingEvents() {
  driver_state& d = driver();
  if (d.last) d.title = d.last->title;
  // The steps may pump again (a dialog of their own): they run once per outer pump.
  if (d.step == nullptr || d.stepping || !d.last || !d.last->isVisible()) return;
  d.stepping = true;
  d.step(d.context, ++d.pump);
  d.stepping = false;
}

// Keeps pixel (0, 0) of a preview, and of a copy converted for the monitor as the editor's
// image preview converts what it shows.
void record_preview(const kv1::image& preview, const std::shared_ptr<kv1::ihost_v1>& host) {
  driver_state& d = driver();
  ++d.previews;
  d.width = preview.width;
  d.height = preview.height;
  if (preview.pixels == nullptr || preview.width == 0 || preview.height == 0 ||
      preview.format != kv1::argb32f)
    return;
  kv1::image copy;
  copy = preview;
  d.pixels.resize(preview.width * preview.height * 4);
  for (std::uint64_t y = 0; y < preview.height; ++y) {
    std::memcpy(d.pixels.data() + y * preview.width * 4, preview.row(y), preview.width * sizeof(float) * 4);
  }
  std::memcpy(d.rendered.data(), preview.row(0), sizeof(float) * 4);
  d.converted = false;
  if (host != nullptr && host->has_working_color_profile())
    d.converted = host->convert_to_monitor_color_profile(copy);
  std::memcpy(d.shown.data(), copy.row(0), sizeof(float) * 4);
}

// The product, which also tells the driver its editor view and the previews it shows.
class driven_tavrin : public kv1::tavrin {
 public:
  driven_tavrin() { driver().product = this; }
  ~driven_tavrin() override {
    if (driver().product == this) driver().product = nullptr;
  }
  std::shared_ptr<kv1::iview_v1> create_view() override {
    std::shared_ptr<kv1::iview_v1> v = tavrin::create_view();
    driver().view = std::dynamic_pointer_cast<kv1::tavrin_ui>(v);
    return v;
  }
  void notify(kv1::event e) override {
    if (e.type == kv1::event_render && !e.output.expired() && driver().fail_preview)
      throw std::runtime_error("preview failure");
    if (const int code = driver().preview_throws.load(); e.type == kv1::event_render && !e.output.expired() && code != 0)
      throw code;
    if (e.type == kv1::event_render && !e.output.expired()) {
      const std::shared_ptr<kv1::iview_v1> v = get_view();
      if (v != nullptr && v->is_open()) record_preview(*e.output.lock(), get_host());
    }
    const aex_editor_frame_hook_fn hook = driver().frame_hook.load();
    if (hook != nullptr && e.type == kv1::event_render_setup && e.input.expired())
      hook(driver().frame_context.load(), kv1::event_render_setup);
    if (hook != nullptr && e.type == kv1::event_render && e.output.expired()) {
      // The product's question to its view, with the test's hook in between.
      const std::shared_ptr<kv1::iview_v1> v = get_view();
      hook(driver().frame_context.load(), kv1::event_render);
      if (v != nullptr) (void)v->is_open();
    }
    tavrin::notify(e);
  }
  void idle() override {
    if (driver().fail_idle) throw std::runtime_error("idle failure");
    tavrin::idle();
    sample_editor(*this);
  }
  void process_pixel(std::int64_t x, std::int64_t y, const kv1::argb_float& in,
                     kv1::argb_float& out) override {
    if (x == 0 && y == 1 && driver().fail_pixel) throw std::runtime_error("pixel failure");
    tavrin::process_pixel(x, y, in, out);
  }
};

std::shared_ptr<kv1::tavrin_ui> open_view() {
  std::shared_ptr<kv1::tavrin_ui> v = driver().view.lock();
  if (v == nullptr || !v->is_open() || !v->frame || !driver().last) return nullptr;
  return v;
}

// The editor's sliders: the five intensities, the two masters and the three skin controls.
std::vector<CSlider*> sliders_of(const kv1::tavrin_ui& v) {
  using kv1::control_kind;
  std::vector<CSlider*> sliders;
  for (std::size_t i = 0; i < kv1::editor_slot_count; ++i)
    sliders.push_back(v.control<control_kind::intensity_slider>(i));
  sliders.insert(sliders.end(),
                 {v.control<control_kind::master_average_slider>(),
                  v.control<control_kind::master_all_slider>(), v.control<control_kind::protect_slider>(),
                  v.control<control_kind::boost_slider>(), v.control<control_kind::hue_slider>()});
  return sliders;
}

// Starts the driver afresh for a test: no previews or alerts counted, windows that open, the
// scripted file dialog, and an alert responder that answers with the default button.
void reset_driver(aex_editor_step_fn step, void* context) {
  driver_state& d = driver();
  d.step = step;
  d.context = context;
  d.previews = 0;
  d.alerts = 0;
  d.no_content = false;
  d.fail_preview = false;
  d.preview_throws = 0;
  d.fail_pixel = false;
  d.fail_idle = false;
  setFileSelectorBackend(&d.files);
  kv1::sys::set_alert_responder([](const kv1::sys::alert_request&) {
    ++driver().alerts;
    return true;
  });
}

}  // namespace

namespace kv1 {
const char* bundle_word() { return "tavrinpremiereae"; }
namespace aex {
icomponent_v1* new_product_component() {
  register_tavrin_ui();
  return new driven_tavrin();
}
}  // namespace aex
}  // namespace kv1

#define AEX_EDITOR_EXPORT extern "C" __attribute__((visibility("default")))

AEX_EDITOR_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                        PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
  return kv1::aex::dispatch(cmd, in_data, out_data, params, output, extra);
}

AEX_EDITOR_EXPORT void aex_editor_drive(aex_editor_step_fn step, void* context) {
  reset_driver(step, context);
  setWindowSystem(&driver().system);
}

AEX_EDITOR_EXPORT const char* aex_editor_title() { return driver().title.c_str(); }

AEX_EDITOR_EXPORT int aex_editor_is_open() { return open_view() != nullptr ? 1 : 0; }

AEX_EDITOR_EXPORT void aex_editor_close() {
  if (driver().last) driver().last->close();
}

AEX_EDITOR_EXPORT int aex_editor_drag_slider(const char* parameter, double dx) {
  const std::shared_ptr<kv1::tavrin_ui> v = open_view();
  if (v == nullptr || parameter == nullptr) return 0;
  const auto tag = static_cast<int32_t>(kv1::uid(parameter).value());
  for (CSlider* s : sliders_of(*v)) {
    if (s == nullptr || s->getTag() != tag) continue;
    CPoint grip = s->getHandleRect().getCenter();
    s->localToFrame(grip);
    driver().last->view.drag(grip, grip + CPoint(dx, 0), 4);
    return 1;
  }
  return 0;
}

AEX_EDITOR_EXPORT int aex_editor_load_lut(int slot, const char* path) {
  const std::shared_ptr<kv1::tavrin_ui> v = open_view();
  if (v == nullptr || path == nullptr || slot < 0 || slot >= static_cast<int>(kv1::editor_slot_count))
    return 0;
  CView* button = v->control<kv1::control_kind::load_button>(static_cast<std::size_t>(slot));
  if (button == nullptr) return 0;
  driver().files.answer({path});
  CPoint centre = button->getViewSize().getCenter();
  button->localToFrame(centre);
  driver().last->view.click(centre);
  return 1;
}

AEX_EDITOR_EXPORT int aex_editor_previews() { return driver().previews.load(); }

AEX_EDITOR_EXPORT int aex_editor_alerts() { return driver().alerts; }

AEX_EDITOR_EXPORT int aex_editor_preview_pixel(float* rendered, float* shown) {
  const driver_state& d = driver();
  if (d.previews == 0) return -1;
  std::memcpy(rendered, d.rendered.data(), sizeof(float) * 4);
  std::memcpy(shown, d.shown.data(), sizeof(float) * 4);
  return d.converted ? 1 : 0;
}

AEX_EDITOR_EXPORT int aex_editor_preview_size(long long* width, long long* height) {
  const driver_state& d = driver();
  if (d.previews == 0) return 0;
  *width = static_cast<long long>(d.width);
  *height = static_cast<long long>(d.height);
  return 1;
}

AEX_EDITOR_EXPORT long long aex_editor_preview_pixels(float* argb, long long capacity) {
  const driver_state& d = driver();
  if (d.previews == 0) return 0;
  const auto count = static_cast<long long>(d.pixels.size() / 4);
  if (argb != nullptr && capacity >= count)
    std::memcpy(argb, d.pixels.data(), d.pixels.size() * sizeof(float));
  return count;
}

AEX_EDITOR_EXPORT int aex_editor_process(long long x, long long y, const float* in, float* out) {
  kv1::icomponent_v1* product = driver().product;
  if (product == nullptr || in == nullptr || out == nullptr) return 0;
  const kv1::argb_float in_f{in[0], in[1], in[2], in[3]};
  kv1::argb_float out_f = in_f;
  product->process_pixel(x, y, in_f, out_f);
  out[0] = out_f.a, out[1] = out_f.r, out[2] = out_f.g, out[3] = out_f.b;
  return 1;
}

AEX_EDITOR_EXPORT void aex_editor_fail_open(int fail) { driver().no_content = fail != 0; }

AEX_EDITOR_EXPORT void aex_editor_fail_preview(int fail) { driver().fail_preview = fail != 0; }

AEX_EDITOR_EXPORT void aex_editor_throw_in_preview(int code) { driver().preview_throws = code; }

AEX_EDITOR_EXPORT void aex_editor_fail_pixel(int fail) { driver().fail_pixel = fail != 0; }

AEX_EDITOR_EXPORT void aex_editor_on_frame(aex_editor_frame_hook_fn hook, void* context) {
  driver().frame_context = context;
  driver().frame_hook = hook;
}

AEX_EDITOR_EXPORT int aex_editor_preview_pending() {
  kv1::icomponent_v1* product = driver().product;
  const std::shared_ptr<kv1::ihost_v1> host = product != nullptr ? product->get_host() : nullptr;
  return host != nullptr && host->component_is_dirty() ? 1 : 0;
}

AEX_EDITOR_EXPORT void aex_editor_fail_idle(int fail) { driver().fail_idle = fail != 0; }

AEX_EDITOR_EXPORT int aex_editor_in_session() { return driver().system.modal != nullptr ? 1 : 0; }

AEX_EDITOR_EXPORT int aex_editor_window_shown() {
  return driver().last && driver().last->isVisible() ? 1 : 0;
}

// The driver keeps one reference of the last window itself.
AEX_EDITOR_EXPORT int aex_editor_window_held() {
  return driver().last && driver().last->getNbReference() > 1 ? 1 : 0;
}

AEX_EDITOR_EXPORT int aex_editor_set_value(const char* parameter, double value) {
  kv1::icomponent_v1* product = driver().product;
  if (product == nullptr || parameter == nullptr) return 0;
  const auto p =
      std::dynamic_pointer_cast<kv1::cparameter_continuous_v1>(product->get_parameter(kv1::uid(parameter)));
  if (p == nullptr) return 0;
  p->set_value(static_cast<float>(value), false);
  return 1;
}

namespace {

// What the editor's thread last saw of the open editor's sliders, by parameter tag.
struct slider_seen {
  CPoint grip;  // the handle's centre, in window coordinates
  bool editing = false;
  float value = 0;
};

struct editor_samples {
  std::mutex mutex;
  std::map<int32_t, slider_seen> sliders;  // empty while no editor is open
};

editor_samples& samples() {
  static editor_samples s;
  return s;
}

// The whole open editor as the editor's thread last saw it, the question the test wants
// asked and its answer, the lead of the toolkit's clock over the steady clock, and the
// test's function for every pass.
struct view_watch {
  std::mutex mutex;
  aex_editor_view_sample seen{};
  std::atomic<bool> ask{false};
  std::atomic<int> answer{-1};
  std::atomic<long long> clock_lead{0};
  std::atomic<aex_editor_pass_fn> pass{nullptr};
  std::atomic<void*> pass_context{nullptr};
};

view_watch& watch() {
  static view_watch w;
  return w;
}

CPoint centre_of(CView* view) {
  CPoint p = view->getViewSize().getCenter();
  view->localToFrame(p);
  return p;
}

COptionMenu* preset_menu_in(CView* view) {
  if (auto* toolbar = dynamic_cast<kv1::CKVPluginToolbar*>(view)) return toolbar->presetMenu.get();
  if (auto* container = dynamic_cast<CViewContainer*>(view)) {
    for (std::uint32_t i = 0; i < container->getNbViews(); ++i)
      if (auto* menu = preset_menu_in(container->getView(i))) return menu;
  }
  return nullptr;
}

aex_editor_view_sample view_sample_of(kv1::tavrin_ui* v) {
  aex_editor_view_sample seen{};
  using kv1::control_kind;
  if (v == nullptr || !v->is_open() || !v->frame || v->control<control_kind::intensity_slider>(0) == nullptr ||
      v->control<control_kind::enable_button>(0) == nullptr || v->control<control_kind::load_button>(0) == nullptr)
    return seen;
  seen.open = 1;
  CSlider* slider = v->control<control_kind::intensity_slider>(0);
  CPoint grip = slider->getHandleRect().getCenter();
  slider->localToFrame(grip);
  seen.grip_x = grip.x, seen.grip_y = grip.y;
  const CPoint enable = centre_of(v->control<control_kind::enable_button>(0));
  seen.enable_x = enable.x, seen.enable_y = enable.y;
  const CPoint load = centre_of(v->control<control_kind::load_button>(0));
  seen.load_x = load.x, seen.load_y = load.y;
  if (COptionMenu* menu = preset_menu_in(v->frame.get())) {
    // The arrow at its right end: the preset's name field covers the rest.
    const CRect arrow = menu->getMouseableArea();
    CPoint at(arrow.right - 4, arrow.getCenter().y);
    menu->localToFrame(at);
    seen.menu_x = at.x, seen.menu_y = at.y;
  }
  seen.editing = v->is_editing() ? 1 : 0;
  seen.intensity = slider->getValue();
  CTooltipSupport* tips = v->frame->getTooltipSupport();
  seen.tooltip = tips != nullptr && !tips->getShownText().empty() ? 1 : 0;
  seen.popup = v->frame->getModalView() != nullptr ? 1 : 0;
  return seen;
}

void sample_editor(kv1::tavrin& product) {
  {
    const auto v = std::dynamic_pointer_cast<kv1::tavrin_ui>(product.get_view());
    const aex_editor_view_sample seen = view_sample_of(v.get());
    std::lock_guard lock(watch().mutex);
    watch().seen = seen;
  }
  if (watch().ask.exchange(false)) {
    // As the toolbar asks before it deletes a preset.
    kv1::iutils* utils = kv1::iutils::get_instance();
    const bool yes = utils != nullptr && utils->alert_box(nullptr, "Tavrin", "Delete the preset?", "Cancel");
    watch().answer = yes ? 1 : 0;
  }
  std::map<int32_t, slider_seen> seen;
  const auto v = std::dynamic_pointer_cast<kv1::tavrin_ui>(product.get_view());
  if (v != nullptr && v->is_open() && v->frame) {
    for (CSlider* s : sliders_of(*v)) {
      if (s == nullptr) continue;
      CPoint grip = s->getHandleRect().getCenter();
      s->localToFrame(grip);
      seen[s->getTag()] = {grip, s->isEditing(), s->getValue()};
    }
  }
  {
    std::lock_guard lock(samples().mutex);
    samples().sliders = std::move(seen);
  }
  if (const aex_editor_pass_fn pass = watch().pass.load()) pass(watch().pass_context.load());
}

// The editor's window: the window of the innermost modal session while it shows.
NativeWindow* editor_window() {
  WindowSystem* system = getWindowSystem();
  return system != nullptr ? system->keyWindow() : nullptr;
}

}  // namespace

AEX_EDITOR_EXPORT void aex_editor_use_display() {
  reset_driver(nullptr, nullptr);
  driver().last = nullptr;
  setWindowSystem(nullptr);
  kv1::aex::host_key_window() = nullptr;
  watch().ask = false;
  watch().answer = -1;
  watch().pass = nullptr;
  watch().pass_context = nullptr;
  // The steady clock, as the toolkit's own, with the lead that aex_editor_advance_clock
  // changes while an editor runs.
  watch().clock_lead = 0;
  RunLoop::setTimeSource([] {
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<std::uint64_t>(now + watch().clock_lead.load());
  });
  {
    std::lock_guard lock(watch().mutex);
    watch().seen = {};
  }
  std::lock_guard lock(samples().mutex);
  samples().sliders.clear();
}

AEX_EDITOR_EXPORT void aex_editor_view_sample(aex_editor_view_sample* sample) {
  if (sample == nullptr) return;
  std::lock_guard lock(watch().mutex);
  *sample = watch().seen;
}

AEX_EDITOR_EXPORT void aex_editor_forget_view() {
  std::lock_guard lock(watch().mutex);
  watch().seen = {};
}

AEX_EDITOR_EXPORT void aex_editor_show_panels(int on) {
  if (on == 0) {
    reset_driver(nullptr, nullptr);
    return;
  }
  setFileSelectorBackend(nullptr);
  kv1::sys::set_alert_responder({});
}

AEX_EDITOR_EXPORT void aex_editor_ask() {
  watch().answer = -1;
  watch().ask = true;
}

AEX_EDITOR_EXPORT int aex_editor_answer() { return watch().answer; }

AEX_EDITOR_EXPORT void aex_editor_advance_clock(long long ms) { watch().clock_lead += ms; }

AEX_EDITOR_EXPORT int aex_editor_slider_sample(const char* parameter, double* x, double* y, int* editing,
                                               float* value) {
  if (parameter == nullptr) return 0;
  const auto tag = static_cast<int32_t>(kv1::uid(parameter).value());
  std::lock_guard lock(samples().mutex);
  const auto found = samples().sliders.find(tag);
  if (found == samples().sliders.end()) return 0;
  if (x != nullptr) *x = found->second.grip.x;
  if (y != nullptr) *y = found->second.grip.y;
  if (editing != nullptr) *editing = found->second.editing ? 1 : 0;
  if (value != nullptr) *value = found->second.value;
  return 1;
}

AEX_EDITOR_EXPORT void aex_editor_each_pass(aex_editor_pass_fn pass, void* context) {
  watch().pass = nullptr;
  watch().pass_context = context;
  watch().pass = pass;
}

AEX_EDITOR_EXPORT int aex_editor_sizes(double* window_width, double* window_height, double* layout_width,
                                       double* layout_height) {
  const std::shared_ptr<kv1::tavrin_ui> v = driver().view.lock();
  NativeWindow* window = editor_window();
  if (v == nullptr || !v->is_open() || !v->frame || window == nullptr) return 0;
  const CRect content = window->frame();
  const CRect layout = v->frame->getViewSize();
  *window_width = content.getWidth();
  *window_height = content.getHeight();
  *layout_width = layout.getWidth();
  *layout_height = layout.getHeight();
  return 1;
}

AEX_EDITOR_EXPORT void aex_editor_close_window() {
  if (NativeWindow* window = editor_window()) window->close();
}

AEX_EDITOR_EXPORT void aex_editor_change_cursor() {
  const std::shared_ptr<kv1::tavrin_ui> v = driver().view.lock();
  if (v != nullptr && v->frame) v->frame->setCursor(kCursorHand);
}
