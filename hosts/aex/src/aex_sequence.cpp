/*
 * Keeps each effect instance's component behind the sequence-data handle: a 16-byte header (magic,
 * state size, registry id) followed by the component's state bytes. SequenceSetup creates and
 * registers a component and writes both parts. SequenceResetup finds or registers the component
 * for the stored id, restores its state, and resizes the block when the state size changed.
 * SequenceFlatten rewrites the state bytes in place, and SequenceSetdown disposes of the handle.
 * Other commands reach the component through find_component_direct or locked_sequence, both of
 * which look the header id up in the registry.
 */
#include <kv1/aex_entry.h>
#include <kv1/strings.h>

#include "aex_handlers.h"
#include "aex_state.h"

#include <algorithm>
#include <cstring>

namespace kv1::aex {
namespace {

// Sequence data: magic "aex1", state size S (i32), instance id (u64), then S state bytes.
constexpr std::uint32_t sequence_magic = 0x61657831u;
constexpr std::size_t header_size = 16;

// The fields give 4 + 4 + 8 bytes with no padding, which the static_assert checks. They are copied
// in host byte order.
struct header {
  std::uint32_t magic;
  std::int32_t state_size;
  std::uint64_t id;
};
static_assert(sizeof(header) == header_size);

// memcpy works at any alignment of the host's block. The caller must ensure at least header_size
// bytes are readable.
header read_header(const void* data) {
  header h;
  std::memcpy(&h, data, sizeof h);
  return h;
}

void write_header(void* data, const header& h) { std::memcpy(data, &h, sizeof h); }

// The size of a handle's block as the host reports it.
std::size_t handle_size(const PF_HandleSuite2& handles, PF_Handle handle) {
  // A missing callback yields 0, which the callers here treat as too small for a header.
  if (handles.host_get_handle_size == nullptr) return 0;
  return static_cast<std::size_t>(handles.host_get_handle_size(handle));
}

// The component registered for the header in data, when the block can hold a header.
std::shared_ptr<icomponent_v1> component_for(const void* data, std::size_t size) {
  if (data == nullptr || size < header_size) return nullptr;
  // Only the id is consulted; the magic and the state size are not checked here.
  return registry().find(read_header(data).id);
}

std::shared_ptr<icomponent_v1> new_shared_product() {
  return std::shared_ptr<icomponent_v1>(new_product_component());
}

// Gives the component its host interface, which is built with a reference back to the component.
void attach_host(const std::shared_ptr<icomponent_v1>& component) {
  component->initialize(std::make_shared<aex_host_interface>(component));
}

// Copies the state under render_mutex, so render commands holding the lock cannot change it
// mid-copy.
std::vector<u8> state_of(icomponent_v1& component) {
  std::lock_guard lock(render_mutex());
  return component.get_state();
}

}  // namespace

void replace_all(std::string& text, const std::string& what, const std::string& with) {
  // Searching resumes after the inserted text, so replacement text that contains what is not
  // replaced again. For example, "$plugin" replaced by "X $plugin" makes a single pass.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

void copy_bounded(char* dest, std::size_t capacity, const std::string& text) {
  // Copies at most capacity - 1 bytes and always terminates, while capacity 0 writes nothing. For
  // example, capacity 4 and "abcdef" give "abc".
  if (capacity == 0) return;
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

std::string legacy_parameters_message(const std::string& plugin_name, language_id language) {
  std::string message =
      "{en:Parameters from $plugin can't be converted. Your image could look wrong. Please use "
      "the version of $plugin you used to store the project or put a fresh instance to the "
      "clip. You can use the presets in the GUI to convert your settings.}{de:Die "
      "Einstellungen der alten $plugin Version konnten nicht geladen werden. Bitte nutze die "
      "alte Version oder ziehe eine neue Instanz des Plugins auf den Clip. Du kannst die "
      "Presets in der GUI verwenden um die Einstellungen zu konvertieren.}";
  // The plug-in name is substituted into both language variants before the text and language go to
  // localize.
  replace_all(message, "$plugin", plugin_name);
  return localize(language, message);
}

// Each call makes a new component with its own host interface. The component is not registered
// here.
std::shared_ptr<icomponent_v1> create_component() {
  std::shared_ptr<icomponent_v1> component = new_shared_product();
  attach_host(component);
  return component;
}

std::shared_ptr<icomponent_v1> find_component_direct(const PF_HandleSuite2& handles, PF_InData* in_data) {
  PF_Handle handle = in_data->sequence_data;
  // Returns null when there is no sequence data or the block is shorter than a header.
  if (handle == nullptr) return nullptr;
  return component_for(*handle, handle_size(handles, handle));
}

// The handle stays locked for the object's lifetime, so commands using component() run with the
// block locked. component_ stays null when there is no handle.
locked_sequence::locked_sequence(const PF_HandleSuite2& handles, PF_InData* in_data)
    : handles_(handles), handle_(in_data->sequence_data) {
  if (handle_ == nullptr) return;
  const void* data = handles_.host_lock_handle(handle_);
  component_ = component_for(data, handle_size(handles_, handle_));
}

locked_sequence::~locked_sequence() {
  if (handle_ != nullptr) handles_.host_unlock_handle(handle_);
}

PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const PF_HandleSuite2& handles = *suites.HandleSuite2();

  std::shared_ptr<icomponent_v1> component = create_component();
  const std::vector<u8> state = component->get_state();

  // The block is sized for the header plus the current state.
  PF_Handle handle = handles.host_new_handle(header_size + state.size());
  if (handle == nullptr) return PF_Err_OUT_OF_MEMORY;
  void* data = handles.host_lock_handle(handle);
  if (data == nullptr) {
    handles.host_unlock_handle(handle);
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  // The initial state goes in at once, so that a re-set-up of data that was never flattened
  // (a duplicated instance, an aborted save) restores a valid state.
  const std::uint64_t id = registry().assign_new_id(component);
  write_header(data, {sequence_magic, static_cast<std::int32_t>(state.size()), id});
  std::memcpy(static_cast<u8*>(data) + header_size, state.data(), state.size());

  out_data->sequence_data = handle;
  handles.host_unlock_handle(handle);
  return PF_Err_NONE;
}

PF_Err SequenceResetup(PF_InData* in_data, PF_OutData* out_data) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  if (in_data->sequence_data == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  const PF_HandleSuite2& handles = *suites.HandleSuite2();

  std::shared_ptr<icomponent_v1> component;
  std::int32_t stored_size = 0;
  {
    PF_Handle handle = in_data->sequence_data;
    const u8* data = static_cast<const u8*>(handles.host_lock_handle(handle));
    struct unlock_on_exit {
      const PF_HandleSuite2& handles;
      PF_Handle handle;
      ~unlock_on_exit() { handles.host_unlock_handle(handle); }
    } unlock{handles, handle};
    if (data == nullptr) return SequenceSetup(in_data, out_data);

    // The block comes from a project file: its header and the state size it announces must
    // lie within the block the host holds before anything of it is used.
    const std::size_t size = handle_size(handles, handle);
    if (size < header_size) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const header h = read_header(data);
    // A zero or negative size passes this check and reads no state bytes.
    if (h.state_size > 0 && static_cast<std::size_t>(h.state_size) > size - header_size) {
      return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    stored_size = h.state_size;

    // A registered id is trusted whatever the magic says; an unknown one needs the magic.
    component = registry().find(h.id);
    if (component == nullptr) {
      if (h.magic != sequence_magic) return PF_Err_INTERNAL_STRUCT_DAMAGED;
      bool assigned = false;
      // find_or_assign registers the fresh component under the stored id unless one is already
      // there. Only a newly assigned component gets a host attached.
      component = registry().find_or_assign(h.id, new_shared_product(), &assigned);
      if (assigned) attach_host(component);
    }

    std::vector<u8> state;
    // A zero or negative size leaves the vector empty, and that empty state still goes to
    // set_state.
    if (stored_size > 0) state.assign(data + header_size, data + header_size + stored_size);
    std::lock_guard lock(render_mutex());
    if (!component->set_state(state, true)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }

  // A state from a version with another parameter count has another size: the handle is
  // made to fit this component's state.
  const std::vector<u8> current = state_of(*component);
  // A negative stored size is always rewritten, as is any size that differs from the current
  // state's size.
  if (stored_size < 0 || current.size() != static_cast<std::size_t>(stored_size)) {
    if (handles.host_resize_handle(header_size + current.size(), &in_data->sequence_data) != PF_Err_NONE) {
      return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    if (void* data = handles.host_lock_handle(in_data->sequence_data)) {
      // The magic and id in the header are kept, and only the size and state bytes are rewritten.
      // This happens only when the resized block can hold them.
      if (handle_size(handles, in_data->sequence_data) >= header_size + current.size()) {
        header h = read_header(data);
        h.state_size = static_cast<std::int32_t>(current.size());
        write_header(data, h);
        std::memcpy(static_cast<u8*>(data) + header_size, current.data(), current.size());
      }
      handles.host_unlock_handle(in_data->sequence_data);
    }
  }

  const std::shared_ptr<ihost_v1> host = component->get_host();
  // When the host interface reports legacy parameters, an error message naming the component is
  // shown in the host's language.
  if (host != nullptr && host->has_legacy_parameters()) {
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    copy_bounded(out_data->return_msg, sizeof out_data->return_msg,
                 legacy_parameters_message(component->get_name(), host->get_language()));
  }
  out_data->sequence_data = in_data->sequence_data;
  return PF_Err_NONE;
}

PF_Err SequenceFlatten(PF_InData* in_data, PF_OutData* out_data) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const PF_HandleSuite2& handles = *suites.HandleSuite2();
  const std::shared_ptr<icomponent_v1> component = find_component_direct(handles, in_data);
  if (component == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

  PF_Handle handle = in_data->sequence_data;
  // A state whose size differs from the stored size fails here rather than being resized, because
  // flatten writes into the existing block.
  const header h = read_header(*handle);
  const std::vector<u8> state = state_of(*component);
  if (h.state_size < 0 || state.size() != static_cast<std::size_t>(h.state_size) ||
      handle_size(handles, handle) < header_size + state.size()) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  std::memcpy(static_cast<u8*>(*handle) + header_size, state.data(), state.size());
  out_data->sequence_data = handle;
  return PF_Err_NONE;
}

PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const PF_HandleSuite2& handles = *suites.HandleSuite2();
  // The handle is disposed of only when its header maps to a registered component.
  if (find_component_direct(handles, in_data) == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  handles.host_dispose_handle(in_data->sequence_data);
  in_data->sequence_data = nullptr;
  out_data->sequence_data = nullptr;
  return PF_Err_NONE;
}

}  // namespace kv1::aex
