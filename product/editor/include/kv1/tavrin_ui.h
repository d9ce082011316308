// The product's editor view: builds the editor's frame in init_view, binds each control to
// one parameter of the product component (the control's tag is the parameter's uid), runs
// the solo and mute logic of the five LUT slots, loads LUT files from its idle and shows
// their names, and switches the bypass off when it closes.
//
// The component makes it through the factory of kv1/tavrin_view.h, which this library
// installs when it is loaded (register_tavrin_ui). The host adapters then call, on the
// editor's UI thread: get_rect, open(window), idle on every pass of their loop while
// is_open, and close after the loop. Nothing that goes wrong inside reaches the caller:
// idle, close and the toolkit callbacks catch every exception.
#pragma once

#include <kv1/tavrin_view.h>
#include <kv1/types.h>
#include <kv1/view.h>

#include <vstgui/lib/vstguibase.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace VSTGUI {
class CControl;
class CFrame;
class CHorizontalSwitch;
class CScrollView;
}  // namespace VSTGUI

namespace kv1 {

class CKVButton;
class CKVTextEdit;
class CFancySlider;
class CKVScrollView;
template <class EditorView>
class CKVImagePreview;
class tavrin;

inline constexpr std::size_t editor_slot_count = 5;

// Tags of the load buttons and name fields of slots 0 to 4: the uids of "LUT 1" to "LUT 5",
// which name no parameter (a load button pushes no undo state).
inline constexpr std::array<uid, editor_slot_count> load_button_tags{
    uid(std::string_view("LUT 1")), uid(std::string_view("LUT 2")), uid(std::string_view("LUT 3")),
    uid(std::string_view("LUT 4")), uid(std::string_view("LUT 5"))};

// What a bound control of the editor is. With a slot (0 to 4 for the per-slot kinds, 0 for
// the five single sliders) it names one control.
enum class control_kind : u8 {
  load_button,
  name_field,
  mix_switch,
  enable_button,
  solo_button,
  intensity_slider,
  master_average_slider,
  master_all_slider,
  protect_slider,
  boost_slider,
  hue_slider,
};

// The class of the controls of a kind.
template <control_kind Kind>
constexpr auto control_class_of() {
  if constexpr (Kind == control_kind::load_button || Kind == control_kind::enable_button ||
                Kind == control_kind::solo_button)
    return std::type_identity<CKVButton>{};
  else if constexpr (Kind == control_kind::name_field)
    return std::type_identity<CKVTextEdit>{};
  else if constexpr (Kind == control_kind::mix_switch)
    return std::type_identity<VSTGUI::CHorizontalSwitch>{};
  else
    return std::type_identity<CFancySlider>{};
}
template <control_kind Kind>
using control_class = typename decltype(control_class_of<Kind>())::type;

// One row of the view's binding table.
struct control_binding {
  VSTGUI::CControl* control = nullptr;
  control_kind kind{};
  std::size_t slot = 0;
};

// The settings key of the Premiere Pro warning (product suite): one byte, 1 show, 0 never.
inline constexpr const char* ppro_warning_key = "ppro_lut_saving_message";

class tavrin_ui : public cview_v1, public tavrin_view {
 public:
  explicit tavrin_ui(std::weak_ptr<icomponent_v1> component);
  ~tavrin_ui() override;
  tavrin_ui(const tavrin_ui&) = delete;
  tavrin_ui& operator=(const tavrin_ui&) = delete;

  void close() override;
  bool idle() override;
  void init_view() override;
  void set_control_from_parameter(std::shared_ptr<iparameter_v1> parameter, bool from_host) override;
  void valueChanged(VSTGUI::CControl* control) override;

  // tavrin_view
  void set_preview_image(image& preview) override;
  void sync_lut_state(tavrin* component, std::size_t index, bool unused) override;

  // The component's parameter "LUT <index + 1> <name>"; empty when there is none.
  std::shared_ptr<iparameter_v1> get_param(const std::string& name, std::size_t index) const;
  // An enable button was pressed: a running solo ends, the slots stay as they are.
  void handle_mute(tavrin* component, int unused_index, bool unused_on);
  // The solo button of slot index went on or off.
  void handle_solo(tavrin* component, int index, bool on);

  // The bound control of a kind and slot, found in the binding table; null before init_view,
  // after close, and for a slot that the kind does not have.
  VSTGUI::CControl* control(control_kind kind, std::size_t slot = 0) const;
  // The same control as its own class.
  template <control_kind Kind>
  control_class<Kind>* control(std::size_t slot = 0) const {
    return static_cast<control_class<Kind>*>(control(Kind, slot));
  }

  // The frame and the bound controls. The frame's view tree owns the controls; they are
  // set by init_view (through the binding table, which also fills these fields) and valid
  // until close.
  VSTGUI::SharedPointer<VSTGUI::CFrame> frame;
  std::array<CKVButton*, editor_slot_count> load_buttons{};
  std::array<CKVTextEdit*, editor_slot_count> name_fields{};
  std::array<VSTGUI::CHorizontalSwitch*, editor_slot_count> mix_switches{};
  std::array<CKVButton*, editor_slot_count> enable_buttons{};
  std::array<CKVButton*, editor_slot_count> solo_buttons{};
  std::array<CFancySlider*, editor_slot_count> intensity_sliders{};
  CFancySlider* master_average_slider = nullptr;
  CFancySlider* master_all_slider = nullptr;
  CFancySlider* protect_slider = nullptr;
  CFancySlider* boost_slider = nullptr;
  CFancySlider* hue_slider = nullptr;
  CKVImagePreview<tavrin_ui>* preview = nullptr;
  CKVScrollView* preview_scroll = nullptr;
  VSTGUI::CScrollView* lut_column = nullptr;

  bool load_requested = false;  // a load button was pressed; the next idle shows the dialog
  int load_index = -1;          // slot of the pending load
  bool lut_changed = false;     // a LUT file was chosen in this editor run

 private:
  // What the panel builders of init_view share: sizes, language, bitmaps and title font.
  struct layout;

  std::shared_ptr<tavrin> product() const;
  void run_load_dialog(tavrin& component);
  void warn_premiere_pro(tavrin& component);
  void close_frame();

  // Adds a control to the binding table and stores it in its field.
  template <control_kind Kind>
  void bind(control_class<Kind>* bound, std::size_t slot = 0) {
    add_binding(bound, Kind, slot);
  }
  void add_binding(VSTGUI::CControl* bound, control_kind kind, std::size_t slot);
  // Empties the table and every field it filled.
  void unbind_all();
  const control_binding* binding_of(const VSTGUI::CControl* bound) const;

  // The builders of init_view, one per part of the frame, called in this order.
  bool open_frame(double width, double height, double scale);
  void build_preview(const layout& l);
  void build_lut_column(const layout& l);
  void build_lut_panel(const layout& l, std::size_t slot);
  void build_master_panel(const layout& l);
  void build_skin_tone_panel(const layout& l);
  void build_top_strip(const layout& l);
  void build_toolbar(const layout& l);

  // Every bound control, in the order init_view creates them.
  std::vector<control_binding> bindings;
};

// Installs the view factory for every tavrin component of the process (done once when the
// library is loaded; calling it again does nothing more).
void register_tavrin_ui();

}  // namespace kv1
