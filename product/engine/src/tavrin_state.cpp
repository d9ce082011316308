// The LUT block of the component state: after the parameter block, a header and one record
// per slot with its loaded flag, its 17^3 table and its file path.
#include <kv1/tavrin.h>
#include <kv1/bytes.h>
#include <kv1/strings.h>

#include <kv1/tavrin_view.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace kv1 {

namespace {

constexpr std::size_t flag_at = 4;
constexpr std::size_t table_at = 8;
constexpr std::size_t length_at = table_at + lut_state::table_bytes;
constexpr std::size_t path_at = length_at + 4;

// Number of slot records a LUT block at `offset` restores, after checking the whole block:
// its header, and every record it announces (at most five) present, with its magic and a
// path length that fits the field. Empty when the block must be refused.
std::optional<std::size_t> lut_records(const std::vector<u8>& state, std::size_t offset) {
  if (state.size() - offset < lut_state::block_header) return std::nullopt;
  if (read_at<std::uint32_t>(state, offset) != lut_state::block_magic) return std::nullopt;
  const std::size_t n = std::min<std::size_t>(read_at<std::uint32_t>(state, offset + 4), lut_slot_count);
  const std::size_t first = offset + lut_state::block_header;
  if ((state.size() - first) / lut_state::record_size < n) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = first + i * lut_state::record_size;
    if (read_at<std::uint32_t>(state, at) != lut_state::record_magic) return std::nullopt;
    if (read_at<std::uint32_t>(state, at + length_at) > lut_state::path_field) return std::nullopt;
  }
  return n;
}

}  // namespace

std::size_t tavrin::get_state_size() {
  return state_header_size +
         state_record_size * static_cast<std::size_t>(std::max(0, get_parameter_count())) +
         lut_state::block_size;
}

std::vector<u8> tavrin::get_state() {
  std::vector<u8> state = ccomponent_v1::get_state();
  const std::size_t offset = state.size();
  state.resize(offset + lut_state::block_size, 0);
  write_at(state, offset, lut_state::block_magic);
  write_at(state, offset + 4, static_cast<std::uint32_t>(lut_slot_count));
  const auto s = current_slots();
  for (std::size_t i = 0; i < lut_slot_count; ++i) {
    const std::size_t at = offset + lut_state::block_header + i * lut_state::record_size;
    write_at(state, at, lut_state::record_magic);
    state[at + flag_at] = s->loaded[i] ? 1 : 0;
    if (!s->loaded[i]) continue;
    std::memcpy(state.data() + at + table_at, s->table[i]->nodes.data(), lut_state::table_bytes);
    const std::size_t length = std::min(s->path[i].size(), lut_state::max_stored_path);
    write_at(state, at + length_at, static_cast<std::uint32_t>(length));
    std::memcpy(state.data() + at + path_at, s->path[i].data(), length);
  }
  return state;
}

bool tavrin::set_state(std::vector<u8>& state, bool from_host) {
  if (get_parameter_count() <= 0) return false;
  const auto parameter_block = parameter_block_length(state);
  if (!parameter_block) return false;
  const std::size_t offset = *parameter_block;
  std::optional<std::size_t> records = 0;
  if (state.size() > offset) {
    records = lut_records(state, offset);
    if (!records) return false;
  }
  if (!ccomponent_v1::set_state(state, from_host)) return false;
  if (state.size() <= offset) return true;
  return apply_lut_block(state, offset);
}

bool tavrin::is_state_rejected(std::vector<u8>& state, bool from_host, std::string& reason) {
  if (ccomponent_v1::is_state_rejected(state, from_host, reason)) return true;
  const auto parameter_block = parameter_block_length(state);
  if (parameter_block && state.size() > *parameter_block && !lut_records(state, *parameter_block)) {
    const auto h = get_host();
    reason = localize(h ? h->get_language() : language_english,
                      "{en:The saved LUTs are damaged or incomplete.}"
                      "{de:Die gespeicherten LUTs sind beschädigt oder unvollständig.}");
    return true;
  }
  return false;
}

bool tavrin::apply_lut_block(const std::vector<u8>& state, std::size_t offset) {
  const std::size_t n = *lut_records(state, offset);
  {
    std::lock_guard lock(rebuild_mutex);
    auto s = std::make_shared<slot_set>(*current_slots());
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = offset + lut_state::block_header + i * lut_state::record_size;
      const bool loaded = state[at + flag_at] != 0;
      const std::uint32_t length = read_at<std::uint32_t>(state, at + length_at);
      s->loaded[i] = loaded;
      s->path[i].assign(reinterpret_cast<const char*>(state.data() + at + path_at), length);
      if (loaded) {
        auto table = std::make_shared<lut_grid>();
        std::memcpy(table->nodes.data(), state.data() + at + table_at, lut_state::table_bytes);
        s->table[i] = std::move(table);
      } else {
        s->table[i] = identity_lut;
      }
    }
    publish_slots(std::move(s));
  }
  // The restored tables reach the mixed table at the next render set-up, also when the
  // block carried no parameter that would have asked for it.
  if (n > 0) mix_needed.store(true);
  const std::shared_ptr<iview_v1> v = get_view();
  if (auto* editor = dynamic_cast<tavrin_view*>(v.get()); editor != nullptr && v->is_open())
    for (std::size_t i = 0; i < n; ++i) editor->sync_lut_state(this, i, false);
  if (auto h = get_host()) h->schedule_render();
  return true;
}

}  // namespace kv1
