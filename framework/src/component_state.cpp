// The parameter block of the component state, and the undo ring over whole states.
#include <kv1/component.h>
#include <kv1/bytes.h>

#include <algorithm>
#include <cstring>

namespace kv1 {

// Lays the block out as a header, with state_magic at byte 0 and the parameter count at byte 4,
// then one record per parameter index: its param_value followed by its uid value. The buffer
// starts zeroed, so the record of a missing parameter stays zero bytes; a count below 1 gives an
// empty vector.
std::vector<u8> ccomponent_v1::get_state() {
  const int n = get_parameter_count();
  if (n < 1) return {};
  std::vector<u8> block(state_header_size + state_record_size * static_cast<std::size_t>(n), 0);
  write_at(block, 0, state_magic);
  write_at(block, 4, static_cast<std::int32_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::size_t at = state_header_size + state_record_size * static_cast<std::size_t>(i);
    auto p = get_parameter(i);
    if (!p) continue;
    write_at(block, at, p->get_param_value());
    write_at(block, at + sizeof(param_value), p->get_uid().value());
  }
  return block;
}

std::size_t ccomponent_v1::get_state_size() {
  // A negative count is taken as 0, which gives the header size alone.
  return state_header_size + state_record_size * static_cast<std::size_t>(std::max(0, get_parameter_count()));
}

// Returns the length of the usable prefix: the header plus exactly the declared number of records,
// ignoring any bytes after it. A block no longer than the header, with another magic, or declaring
// more records than whole records fit is refused. A count of 0 or less gives the header alone, so
// set_state applies nothing and still succeeds.
std::optional<std::size_t> ccomponent_v1::parameter_block_length(const std::vector<u8>& block) {
  if (block.size() < state_header_size + 1) return std::nullopt;
  if (read_at<std::uint32_t>(block, 0) != state_magic) return std::nullopt;
  const std::int32_t n = read_at<std::int32_t>(block, 4);
  if (n <= 0) return state_header_size;
  const std::size_t records = (block.size() - state_header_size) / state_record_size;
  if (static_cast<std::size_t>(n) > records) return std::nullopt;
  return state_header_size + state_record_size * static_cast<std::size_t>(n);
}

bool ccomponent_v1::set_state(std::vector<u8>& block, bool from_host) {
  if (get_parameter_count() <= 0) return false;
  const auto length = parameter_block_length(block);
  if (!length) return false;
  const std::size_t n = (*length - state_header_size) / state_record_size;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = state_header_size + state_record_size * i;
    const param_value record = read_at<param_value>(block, at);
    const uid id(read_at<std::uint32_t>(block, at + sizeof(param_value)));
    if (auto p = get_parameter(id)) {
      const param_value own = p->get_param_value();
      // Only type and value come from the record, matched by uid rather than by position; range
      // and default stay the parameter's own.
      param_value pv = own;
      pv.type = record.type;
      pv.value = record.value;
      p->set_param_value(pv, from_host);
    } else {
      handle_unknown_parameter(id, record, from_host);
    }
  }
  return true;
}

void ccomponent_v1::save_cancel_state() { cancel_state = get_state(); }

// Oldest position still held: at most undo_ring_size positions up to top, never below bottom; with
// a ring of 10 and top 25 this is 16.
int ccomponent_v1::lowest_position() const {
  return std::max(bottom, top < undo_ring_size ? 0 : top - (undo_ring_size - 1));
}

int ccomponent_v1::save_state(bool push) {
  const int r = pos;
  auto v = get_view();
  // Nothing is stored while undo, redo or jump_undo_stack is restoring a slot.
  if (!v || !v->is_open() || in_undo || in_redo) return r;
  state_stack[static_cast<std::size_t>(pos % undo_ring_size)] = get_state();
  if (push) {
    ++pos;
    // A push discards any redo history above the new position.
    top = pos;
    count = std::min(pos, undo_ring_size);
    // The slot of the new position still holds an older position (or an earlier editor
    // session) until the edit stores its result there: make it a refused, empty block.
    state_stack[static_cast<std::size_t>(pos % undo_ring_size)].clear();
    bottom = std::max(bottom, pos - (undo_ring_size - 1));
  }
  return r;
}

bool ccomponent_v1::restore_slot(int position) {
  std::vector<u8> state = state_stack[static_cast<std::size_t>(position % undo_ring_size)];
  return set_state(state, false);
}

void ccomponent_v1::undo() {
  in_undo = true;
  if (pos > lowest_position()) {
    --pos;
    restore_slot(pos);
  }
  in_undo = false;
}

void ccomponent_v1::redo() {
  in_redo = true;
  if (pos < top) {
    ++pos;
    restore_slot(pos);
  }
  in_redo = false;
}

void ccomponent_v1::jump_undo_stack(int target) {
  if (target == pos) return;
  in_undo = target < pos;
  in_redo = target > pos;
  if (lowest_position() <= target && target <= top) {
    restore_slot(target);
    pos = target;
  }
  in_undo = false;
  in_redo = false;
}

// Only slot 0 needs clearing: the slot of every later position is cleared by the push in
// save_state before that position becomes reachable.
void ccomponent_v1::flush_state_stack() {
  top = 0;
  count = 0;
  pos = 0;
  bottom = 0;
  state_stack[0].clear();
}

}  // namespace kv1
