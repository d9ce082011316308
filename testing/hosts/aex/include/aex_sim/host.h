// A simulated After Effects / Premiere Pro host. It loads a built effect bundle with dlopen,
// finds EntryPointFunc and plays the host's part of the command protocol: global set-up and
// set-down, parameter set-up, sequence data on real handles, frames rendered with the
// iteration callbacks on several threads, user-changed parameters, parameter streams and
// parameter UI updates, all recorded for the tests to inspect.
//
// After Effects mode offers every suite; Premiere Pro mode only those Premiere Pro has (the
// handle, ANSI and parameter-utility suites and a PF interface suite without AEGP effects).
// Any suite can be withheld to test the paths taken when a host lacks it.
//
// One host exists per process at a time (the handle suite's functions carry no context).
// Frames of any instances may be rendered from several threads at once while one other
// thread, as the host's main thread, sends every other command (parameter changes, flatten,
// re-set-up, the dialog), also for an instance whose frames are rendering.
//
// Options a test turns on make the host as demanding as a real one: frames for the editor
// handed over with their own row bytes (padded, negative) and depth (8, 16 or float bits),
// pixel iteration restricted to a region of the output.
#pragma once

#include <AE_Effect.h>
#include <AE_EffectSuites.h>
#include <AE_GeneralPlug.h>
#include <aex_sim/world.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace aex_sim {

enum class host_mode { after_effects, premiere, other };

using entry_point = PF_Err (*)(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*);

// One parameter as the effect described it.
struct described_param {
  PF_ParamDef def;
  std::string name;
  std::string popup_names;  // PF_Param_POPUP: the item texts joined by '|'
  std::string box_name;     // PF_Param_CHECKBOX: the box's label
};

struct stream_write {
  int instance;
  int index;
  AEGP_StreamVal2 value;
};

struct ui_update {
  int instance;
  int index;
  PF_ParamUIFlags ui_flags;
};

struct dynamic_flag {
  int instance;
  int index;
  AEGP_DynStreamFlags flag;
  bool set;
};

struct aegp_world {
  AEGP_WorldType type;
  A_long width, height;
  std::vector<PF_PixelFloat> pixels;  // enough for every type; rows are not padded
  // The command during which the world was made (-1: outside any command).
  PF_Cmd made_in = -1;
  // A rendered frame kept with its own row bytes (the host's frame layout option): its
  // bytes, the row bytes (negative: rows stored bottom-up) and where row 0 starts.
  std::vector<std::uint8_t> stored;
  A_long stored_row_bytes = 0;
  std::size_t stored_row0 = 0;
};

class host {
 public:
  host(const std::string& bundle_path, host_mode mode);
  ~host();
  host(const host&) = delete;
  host& operator=(const host&) = delete;

  host_mode mode() const { return mode_; }
  void withhold_suite(const std::string& name, int version);
  void offer_all_suites();
  // Every suite acquired through the broker has been released again.
  bool suites_balanced() const;
  // How often the effect asked the broker for a suite, whether it got it or not.
  std::size_t times_asked(const std::string& name, int version) const;
  // Every suite the effect has asked for, by name and version.
  std::set<std::pair<std::string, int>> suites_asked() const;

  // Sends one command to the effect as the host would, for an instance (or -1).
  PF_Err command(PF_Cmd cmd, int instance = -1, void* extra = nullptr, PF_LayerDef* output = nullptr);
  PF_Err global_setup() { return command(PF_Cmd_GLOBAL_SETUP); }
  PF_Err global_setdown() { return command(PF_Cmd_GLOBAL_SETDOWN); }
  PF_Err params_setup();
  PF_Err about(std::string& text);
  const PF_OutData& last_out() const { return last_out_; }

  // PARAMS_SETUP's results.
  const std::vector<described_param>& described() const { return described_; }
  const std::string& options_button_name() const { return options_button_; }
  int ui_registrations() const { return ui_registrations_; }
  const PF_CustomUIInfo& ui_info() const { return ui_info_; }

