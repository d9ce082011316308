/*
 * Runs one loaded effect bundle as a simulated host: it keeps each instance's parameters and
 * sequence handle, sends commands through the bundle's entry point, and records what the effect
 * does for tests to check. The process-wide current_host pointer lets the callbacks reach this
 * object. command() copies an instance's parameters, runs the command and commits the copy
 * afterwards. A render goes begin_frame, then render_frame, then end_frame on a frame that holds
 * its own parameter copy. Each accessor takes mutex_, and the hook table has its own hooks_mutex_.
 */
#include <aex_sim/host.h>

#include "callbacks.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace aex_sim {
namespace {

// Set by the constructor and cleared by the destructor, so only one host exists at a time.
std::atomic<host*> current_host{nullptr};
// Per thread, so a test reads the errors of the frames its own thread rendered.
thread_local host::frame_errors last_frame_errors{};
// -1 means no command is running on this thread.
thread_local PF_Cmd running_command = -1;
// Only its address matters: it is the effect_ref for commands that have no instance.
char describe_token;

}  // namespace

host* host::current() { return current_host.load(); }

PF_Cmd host::command_in_progress() { return running_command; }

host::host(const std::string& bundle_path, host_mode mode)
    : mode_(mode), describe_ref_(reinterpret_cast<PF_ProgPtr>(&describe_token)) {
  host* expected = nullptr;
  // Claims the current_host slot before loading anything; a second host throws here and leaves the
  // first untouched.
  if (!current_host.compare_exchange_strong(expected, this)) {
    throw std::logic_error("one simulated host at a time");
  }
  appl_id_ = mode == host_mode::after_effects ? PF_APPL_ID_AFTER_EFFECTS
             : mode == host_mode::premiere    ? PF_APPL_ID_PREMIERE
                                              : 0x58585858;  // 'XXXX'
  library_ = dlopen(bundle_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    // Releases the slot so a later host can be made after a failed load.
    current_host = nullptr;
    throw std::runtime_error(std::string("cannot load bundle: ") + dlerror());
  }
  entry_ = reinterpret_cast<entry_point>(dlsym(library_, "EntryPointFunc"));
  if (entry_ == nullptr) {
    current_host = nullptr;
    throw std::runtime_error("bundle has no EntryPointFunc");
  }
}

// Frees every handle block that is still live, whether or not the effect disposed of it.
host::~host() {
  // The bundle stays loaded: its process-wide state lives on, as in a real host process.
  for (handle_block* block : handles_) {
    std::free(block->data);
    delete block;
  }
  current_host = nullptr;
}

void host::withhold_suite(const std::string& name, int version) {
  std::lock_guard lock(mutex_);
  withheld_.insert({name, version});
}

void host::offer_all_suites() {
  std::lock_guard lock(mutex_);
  withheld_.clear();
}

bool host::suites_balanced() const {
  std::lock_guard lock(mutex_);
  // Balanced only when every counter is zero; an empty map also counts as balanced.
  for (const auto& [suite, count] : acquired_) {
    if (count != 0) return false;
  }
  return true;
}

std::size_t host::times_asked(const std::string& name, int version) const {
  std::lock_guard lock(mutex_);
  const auto found = asked_.find({name, version});
  // A suite that was never asked for gives 0.
  return found != asked_.end() ? found->second : 0;
}

std::set<std::pair<std::string, int>> host::suites_asked() const {
  std::lock_guard lock(mutex_);
  std::set<std::pair<std::string, int>> suites;
  for (const auto& [suite, count] : asked_) suites.insert(suite);
  return suites;
}

host::instance_state& host::inst(int instance) const {
  std::lock_guard lock(mutex_);
  // Instances are never removed, so a number that add_instance returned stays valid.
  if (instance < 0 || instance >= static_cast<int>(instances_.size())) {
    throw std::out_of_range("no such instance");
  }
  // Instances are held by unique_ptr, so this reference and the effect_ref built from it stay
  // stable when instances_ grows.
  return *instances_[instance];
}

host::instance_state* host::instance_of(PF_ProgPtr effect_ref) {
  std::lock_guard lock(mutex_);
  for (const auto& s : instances_) {
    // Reverses make_in_data: an instance's effect_ref is the address of its instance_state.
    if (reinterpret_cast<PF_ProgPtr>(s.get()) == effect_ref) return s.get();
  }
  return nullptr;
}

