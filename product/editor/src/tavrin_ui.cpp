// The editor view: control bindings, solo and mute, LUT loading and closing. The layout
// (init_view) is in tavrin_ui_layout.cpp.
#include <kv1/iutils.h>
#include <kv1/kv_image_preview.h>
#include <kv1/guarded.h>
#include <kv1/log.h>
#include <kv1/lut_reader.h>
#include <kv1/parameter.h>
#include <kv1/strings.h>
#include <kv1/tavrin.h>
#include <kv1/tavrin_ui.h>
#include <kv1/widgets.h>

#include <vstgui/lib/cfileselector.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cswitch.h>

#include <exception>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

namespace kv1 {

namespace {

// The factory that the registration below installs: each call creates a new view for the given
// component.
std::shared_ptr<iview_v1> make_tavrin_ui(std::weak_ptr<icomponent_v1> component) {
  return std::make_shared<tavrin_ui>(std::move(component));
}

// The comma expression makes register_tavrin_ui run during static initialization of this file. The
// constant only holds its result.
[[maybe_unused]] const bool registered_at_load = (register_tavrin_ui(), true);

// Without a host, messages fall back to English.
language_id language_of(icomponent_v1& component) {
  const auto host = component.get_host();
  return host ? host->get_language() : language_english;
}

// Null when there is no host or the host does not fill in the window.
void* host_window_of(icomponent_v1& component) {
  void* window = nullptr;
  if (const auto host = component.get_host()) host->get_host_window(&window);
  return window;
}

// Null when the parameter is null or not of class P. The set_ helpers below then do nothing.
template <class P>
std::shared_ptr<P> typed(const std::shared_ptr<iparameter_v1>& parameter) {
  return std::dynamic_pointer_cast<P>(parameter);
}

// The value of a parameter record as the controls show it.
float control_value(const param_value& pv) {
  // Color and any other type show 0. An integral value of 3 shows as 3.0f.
  switch (pv.type) {
    case param_type::continuous:
      return pv.value.f;
    case param_type::integral:
      return static_cast<float>(pv.value.i);
    case param_type::boolean:
      return stored_bool(pv.value) ? 1.f : 0.f;
    default:
      return 0.f;
  }
}

// Reads the integer member of the value without checking the type. A missing parameter gives -1,
// the same value that stands for "no solo" in the handlers below.
int int_value(const std::shared_ptr<iparameter_v1>& parameter) {
  return parameter ? parameter->get_param_value().value.i : -1;
}

void set_int(const std::shared_ptr<iparameter_v1>& parameter, int value) {
  if (auto p = typed<cparameter_integral_v1>(parameter)) p->set_value(value, false);
}

void set_bool(const std::shared_ptr<iparameter_v1>& parameter, bool value) {
  if (auto p = typed<cparameter_boolean_v1>(parameter)) p->set_value(value, false);
}

// Null controls are ignored. invalid() marks the control so that the new value is redrawn.
void show(VSTGUI::CControl* control, float value) {
  if (control == nullptr) return;
  control->setValue(value);
  control->invalid();
}

// Calls f with element i of a tuple of references.
template <class Tuple, class F>
void with_element(const Tuple& elements, std::size_t i, F&& f) {
  // The fold visits every element in order, and the counter `n` picks out index `i` alone. An
  // out-of-range `i` calls nothing. For example, `i` = 2 in with_field's per-slot tuple reaches
  // mix_switches.
  std::apply(
      [&](auto&... element) {
        std::size_t n = 0;
        ((n++ == i ? f(element) : void()), ...);
      },
      elements);
}

// Calls f with the view's field that holds the control of a kind and slot. The fields stand
// in the order of control_kind: the per-slot arrays, then the single sliders.
template <class F>
void with_field(tavrin_ui& view, control_kind kind, std::size_t slot, F&& f) {
  const auto per_slot = std::tie(view.load_buttons, view.name_fields, view.mix_switches, view.enable_buttons,
                                 view.solo_buttons, view.intensity_sliders);
  const auto single = std::tie(view.master_average_slider, view.master_all_slider, view.protect_slider,
                               view.boost_slider, view.hue_slider);
  constexpr std::size_t slotted = std::tuple_size_v<decltype(per_slot)>;
  // These tie the tuples to control_kind. The per-slot fields must number exactly
  // master_average_slider's value, and the total must reach hue_slider + 1, so a kind added
  // without a field fails to compile.
  static_assert(slotted == static_cast<std::size_t>(control_kind::master_average_slider));
  static_assert(slotted + std::tuple_size_v<decltype(single)> ==
                static_cast<std::size_t>(control_kind::hue_slider) + 1);
  // Kinds below `slotted` index an array, and `at` throws for a slot past its end. The single
  // sliders ignore `slot`: for example, master_average_slider gives index 0 of `single`.
  const auto k = static_cast<std::size_t>(kind);
  if (k < slotted)
    with_element(per_slot, k, [&](auto& field) { f(field.at(slot)); });
  else
    with_element(single, k - slotted, f);
}

// What a control shows for its parameter's value; none for the controls that show no
// parameter (load buttons and name fields).
std::optional<float> shown_value(const control_binding& b, float value) {
  // The enable button shows 1 for any value other than zero. The mix switch is inverted, showing 0
  // for a value of 1, as valueChanged writes it. A solo button is on only when the selector equals
  // its slot; for example, selector 2 lights slot 2 alone, and -1 lights none.
  switch (b.kind) {
    case control_kind::enable_button:
      return value != 0 ? 1.f : 0.f;
    case control_kind::mix_switch:
      return value == 1 ? 0.f : 1.f;
    case control_kind::solo_button:
      return value == static_cast<float>(b.slot) ? 1.f : 0.f;
    case control_kind::load_button:
    case control_kind::name_field:
      return std::nullopt;
    default:
      return value;
  }
}

}  // namespace

void register_tavrin_ui() {
  // A factory that is already installed is not set again, so repeated calls change nothing.
  if (get_tavrin_view_factory() != &make_tavrin_ui) set_tavrin_view_factory(&make_tavrin_ui);
}

tavrin_ui::tavrin_ui(std::weak_ptr<icomponent_v1> component) : cview_v1(std::move(component)) {}

tavrin_ui::~tavrin_ui() {
  // A view dropped while its frame is still open takes the frame out of the window first:
  // its controls report to this view.
  close_frame();
}

void tavrin_ui::close_frame() {
  // Without a frame there is nothing to close, so a second call does nothing.
  if (!frame) return;
  // The toolbar leaves with the frame: no parameter change may reach it afterwards.
  listeners.clear();
  // Moving the frame out first leaves `frame` null while it closes. set_control_from_parameter and
  // idle test that and do nothing meanwhile.
  VSTGUI::SharedPointer<VSTGUI::CFrame> closing = std::move(frame);
  if (closing->isOpen()) closing->close();  // gives back the reference of the creation
  // The typed fields are cleared only after the frame is closed, so none of them points at a
  // control after this call.
  unbind_all();
  preview = nullptr;
  preview_scroll = nullptr;
  lut_column = nullptr;
}

// Records the control in its typed field, chosen by kind and slot, and in `bindings`, which the
// lookups and updates below search.
void tavrin_ui::add_binding(VSTGUI::CControl* bound, control_kind kind, std::size_t slot) {
  // The typed bind guarantees that the control has its field's class.
  with_field(*this, kind, slot,
             [&](auto*& field) { field = static_cast<std::remove_reference_t<decltype(field)>>(bound); });
  bindings.push_back({bound, kind, slot});
}

// Clears each field that a binding filled, then the list itself.
void tavrin_ui::unbind_all() {
  for (const control_binding& b : bindings)
    with_field(*this, b.kind, b.slot, [](auto*& field) { field = nullptr; });
  bindings.clear();
}

// Linear search; the first binding for the control wins.
const control_binding* tavrin_ui::binding_of(const VSTGUI::CControl* bound) const {
  for (const control_binding& b : bindings)
    if (b.control == bound) return &b;
  return nullptr;
}

// The first binding of that kind and slot, or null when there is none.
VSTGUI::CControl* tavrin_ui::control(control_kind kind, std::size_t slot) const {
  for (const control_binding& b : bindings)
    if (b.kind == kind && b.slot == slot) return b.control;
  return nullptr;
}

// Null when the component is gone or is not a tavrin.
std::shared_ptr<tavrin> tavrin_ui::product() const {
  return std::dynamic_pointer_cast<tavrin>(component.lock());
}

// The name is built from the slot, counting from 1. For example, index 0 and "Enabled" give "LUT 1
// Enabled".
std::shared_ptr<iparameter_v1> tavrin_ui::get_param(const std::string& name, std::size_t index) const {
  const auto c = component.lock();
  if (!c) return nullptr;
  return c->get_parameter("LUT " + std::to_string(index + 1) + " " + name);
}

void tavrin_ui::valueChanged(VSTGUI::CControl* control) {
  if (control == nullptr) return;
  guarded("Editor control", [&] {
    const control_binding* bound = binding_of(control);
    if (bound == nullptr) return;
    const uid tag(static_cast<std::uint32_t>(control->getTag()));
    const float v = control->getValue();
    const int slot = static_cast<int>(bound->slot);
    // Pressing a load button only records the slot. The dialog runs later from idle(), and the
    // request is recorded even when the component is gone.
    if (bound->kind == control_kind::load_button && v > 0.5f) {
      load_index = slot;
      load_requested = true;
    }
    const auto c = product();
    if (!c) return;
    // Mute and solo are handled before the tag lookup, so they work even when the tag finds no
    // parameter.
    if (bound->kind == control_kind::enable_button) handle_mute(c.get(), slot, v > 0.5f);
    if (bound->kind == control_kind::solo_button) handle_solo(c.get(), slot, v > 0.5f);
    const auto parameter = c->get_parameter(tag);
    if (!parameter) return;
    switch (bound->kind) {
      case control_kind::load_button:
      case control_kind::name_field:
      case control_kind::solo_button:  // its parameter was set by handle_solo
        return;
      case control_kind::enable_button:
        if (auto p = typed<cparameter_boolean_v1>(parameter))
          p->set_value_normalized(v > 0.5f ? 1.f : 0.f, false);
        return;
      case control_kind::mix_switch:
        // Inverted, to match shown_value: the switch off (0.5 or below) writes 1, and on writes 0.
        set_int(parameter, v <= 0.5f ? 1 : 0);
        return;
      default:  // the sliders
        // The sliders write their control value unchanged into a continuous parameter.
        if (auto p = typed<cparameter_continuous_v1>(parameter)) p->set_value(v, false);
        return;
    }
  });
}

// Any change to an enable button ends an active solo. The selector becomes -1 and the old solo
// button is shown off, but the saved mute state is not put back. The slot and state arguments are
// unused.
void tavrin_ui::handle_mute(tavrin* c, int, bool) {
  if (c == nullptr) return;
  const auto solo = c->get_parameter("Solo Selector");
  const int old = int_value(solo);
  // No selector, or no solo active: nothing to end.
  if (!solo || old == -1) return;
  set_int(solo, -1);
  if (old >= 0 && old < static_cast<int>(editor_slot_count))
    show(solo_buttons[static_cast<std::size_t>(old)], 0);
}

// Starting a solo saves which slots are enabled and enables the chosen slot alone. Releasing the
// active solo puts the saved states back. Moving the solo to another slot disables the old one and
// keeps the saved mask. Turning off a button that is not the active solo changes nothing. A render
// is scheduled in every case.
void tavrin_ui::handle_solo(tavrin* c, int index, bool on) {
  if (c == nullptr) return;
  const auto solo = c->get_parameter("Solo Selector");
  const auto saved = c->get_parameter("Saved Mute State");
  const auto enabled = [&](int i) { return get_param("Enabled", static_cast<std::size_t>(i)); };
  const int sel = int_value(solo);
  if (solo && saved) {
    if (sel == -1 && on) {
      set_int(solo, index);
      int mask = 0;
      for (int i = 0; i < static_cast<int>(editor_slot_count); ++i) {
        const auto e = enabled(i);
        // Bit i is set when slot i is enabled. For example, slots 0 and 2 enabled give a mask of
        // 5, and soloing slot 1 then leaves only slot 1 enabled.
        if (e && stored_bool(e->get_param_value().value)) mask |= 1 << i;
        set_bool(e, i == index);
      }
      set_int(saved, mask);
    } else if (sel == index && !on) {
      const int mask = int_value(saved);
      // Slot i is enabled again exactly when bit i of the saved mask is set.
      for (int i = 0; i < static_cast<int>(editor_slot_count); ++i) set_bool(enabled(i), (mask >> i) & 1);
      set_int(solo, -1);
    } else if (on) {
      const int old = sel;
      // The mask is left as it was, so the later release restores the states from before the first
      // solo.
      set_int(solo, index);
      if (old >= 0 && old < static_cast<int>(editor_slot_count)) {
        show(solo_buttons[static_cast<std::size_t>(old)], 0);
        set_bool(enabled(old), false);
      }
      set_bool(enabled(index), true);
    }
  }
  if (const auto host = c->get_host()) host->schedule_render();
}

// The base class handles the parameter first. Afterwards the bound controls are updated only while
// a frame is open.
void tavrin_ui::set_control_from_parameter(std::shared_ptr<iparameter_v1> parameter, bool from_host) {
  cview_v1::set_control_from_parameter(parameter, from_host);
  if (!frame || !parameter) return;
  guarded("Editor update", [&] {
    const float value = control_value(parameter->get_param_value());
    const std::uint32_t id = parameter->get_uid().value();
    // Every solo button shares the Solo Selector's uid; any other parameter has one control.
    for (const control_binding& b : bindings) {
      if (static_cast<std::uint32_t>(b.control->getTag()) != id) continue;
      const std::optional<float> shown = shown_value(b, value);
      if (!shown) continue;
      show(b.control, *shown);
      // Stops after the first matching control, except for solo buttons, which all have to be
      // updated.
      if (b.kind != control_kind::solo_button) break;
    }
    // Changes from the host redraw the whole frame.
    if (from_host && frame) frame->invalid();
  });
}

// Shows in the slot's name field the file name after the last '/' of its LUT path, or after the
// last '\' when there is no '/'. For example, "/luts/warm.cube" shows "warm.cube". An empty path
// clears the field.
void tavrin_ui::sync_lut_state(tavrin* c, std::size_t index, bool) {
  if (c == nullptr || index >= editor_slot_count || name_fields[index] == nullptr) return;
  const std::string path = c->lut_path(index);
  CKVTextEdit* field = name_fields[index];
  if (path.empty()) {
    field->setText("");
    field->invalid();
    return;
  }
  std::size_t p = path.rfind('/');
  if (p == std::string::npos) p = path.rfind('\\');
  // A bare name without any separator leaves the field as it is.
  if (p == std::string::npos) return;
  field->setText(path.substr(p + 1));
  field->invalid();
}

void tavrin_ui::set_preview_image(image& rendered) {
  // The preview keeps its own copy; the next idle pass shows it.
  if (preview == nullptr) return;
  guarded("Editor preview", [&] { preview->setImage(rendered); });
}

// Pushes the preview's copy into its bitmap and runs at most one pending load dialog per pass. It
// always reports true.
bool tavrin_ui::idle() {
  guarded("Editor idle", [&] {
    cview_v1::idle();
    if (preview != nullptr) preview->updateBitmap();
    if (!frame) return;
    if (load_requested) {
      load_requested = false;
      if (const auto c = product()) run_load_dialog(*c);
    }
    // Dirty views are invalidated here only when VSTGUI does not already do so on the main thread.
    if (frame && !VSTGUI::CView::kDirtyCallAlwaysOnMainThread) frame->invalidateDirtyViews();
  });
  return true;
}

// Asks for one .3dl or .cube file and loads it into the slot that the last load button recorded.
// The slot is read after the dialog has returned, and the selector is released before loading.
void tavrin_ui::run_load_dialog(tavrin& c) {
  const language_id language = language_of(c);
  VSTGUI::SharedPointer<VSTGUI::CNewFileSelector> selector(
      VSTGUI::CNewFileSelector::create(frame, VSTGUI::CNewFileSelector::kSelectFile), false);
  if (!selector) return;
  selector->setTitle(localize(language, "{en:Load LUT}{de:LUT Laden}"));
  selector->setLanguage(language_code(language));
  selector->addFileExtension(VSTGUI::CFileExtension("3DL LUT", "3dl"));
  selector->addFileExtension(VSTGUI::CFileExtension("Cube LUT", "cube"));
  if (!selector->runModal() || selector->getNumSelectedFiles() == 0) return;
  const std::string path = selector->getSelectedFile(0);
  const int slot = load_index;
  selector.reset();

  // A file that cannot be read changes nothing of the slot or the mix; the user is told
  // which file failed and why.
  std::string failure;
  try {
    // A load that returns false gets a general message, and an exception gives its own text.
    // Either way the user sees the path and the reason.
    if (!c.load_lut(path, static_cast<std::size_t>(slot)))
      failure = localize(language,
                         "{en:The file cannot be opened or is not a .cube or .3dl file.}"
                         "{de:Die Datei lässt sich nicht öffnen oder ist keine .cube- oder .3dl-Datei.}");
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    const std::string text =
        localize(language,
                 "{en:The LUT file could not be loaded:}{de:Die LUT-Datei konnte nicht geladen werden:}") +
        "\n" + path + "\n\n" + failure;
    if (iutils* utils = iutils::get_instance()) utils->alert_box(host_window_of(c), c.get_name(), text, "");
  }
  // The name field is synced, a render is scheduled and `lut_changed` is set whether the load
  // succeeded or not.
  if (slot >= 0) sync_lut_state(&c, static_cast<std::size_t>(slot), false);
  if (const auto host = c.get_host()) host->schedule_render();
  lut_changed = true;
}

void tavrin_ui::close() {
  guarded("Editor close", [&] {
    close_frame();
    if (const auto c = product()) {
      // "Global Bypass" is set to false on each close.
      if (auto bypass =
              typed<cparameter_boolean_v1>(c->get_parameter(uid(std::string_view("Global Bypass")))))
        bypass->set_value(false, false);
      warn_premiere_pro(*c);
    }
    // The run's LUT changes have been warned about; a second close says nothing more.
    lut_changed = false;
  });
  cview_v1::close();
}

// Warns only when a LUT changed during this run and the host is Premiere Pro. The first stored
// byte under ppro_warning_key decides: 1 shows the warning. A missing or empty value is first
// stored as {1}.
void tavrin_ui::warn_premiere_pro(tavrin& c) {
  const auto host = c.get_host();
  if (!lut_changed || !host || host->get_type() != host_type_premiere) return;
  iutils* utils = iutils::get_instance();
  if (utils == nullptr) return;
  // Missing, empty or not stored as bytes: not set yet, so the warning is due.
  std::vector<u8> value{1};
  if (!utils->get_bytes(ppro_warning_key, value) || value.empty()) {
    value = {1};
    utils->set_bytes(ppro_warning_key, value);
  }
  if (value[0] != 1) return;
  const language_id language = host->get_language();
  const std::string text = localize(
      language,
      "{en:You changed at least one LUT. Please wait at least 5 seconds after closing the Plugin-GUI (and "
      "this "
      "warning) before saving the Premiere Pro project. Otherwise it can happen that the new LUT(s) are not "
      "saved "
      "within the project.}{de:Du hast wenigstens eine LUT neu geladen. Bitte warte nach dem Schließen der "
      "Plugin-GUI (und dieser Warnmeldung) wenigstens 5 Sekunden bevor du das Premiere Projekt speicherst. "
      "Anderenfalls kann es sein, dass die neu geladene(n) LUT(s) nicht mit im Projekt gespeichert werden.}");
  const std::string button =
      localize(language, "{en:OK and don't show again}{de:OK und Warnung nicht erneut zeigen}");
  const std::string title = c.get_vendor() + " " + c.get_name();
  // The second button stores a choice: closing the warning must not take it.
  if (!utils->alert_box(host_window_of(c), title, text, "", button, iutils::button_role::choice))
    utils->set_bytes(ppro_warning_key, {0});
}

}  // namespace kv1
