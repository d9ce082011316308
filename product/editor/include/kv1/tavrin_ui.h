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

  // The frame and the bound controls. The frame's view tree owns the controls; they are
  // set by init_view and valid until close.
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
  std::shared_ptr<tavrin> product() const;
  void run_load_dialog(tavrin& component);
  void warn_premiere_pro(tavrin& component);
  void close_frame();
};

// Installs the view factory for every tavrin component of the process (done once when the
// library is loaded; calling it again does nothing more).
void register_tavrin_ui();

}  // namespace kv1