PF_InData host::make_in_data(instance_state* s) const {
  PF_InData in{};
  in.inter = callbacks::interact();
  in.utils = callbacks::utils();
  // Without an instance the effect sees describe_ref_ and a single parameter, the input layer.
  in.effect_ref = s != nullptr ? reinterpret_cast<PF_ProgPtr>(s) : describe_ref_;
  in.appl_id = appl_id_;
  in.version = 0x000D0000;
  in.time_scale = 24;
  in.time_step = 1;
  in.pica_basicP = callbacks::broker();
  // Only the instance fields need the lock; the rest is fixed after construction.
  std::lock_guard lock(mutex_);
  in.num_params = s != nullptr ? static_cast<A_long>(s->params.size()) : 1;
  in.sequence_data = s != nullptr ? s->sequence : nullptr;
  return in;
}

PF_Err host::run(PF_Cmd cmd, PF_InData& in, PF_OutData& out, PF_ParamDef** params, PF_LayerDef* output,
                 void* extra) {
  // A hook may send a command from inside another one: the outer one runs again after it.
  const PF_Cmd outer = running_command;
  // The outer command is saved on the stack and restored afterwards, so nested commands on one
  // thread unwind correctly.
  running_command = cmd;
  const PF_Err err = entry_(cmd, &in, &out, params, output, extra);
  running_command = outer;
  return err;
}

PF_Err host::command(PF_Cmd cmd, int instance, void* extra, PF_LayerDef* output) {
  // A negative instance sends a global command that has no parameters, which gives the effect a
  // null params array.
  instance_state* s = instance >= 0 ? &inst(instance) : nullptr;
  PF_InData in = make_in_data(s);
  PF_OutData out{};
  std::vector<PF_ParamDef*> pointers;
  // Frames render on other threads meanwhile, each with the values of its own set-up: the
  // command gets a copy of the records, which replaces them when it returns, as a host
  // commits what a command changed.
  std::vector<PF_ParamDef> records;
  if (s != nullptr) {
    records = param_snapshot(instance);
    // The change flags report what the effect changed during this command only.
    for (PF_ParamDef& def : records) {
      def.uu.change_flags = PF_ChangeFlag_NONE;
      pointers.push_back(&def);
    }
  }
  const PF_Err err = run(cmd, in, out, pointers.empty() ? nullptr : pointers.data(), output, extra);
  std::lock_guard lock(mutex_);
  // The edited copy replaces the stored records, including edits the effect made during the
  // command.
  if (s != nullptr) s->params = std::move(records);
  last_out_ = out;
  if (cmd == PF_Cmd_GLOBAL_SETUP && err == PF_Err_NONE) {
    // Only a successful global setup sets the flags that renders() and render_frame() test.
    effect_flags_ = out.out_flags;
    effect_flags2_ = out.out_flags2;
  }
  if (s != nullptr) {
    switch (cmd) {
      case PF_Cmd_SEQUENCE_SETUP:
        // A failed setup leaves the instance without sequence data.
        if (err == PF_Err_NONE) s->sequence = out.sequence_data;
        break;
      case PF_Cmd_SEQUENCE_RESETUP:
      case PF_Cmd_SEQUENCE_FLATTEN:
        // Resetup and flatten keep the old handle unless the effect returned a new one.
        s->sequence = out.sequence_data != nullptr ? out.sequence_data : in.sequence_data;
        break;
      case PF_Cmd_SEQUENCE_SETDOWN:
        // A failed setdown leaves the handle with the instance.
        s->sequence = err == PF_Err_NONE ? nullptr : in.sequence_data;
        break;
      default:
        break;
    }
  }
  return err;
}

PF_Err host::params_setup() {
  {
    std::lock_guard lock(mutex_);
    // The effect describes its parameters afresh, so the earlier description, options button and
    // UI registration count are discarded first.
    described_.clear();
    options_button_.clear();
    ui_registrations_ = 0;
  }
  return command(PF_Cmd_PARAMS_SETUP);
}

PF_Err host::about(std::string& text) {
  const PF_Err err = command(PF_Cmd_ABOUT);
  std::lock_guard lock(mutex_);
  // Reads up to the first NUL, or the whole buffer when it has none.
  text.assign(last_out_.return_msg, strnlen(last_out_.return_msg, sizeof last_out_.return_msg));
  return err;
}