  // A new instance with the described defaults: SEQUENCE_SETUP. Returns its number.
  int new_instance(PF_Err* err = nullptr);
  // An instance opened from stored sequence data (a saved project or a copied instance):
  // the bytes go into a new handle of exactly their size, then SEQUENCE_RESETUP.
  int open_instance(const std::vector<std::uint8_t>& sequence, PF_Err* err = nullptr);
  PF_Err resetup(int instance) { return command(PF_Cmd_SEQUENCE_RESETUP, instance); }
  PF_Err flatten(int instance) { return command(PF_Cmd_SEQUENCE_FLATTEN, instance); }
  PF_Err setdown(int instance) { return command(PF_Cmd_SEQUENCE_SETDOWN, instance); }
  PF_Err update_params_ui(int instance) { return command(PF_Cmd_UPDATE_PARAMS_UI, instance); }
  PF_Err do_dialog(int instance) { return command(PF_Cmd_DO_DIALOG, instance); }

  // The instance's sequence data: a copy of its bytes, and a way to replace them (a new
  // handle of exactly the given size), as a damaged or foreign project would.
  PF_Handle sequence_handle(int instance) const;
  std::vector<std::uint8_t> sequence_bytes(int instance) const;
  void replace_sequence(int instance, const std::vector<std::uint8_t>& bytes);
  void drop_sequence(int instance);

  // The host's current record of parameter index (0 is the input layer).
  PF_ParamDef& param(int instance, int index);
  int param_count() const { return static_cast<int>(described_.size()) + 1; }
  // The user edits parameter index in the effect controls: its value changes and the effect
  // hears PF_Cmd_USER_CHANGED_PARAM.
  PF_Err user_change(int instance, int index, double value);
  PF_Err user_change_color(int instance, int index, PF_Pixel value);
  // Sets a value without telling the effect (a keyframe the host evaluates).
  void set_value(int instance, int index, double value);

  // FRAME_SETUP, RENDER (iterate over `threads` threads) and FRAME_SETDOWN for one frame.
  // Safe to call from several threads at once for different or the same instances; renders
  // that overlap count as misuse unless the effect declared threaded rendering.
  PF_Err render(int instance, world& input, world& output, int threads = 4);
  // The three frame commands one at a time, so that the frames of one instance can
  // interleave as under a host's threaded rendering: a frame's parameter values are those
  // at begin_frame, as a host hands each frame its own evaluated values.
  struct frame {
    int instance = -1;
    std::vector<PF_ParamDef> params;
    std::vector<PF_ParamDef*> pointers;
    world* output = nullptr;
  };
  std::unique_ptr<frame> begin_frame(int instance, world& input, world& output, PF_Err* err);
  PF_Err render_frame(frame& f, int threads = 4);
  PF_Err end_frame(frame& f);
  // The errors of the three frame commands of the last render on this thread.
  struct frame_errors {
    PF_Err setup, render, setdown;
  };
  frame_errors last_frame() const;

