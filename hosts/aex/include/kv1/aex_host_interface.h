// The host object that the After Effects / Premiere Pro adapter gives every component it
// creates: the host application's identity and language, the queue of parameters changed
// inside the plug-in that still have to be written back to the host, and one enabled bit
// per parameter.
#pragma once

#include <AEGP_SuiteHandler.h>
#include <AE_Effect.h>
#include <AE_GeneralPlug.h>
#include <kv1/host.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kv1 {

class scoped_globals;

class aex_host_interface : public chost_v1 {
 public:
  // The application's kv1::host_type: 1 After Effects, 2 Premiere Pro, -1 until the global
  // set-up has recognised the host. Written on the host's main thread, read from any.
  static std::atomic<int> host_type;
  // The host application's name and version, refreshed from its main bundle by every
  // constructor; "Host" and 1.0.0.0 until one finds a bundle.
  static version host_version();
  static std::string host_name();

  explicit aex_host_interface(std::weak_ptr<icomponent_v1> component);

  kv1::host_type get_type() override;
  std::string get_vendor() override;
  std::string get_name() override;
  version get_version() override;
  // German when the system locale's language is German, else English.
  language_id get_language() override;
  bool get_host_window(void** out) override;
  // Events 0 and 4 keep param_enabled current; event 3 queues the parameter's index for
  // the write-back. Every event then goes to the default host.
  void notify(event e) override;
  // The running editor session's view has a working-to-view colour transform.
  bool has_working_color_profile() override;
  // A colour seen on the monitor becomes the working-space grid colour whose monitor
  // rendering is nearest; alpha stays. False outside an editor session.
  bool convert_to_working_color_profile(param_argb& color) override;
  // Converts an 8-bit, 15-bit or float ARGB image in place through the view's transform.
  // False outside an editor session, for other formats, or when the transform fails.
  bool convert_to_monitor_color_profile(image& img) override;

  // The running editor session's context (null when none runs). Main thread.
  void set_globals(scoped_globals* globals);
  bool in_editor_session() const { return globals.load() != nullptr; }

  // The smallest queued parameter index, removed from the queue; -1 when the queue is empty.
  int pop_dirty_param();
  // Bit i: parameter i is enabled. Empty until the component has been initialised.
  std::vector<bool> enabled_bits() const;

 private:
  int index_of(icomponent_v1& component, uid id);

  std::vector<bool> param_enabled;
  mutable std::mutex param_enabled_mutex;
  std::set<int> dirty_params;
  std::mutex dirty_params_mutex;
  std::atomic<scoped_globals*> globals{nullptr};
};

// The editor session's After Effects context, built on the dialog command's stack: the
// effect, the input frame (rendered upstream of the effect in After Effects, the checked-out
// input layer in Premiere Pro), an output world of its size and depth, and the active view
// with its colour transform. Registers itself with the host object for its lifetime and
// gives back everything it acquired when it goes. Every suite it needs is acquired before
// the first object is taken, so a host that lacks one ends the command with the suite
// handler's error and nothing held, and the release can never fail for want of a suite.
class scoped_globals {
 public:
  // Throws PF_Err_BAD_CALLBACK_PARAM when a suite it needs is missing.
  scoped_globals(PF_InData* in_data, aex_host_interface* host);
  ~scoped_globals();
  scoped_globals(const scoped_globals&) = delete;
  scoped_globals& operator=(const scoped_globals&) = delete;

  AEGP_SuiteHandler& getSuiteHandler() { return suites; }
  PF_EffectWorld& getInputLayer() { return input_layer; }
  PF_EffectWorld& getOutputLayer() { return output_layer; }
  bool getHasProfile() const { return has_profile != 0; }
  AEGP_ItemViewP getMRUView() const { return mru_view; }
  const PF_PixelFloat* getMonitorRGBPtr32() const { return monitor_rgb; }
  // The kv1::image_format of the input and output worlds' pixels: argb8, argb15 or argb32f.
  std::uint32_t getInputFormat() const { return input_format; }
  std::uint32_t getOutputFormat() const { return output_format; }

 private:
  void acquire(PF_InData* in_data);
  // The input frame and the output world; every suite it uses is acquired already.
  void acquire_frame(PF_InData* in_data);
  // Gives back what was taken, each through the suite table it was taken with; asks the
  // host for no suite.
  void release() noexcept;

  PF_InData* in_data;
  AEGP_SuiteHandler suites;
  aex_host_interface* host;
  bool effect_ok = false;
  AEGP_EffectRefH effect = nullptr;
  AEGP_FrameReceiptH receipt = nullptr;
  AEGP_WorldH output_world = nullptr;
  PF_ParamDef input_param{};
  bool input_checked_out = false;
  bool output_from_new_world = false;
  PF_EffectWorld input_layer{};
  PF_EffectWorld output_layer{};
  A_Boolean has_profile = 0;
  AEGP_ItemViewP mru_view = nullptr;
  PF_PixelFloat* monitor_rgb = nullptr;
  std::uint32_t input_format = 0;
  std::uint32_t output_format = 0;
  // Acquired before anything that goes back through them is taken.
  const AEGP_EffectSuite1* effect_suite = nullptr;
  const AEGP_WorldSuite3* world_suite = nullptr;
  const AEGP_RenderSuite8* render_suite = nullptr;
};

}  // namespace kv1