int host::add_instance() {
  std::lock_guard lock(mutex_);
  {
    auto s = std::make_unique<instance_state>();
    PF_ParamDef layer{};
    // Slot 0 is always the input layer; described parameters follow from index 1.
    layer.param_type = PF_Param_LAYER;
    s->params.push_back(layer);
    for (const described_param& d : described_) {
      PF_ParamDef def = d.def;
      def.uu.change_flags = PF_ChangeFlag_NONE;  // uu held the id only while describing
      // Name pointers refer to strings held in described_, not copies.
      if (def.param_type == PF_Param_POPUP) def.u.pd.u.namesptr = d.popup_names.c_str();
      if (def.param_type == PF_Param_CHECKBOX) def.u.bd.u.nameptr = d.box_name.c_str();
      s->params.push_back(def);
    }
    instances_.push_back(std::move(s));
  }
  // The new instance's number is its index.
  return static_cast<int>(instances_.size()) - 1;
}

int host::new_instance(PF_Err* err) {
  const int number = add_instance();
  // The instance is returned even when setup fails; the error goes to err only if it is non-null.
  const PF_Err e = command(PF_Cmd_SEQUENCE_SETUP, number);
  if (err != nullptr) *err = e;
  return number;
}

int host::open_instance(const std::vector<std::uint8_t>& sequence, PF_Err* err) {
  const int number = add_instance();
  // The handle is built from the saved bytes before resetup so the effect finds it in in_data.
  replace_sequence(number, sequence);
  const PF_Err e = resetup(number);
  if (err != nullptr) *err = e;
  return number;
}

PF_Handle host::sequence_handle(int instance) const {
  const instance_state& s = inst(instance);
  std::lock_guard lock(mutex_);
  return s.sequence;
}

std::vector<std::uint8_t> host::sequence_bytes(int instance) const {
  const instance_state& s = inst(instance);
  std::lock_guard lock(mutex_);
  PF_Handle h = s.sequence;
  if (h == nullptr) return {};
  // data is the block's first member, so the handle also addresses the block.
  const handle_block* block = reinterpret_cast<handle_block*>(h);
  const auto* data = static_cast<const std::uint8_t*>(block->data);
  return std::vector<std::uint8_t>(data, data + block->size);
}

void host::replace_sequence(int instance, const std::vector<std::uint8_t>& bytes) {
  instance_state& s = inst(instance);
  // Disposes any old handle first so it does not outlive the replacement.
  drop_sequence(instance);
  PF_Handle handle = callbacks::new_handle_with(bytes);
  std::lock_guard lock(mutex_);
  s.sequence = handle;
}

void host::drop_sequence(int instance) {
  instance_state& s = inst(instance);
  PF_Handle handle = nullptr;
  {
    std::lock_guard lock(mutex_);
    // The instance holds no handle once the lock is released; disposal happens outside the lock.
    std::swap(handle, s.sequence);
  }
  if (handle != nullptr) callbacks::dispose_handle(handle);
}

PF_ParamDef& host::param(int instance, int index) {
  instance_state& s = inst(instance);
  return s.params.at(index);
}

void host::set_value(int instance, int index, double value) {
  PF_ParamDef& def = param(instance, index);
  std::lock_guard lock(mutex_);
  switch (def.param_type) {
    case PF_Param_SLIDER:
      // Truncates toward zero: 2.9 becomes 2.
      def.u.sd.value = static_cast<A_long>(value);
      break;
    case PF_Param_CHECKBOX:
      // Any non-zero value turns the box on.
      def.u.bd.value = value != 0 ? 1 : 0;
      break;
    case PF_Param_POPUP:
      def.u.pd.value = static_cast<A_long>(value);
      break;
    case PF_Param_FLOAT_SLIDER:
      def.u.fs_d.value = value;
      break;
    default:
      throw std::invalid_argument("not a scalar parameter");
  }
}

PF_Err host::user_change(int instance, int index, double value) {
  set_value(instance, index, value);
  // Tells the effect which parameter changed, as a host does after a user edit.
  PF_UserChangedParamExtra extra{index};
  return command(PF_Cmd_USER_CHANGED_PARAM, instance, &extra);
}