  // The frame the instance's layer shows at the current time: what the effect gets when it
  // renders or checks out its input outside a frame command (the editor's preview). Not
  // owned; null for none.
  void set_current_frame(int instance, world* frame);
  // The active viewer: without an active item, or with a view that has no colour
  // transform, the effect finds no display transform.
  void set_active_item(bool present) { active_item_ = present; }
  void set_view_has_transform(bool has) { view_has_transform_ = has; }
  // The view's display transform: each colour channel c in 0..1 becomes c², alpha stays.
  // Applied to 8-bit, 16-bit (0..32768) and float worlds in place.
  static void display_transform(aegp_world& w);
  struct xform_call {
    AEGP_WorldType type;
    A_long width, height;
  };
  std::vector<xform_call> xform_calls() const;
  // Off (the default): the frame the editor fetches is a copy with tight rows. On: it keeps
  // the current frame's own row bytes, padding and sign included. Its depth is always the
  // current frame's (a float frame stands for a 32-bit project).
  void keep_frame_layout(bool keep) { keep_frame_layout_ = keep; }
  // The pixel format the PF World Suite reports for the input frames the host checks out
  // (Premiere Pro's way of handing the current frame over); 0, the default, reports each
  // frame's own. Any other value stands for a format the effect may not know.
  void report_frame_format(PF_PixelFormat format) { frame_format_ = format; }
  // While set, the iteration callbacks cover only this region of the output when the effect
  // passes no area, as hosts do for the region of interest; frames get it as the output's
  // extent hint. An iteration whose progress range is not the number of rows it covers is
  // counted as misuse.
  void iterate_region(const PF_Rect& region);
  void iterate_whole_output();
  // The flags the effect declared at global set-up, and whether they let the host render
  // frames of a depth (8 bits always; 16 with deep colour, float with float colour).
  PF_OutFlags effect_flags() const { return effect_flags_.load(); }
  PF_OutFlags2 effect_flags2() const { return effect_flags2_.load(); }
  bool renders(depth d) const;
  // A symbol of the loaded bundle (test hooks), or null.
  void* bundle_symbol(const char* name) const;

  // Objects the effect acquired and has not given back: render options, frame receipts,
  // checked-out parameters, worlds made with new_world; and handle locks not yet undone.
  std::size_t live_render_options() const;
  std::size_t live_receipts() const;
  std::size_t live_checkouts() const;
  std::size_t live_new_worlds() const;
  std::size_t handle_locks() const;
  std::size_t checkouts_made() const { return checkouts_made_.load(); }
  std::size_t receipts_made() const { return receipts_made_.load(); }

  // Records.
  std::vector<stream_write> stream_writes() const;
  std::vector<ui_update> ui_updates() const;
  std::vector<dynamic_flag> dynamic_flags() const;
  void clear_records();
  std::size_t live_handles() const;
  std::size_t live_effects() const { return live_effects_.load(); }
  std::size_t live_streams() const { return live_streams_.load(); }
  std::size_t live_aegp_worlds() const;
  // AEGP worlds not given back that were made during a command other than the global set-up,
  // which makes the colour grid the effect keeps until the global set-down: every other world
  // (an output world, a rendered frame's) goes back before its command ends.
  std::size_t live_command_worlds() const;
  const aegp_world* aegp_world_at(std::size_t creation_index) const;
  std::size_t aegp_worlds_created() const;
  std::size_t pixels_processed() const { return pixels_processed_.load(); }
  // Calls with handles, effects, streams or worlds the host never handed out (or already
  // took back), and unlocks without a lock.
  std::size_t misuse() const { return misuse_.load(); }

  // Points in the host's own work at which a test runs code of its own, on the thread that
  // reaches the point, to force an interleaving of threads that timing alone gives only now
  // and then: a render held at pixels_begin while another thread sends its commands, say. A
  // hook stays until it is replaced or removed (an empty function); it may call the host.
  enum class point {
    frame_set_up,    // begin_frame: FRAME_SETUP has returned and RENDER is not sent yet
    pixels_begin,    // an iteration callback: the effect has handed over its input and the
                     // output, and no pixel is written yet
    suite_acquired,  // the effect has acquired a suite (in any command, on any thread)
  };
  void on(point where, std::function<void()> hook);

  // Faults to inject.
  void fail_add_param_at(int described_index) { fail_add_param_at_ = described_index; }
  void fail_stream_writes(bool fail) { fail_stream_writes_ = fail; }
  void fail_world_new(bool fail) { fail_world_new_ = fail; }
  void fail_stream_lookups(bool fail) { fail_stream_lookups_ = fail; }

