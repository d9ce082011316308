/*
 * Base component. initialize keeps the host, runs the init_component hook, sends the initialize
 * event and then snapshots the state that reset_to_default restores. Parameters are looked up by
 * index, uid or name in the parameters list, and the bypass accessors act on the first parameter
 * flagged as bypass. The view is swapped and taken under view_mutex, so an old view is released
 * outside the lock. terminate undoes initialize: it drops the view before the terminate event and
 * releases the host last.
 */
#include <kv1/component.h>
#include <kv1/iutils.h>
#include <kv1/parameter.h>
#include <kv1/strings.h>

namespace kv1 {

// A weak definition, so a strong bundle_word elsewhere in the link replaces it and changes
// get_com_identifier.
__attribute__((weak)) const char* bundle_word() { return "tavrin"; }

ccomponent_v1::ccomponent_v1() { flush_state_stack(); }

ccomponent_v1::~ccomponent_v1() {
  cancel_state.clear();
  initial_state.clear();
  for (int i = undo_ring_size - 1; i >= 0; --i) std::vector<u8>().swap(state_stack[i]);
  while (!parameters.empty()) parameters.pop_back();
  take_view().reset();
  host.reset();
}

bool ccomponent_v1::query_interface(const std::string& name, iobject** out) {
  return answer_interface(this, ifc_id, name, out);
}

std::shared_ptr<iview_v1> ccomponent_v1::create_view() { return {}; }
std::string ccomponent_v1::get_name() { return "Tavrin"; }
std::string ccomponent_v1::get_vendor() { return "Korvane"; }
std::string ccomponent_v1::get_com_identifier() {
  return std::string("com.") + "korvane" + "." + bundle_word();
}
version ccomponent_v1::get_version() { return {3, 4, 0, 0}; }
std::shared_ptr<ihost_v1> ccomponent_v1::get_host() { return host; }

void ccomponent_v1::initialize(std::shared_ptr<ihost_v1> h) {
  if (!h) return;
  host = std::move(h);
  init_component();
  host->notify(event{event_initialize, invalid_uid, {}, {}});
  // The snapshot is taken after init_component and the initialize event, so it includes what they
  // set up.
  initial_state = get_state();
}

void ccomponent_v1::terminate() {
  // Without a host (never initialized, or already terminated) the call does nothing, so calling it
  // again is harmless.
  if (!host) return;
  take_view().reset();
  host->notify(event{event_terminate, invalid_uid, {}, {}});
  while (!parameters.empty()) parameters.erase(parameters.begin());
  host.reset();
}

void ccomponent_v1::init_component() {}

// A block that set_state would refuse is rejected here, so that callers can check a state
// (a preset, say) before they change anything else.
bool ccomponent_v1::is_state_rejected(std::vector<u8>& state, bool, std::string& reason) {
  reason.clear();
  // Only components with parameters check the block. The reason is in the host's language, or
  // English when there is no host.
  if (get_parameter_count() > 0 && !parameter_block_length(state)) {
    reason = localize(host ? host->get_language() : language_english,
                      "{en:The saved state is damaged or incomplete.}"
                      "{de:Der gespeicherte Zustand ist beschädigt oder unvollständig.}");
    return true;
  }
  return false;
}

int ccomponent_v1::get_parameter_count() { return static_cast<int>(parameters.size()); }

std::shared_ptr<iparameter_v1> ccomponent_v1::get_parameter(int index) {
  if (index < 0 || index >= get_parameter_count()) return {};
  return parameters[static_cast<std::size_t>(index)];
}

std::shared_ptr<iparameter_v1> ccomponent_v1::get_parameter(uid id) {
  // A linear scan where the first match wins. Null entries are skipped, and an unknown uid gives
  // an empty pointer.
  for (auto& p : parameters)
    if (p && p->get_uid() == id) return p;
  return {};
}

std::shared_ptr<iparameter_v1> ccomponent_v1::get_parameter(std::string name) {
  // The name is hashed to a uid, so lookups by name and by uid find the same parameter.
  return get_parameter(uid(name));
}

std::shared_ptr<iview_v1> ccomponent_v1::get_view() {
  std::lock_guard lock(view_mutex);
  return view;
}

void ccomponent_v1::set_view(std::shared_ptr<iview_v1> v) {
  {
    std::lock_guard lock(view_mutex);
    view.swap(v);
  }
  // v now holds the old view, released here, outside the lock: its destructor may call back.
}

std::shared_ptr<iview_v1> ccomponent_v1::take_view() {
  std::lock_guard lock(view_mutex);
  return std::move(view);
}

void ccomponent_v1::notify(event) {}
void ccomponent_v1::process_pixel(std::int64_t, std::int64_t, const argb_float&, argb_float&) {}

void ccomponent_v1::open_manual() {
  if (auto* utils = iutils::get_instance()) utils->open_url("https://www.korvane.com/manuals/18");
}

void ccomponent_v1::idle() {}

namespace {
std::shared_ptr<iparameter_v1> first_bypass(icomponent_v1& c) {
  for (int i = 0; i < c.get_parameter_count(); ++i) {
    auto p = c.get_parameter(i);
    if (p && (p->get_flags() & param_flag_bypass) != 0) return p;
  }
  return {};
}
}  // namespace

bool ccomponent_v1::has_bypass() { return first_bypass(*this) != nullptr; }

void ccomponent_v1::set_bypass(bool on) {
  auto p = first_bypass(*this);
  if (!p) return;
  param_value pv = p->get_param_value();
  // Only the value's first byte is rewritten; the default and range are kept from the current
  // record.
  pv.value.bytes[0] = on ? 1 : 0;
  p->set_param_value(pv, false);
}

bool ccomponent_v1::get_bypass() {
  auto p = first_bypass(*this);
  // Returns false when there is no bypass parameter; any non-zero stored byte counts as on.
  return p && stored_bool(p->get_param_value().value);
}

void ccomponent_v1::reset_to_default() {
  // Copied because set_state takes the block by non-const reference.
  std::vector<u8> state = initial_state;
  set_state(state, false);
}

void ccomponent_v1::cancel_effect() {
  if (host) host->notify(event{event_cancel_effect, invalid_uid, {}, {}});
  // The host hears of the cancel before the cancel state is restored.
  std::vector<u8> state = cancel_state;
  set_state(state, false);
}

void ccomponent_v1::handle_unknown_parameter(uid id, const param_value&, bool) {
  if (host) host->notify(event{event_unknown_parameter, id, {}, {}});
}

}  // namespace kv1