PF_Err host::user_change_color(int instance, int index, PF_Pixel value) {
  {
    PF_ParamDef& def = param(instance, index);
    std::lock_guard lock(mutex_);
    def.u.cd.value = value;
  }
  PF_UserChangedParamExtra extra{index};
  return command(PF_Cmd_USER_CHANGED_PARAM, instance, &extra);
}

std::vector<PF_ParamDef> host::param_snapshot(int instance) const {
  instance_state& s = inst(instance);
  std::lock_guard lock(mutex_);
  return s.params;
}

bool host::renders(depth d) const {
  switch (d) {
    // Every effect takes 8-bit frames; the deeper depths need the flags from global setup.
    case depth::bits8:
      return true;
    case depth::bits16:
      return (effect_flags_.load() & PF_OutFlag_DEEP_COLOR_AWARE) != 0;
    case depth::bits32:
      return (effect_flags2_.load() & PF_OutFlag2_FLOAT_COLOR_AWARE) != 0;
  }
  return false;
}

void host::iterate_region(const PF_Rect& region) {
  std::lock_guard lock(mutex_);
  region_ = region;
  region_set_ = true;
}

// Clears the region, so later frames keep the extent hint the world already has.
void host::iterate_whole_output() { region_set_ = false; }

std::unique_ptr<host::frame> host::begin_frame(int instance, world& input, world& output, PF_Err* err) {
  // Checked before anything runs, so a refused depth leaves no frame and sends no command.
  if (!renders(input.pixel_depth()) || !renders(output.pixel_depth())) {
    // The host converts such frames to a depth the effect takes; a test that asks for one
    // expects the effect to take it.
    throw std::invalid_argument("the effect did not declare this depth");
  }
  if (region_set_) {
    std::lock_guard lock(mutex_);
    // Limits the effect to the requested region through the output's extent hint.
    output.pf().extent_hint = region_;
  }
  auto f = std::make_unique<frame>();
  f->instance = instance;
  // The frame owns its parameters, so later edits to the instance do not reach a render already
  // set up.
  f->params = param_snapshot(instance);
  f->params[0].u.ld = input.pf();
  // Pointers into f->params stay valid because the vector is never resized after this.
  for (PF_ParamDef& def : f->params) f->pointers.push_back(&def);
  f->output = &output;
  PF_InData in = make_in_data(&inst(instance));
  PF_OutData out{};
  const PF_Err e = run(PF_Cmd_FRAME_SETUP, in, out, f->pointers.data(), &output.pf(), nullptr);
  last_frame_errors.setup = e;
  if (err != nullptr) *err = e;
  // The hook runs even if frame setup failed, and the frame is returned regardless.
  reach(point::frame_set_up);
  return f;
}

void host::on(point where, std::function<void()> hook) {
  std::lock_guard lock(hooks_mutex_);
  hooks_.at(static_cast<std::size_t>(where)) =
      hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
}

void host::reach(point where) {
  std::shared_ptr<const std::function<void()>> hook;
  {
    std::lock_guard lock(hooks_mutex_);
    // The hook is copied under the lock and called outside it, so it may call on() or reach()
    // itself, and replacing it meanwhile does not destroy the running copy.
    hook = hooks_.at(static_cast<std::size_t>(where));
  }
  if (hook) (*hook)();
}

PF_Err host::render_frame(frame& f, int threads) {
  callbacks::set_iterate_threads(threads);
  PF_InData in = make_in_data(&inst(f.instance));
  PF_OutData out{};
  // Renders overlap only for an effect that declared threaded rendering.
  if (++active_renders_ > 1 && (effect_flags2_.load() & PF_OutFlag2_SUPPORTS_THREADED_RENDERING) == 0) {
    ++misuse_;
  }
  last_frame_errors.render = run(PF_Cmd_RENDER, in, out, f.pointers.data(), &f.output->pf(), nullptr);
  --active_renders_;
  return last_frame_errors.render;
}

PF_Err host::end_frame(frame& f) {
  PF_InData in = make_in_data(&inst(f.instance));
  PF_OutData out{};
  return last_frame_errors.setdown =
             run(PF_Cmd_FRAME_SETDOWN, in, out, f.pointers.data(), &f.output->pf(), nullptr);
}

PF_Err host::render(int instance, world& input, world& output, int threads) {
  PF_Err setup = PF_Err_NONE;
  const auto f = begin_frame(instance, input, output, &setup);
  const PF_Err rendered = render_frame(*f, threads);
  const PF_Err setdown = end_frame(*f);
  // All three steps run; the first error in setup, render, setdown order is returned.
  return setup != PF_Err_NONE ? setup : rendered != PF_Err_NONE ? rendered : setdown;
}