  // Internals the suite and callback tables reach through the current host.
  static host* current();
  // The command the effect is running on the calling thread, or -1.
  static PF_Cmd command_in_progress();
  struct instance_state;
  struct handle_block;
  instance_state* instance_of(PF_ProgPtr effect_ref);

 private:
  friend struct callbacks;
  friend struct sim;

  int add_instance();
  // Runs the hook of a point, when there is one.
  void reach(point where);
  PF_InData make_in_data(instance_state* inst) const;
  PF_Err run(PF_Cmd cmd, PF_InData& in, PF_OutData& out, PF_ParamDef** params, PF_LayerDef* output,
             void* extra);
  instance_state& inst(int instance) const;
  std::vector<PF_ParamDef> param_snapshot(int instance) const;

  host_mode mode_;
  void* library_ = nullptr;
  entry_point entry_ = nullptr;
  A_long appl_id_ = 0;

  mutable std::mutex mutex_;  // guards everything below that render threads touch
  std::set<std::pair<std::string, int>> withheld_;
  std::map<std::pair<std::string, int>, int> acquired_;
  std::map<std::pair<std::string, int>, std::size_t> asked_;
  std::vector<described_param> described_;
  std::string options_button_;
  int ui_registrations_ = 0;
  PF_CustomUIInfo ui_info_{};
  std::vector<std::unique_ptr<instance_state>> instances_;
  std::vector<stream_write> stream_writes_;
  std::vector<ui_update> ui_updates_;
  std::vector<dynamic_flag> dynamic_flags_;
  std::set<handle_block*> handles_;
  std::vector<std::unique_ptr<aegp_world>> aegp_worlds_;
  std::set<aegp_world*> live_aegp_worlds_;
  std::atomic<std::size_t> live_effects_{0};
  std::atomic<std::size_t> live_streams_{0};
  std::atomic<std::size_t> pixels_processed_{0};
  std::atomic<std::size_t> misuse_{0};
  std::atomic<int> fail_add_param_at_{-1};
  std::atomic<bool> fail_stream_writes_{false};
  std::atomic<bool> fail_world_new_{false};
  std::atomic<bool> fail_stream_lookups_{false};
  std::atomic<bool> keep_frame_layout_{false};
  std::atomic<PF_PixelFormat> frame_format_{0};
  std::atomic<int> active_renders_{0};
  std::atomic<bool> region_set_{false};
  PF_Rect region_{};  // guarded by mutex_
  std::atomic<PF_OutFlags> effect_flags_{0};
  std::atomic<PF_OutFlags2> effect_flags2_{0};
  std::map<const void*, PF_PixelFormat> pixel_formats_;  // worlds the host handed out
  PF_OutData last_out_{};
  PF_ProgPtr describe_ref_;
  std::atomic<bool> active_item_{true};
  std::atomic<bool> view_has_transform_{true};
  std::vector<xform_call> xform_calls_;
  std::set<void*> render_options_;
  std::set<void*> receipts_;
  std::map<void*, std::vector<std::uint8_t>> checkouts_;  // layer data -> its buffer
  std::map<void*, std::vector<std::uint8_t>> new_worlds_;
  // The hooks, by point; their own lock, so that a hook may call the host.
  std::mutex hooks_mutex_;
  std::array<std::shared_ptr<const std::function<void()>>, 3> hooks_;
  std::atomic<std::size_t> checkouts_made_{0};
  std::atomic<std::size_t> receipts_made_{0};
};

// The values of a saved project: the instance's flattened sequence data and the host's
// parameter values. Written and read as a small text file.
struct project {
  std::vector<std::uint8_t> sequence;
  std::vector<std::pair<int, double>> values;  // index, value (sliders, popups, checkboxes)
};
bool save_project(const std::string& path, const project& p);
bool load_project(const std::string& path, project& p);
// The project of an instance after a flatten.
project snapshot_project(host& h, int instance);
// Applies a project's values to an instance without telling the effect.
void apply_values(host& h, int instance, const project& p);

}  // namespace aex_sim