// Returns the errors of the last frame rendered on the calling thread.
host::frame_errors host::last_frame() const { return last_frame_errors; }

void host::set_current_frame(int instance, world* frame) {
  instance_state& s = inst(instance);
  std::lock_guard lock(mutex_);
  s.current_frame = frame;
}

// Squares each color channel in normalized terms and leaves alpha as it is.
void host::display_transform(aegp_world& w) {
  const std::size_t n = static_cast<std::size_t>(w.width) * w.height;
  if (w.type == AEGP_WorldType_32) {
    for (std::size_t i = 0; i < n; ++i) {
      PF_PixelFloat& p = w.pixels[i];
      p.red *= p.red;
      p.green *= p.green;
      p.blue *= p.blue;
    }
  } else if (w.type == AEGP_WorldType_16) {
    auto* p = reinterpret_cast<PF_Pixel16*>(w.pixels.data());
    // 16-bit channels run to 32768, and adding half of that rounds: 16384 gives 8192.
    auto sq = [](A_u_short v) { return static_cast<A_u_short>((std::uint32_t{v} * v + 16384) / 32768); };
    for (std::size_t i = 0; i < n; ++i) p[i] = {p[i].alpha, sq(p[i].red), sq(p[i].green), sq(p[i].blue)};
  } else {
    auto* p = reinterpret_cast<PF_Pixel*>(w.pixels.data());
    // Rounds to nearest: 128 gives (16384 + 127) / 255 = 64.
    auto sq = [](A_u_char v) { return static_cast<A_u_char>((unsigned{v} * v + 127) / 255); };
    for (std::size_t i = 0; i < n; ++i) p[i] = {p[i].alpha, sq(p[i].red), sq(p[i].green), sq(p[i].blue)};
  }
}

std::vector<host::xform_call> host::xform_calls() const {
  std::lock_guard lock(mutex_);
  return xform_calls_;
}

void* host::bundle_symbol(const char* name) const { return dlsym(library_, name); }

std::size_t host::live_render_options() const {
  std::lock_guard lock(mutex_);
  return render_options_.size();
}
std::size_t host::live_receipts() const {
  std::lock_guard lock(mutex_);
  return receipts_.size();
}
std::size_t host::live_checkouts() const {
  std::lock_guard lock(mutex_);
  return checkouts_.size();
}
std::size_t host::live_new_worlds() const {
  std::lock_guard lock(mutex_);
  return new_worlds_.size();
}
std::size_t host::handle_locks() const {
  std::lock_guard lock(mutex_);
  std::size_t locks = 0;
  for (const handle_block* b : handles_) locks += static_cast<std::size_t>(b->locks);
  return locks;
}

std::vector<stream_write> host::stream_writes() const {
  std::lock_guard lock(mutex_);
  return stream_writes_;
}

std::vector<ui_update> host::ui_updates() const {
  std::lock_guard lock(mutex_);
  return ui_updates_;
}

std::vector<dynamic_flag> host::dynamic_flags() const {
  std::lock_guard lock(mutex_);
  return dynamic_flags_;
}

void host::clear_records() {
  std::lock_guard lock(mutex_);
  stream_writes_.clear();
  ui_updates_.clear();
  dynamic_flags_.clear();
  xform_calls_.clear();
}

std::size_t host::live_handles() const {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

std::size_t host::live_aegp_worlds() const {
  std::lock_guard lock(mutex_);
  return live_aegp_worlds_.size();
}

std::size_t host::live_command_worlds() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  // Counts the worlds that still exist and were made outside global setup.
  for (const aegp_world* w : live_aegp_worlds_) count += w->made_in != PF_Cmd_GLOBAL_SETUP;
  return count;
}

const aegp_world* host::aegp_world_at(std::size_t creation_index) const {
  std::lock_guard lock(mutex_);
  // Worlds stay in creation order; an index past the end gives null.
  return creation_index < aegp_worlds_.size() ? aegp_worlds_[creation_index].get() : nullptr;
}

std::size_t host::aegp_worlds_created() const {
  std::lock_guard lock(mutex_);
  return aegp_worlds_.size();
}

}  // namespace aex_sim
