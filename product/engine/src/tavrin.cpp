/*
 * Holds lut_slot_count LUT slots and mixes them into one published table that the pixel paths
 * read. Slot contents live in an immutable slot_set that is copied, changed and republished under
 * slots_mutex. rebuild_locked runs under rebuild_mutex, reads the parameters through
 * read_settings, and mixes the slot tables with the skin-tone tables into mixed, skipping the work
 * when last_mix already matches. Parameter changes only set mix_needed, so their rebuild waits for
 * the next render set-up, whereas load_lut rebuilds at once. Pixel calls reach the table through
 * mixed.acquire without taking a lock.
 */
#include <kv1/tavrin.h>

#include <kv1/image.h>
#include <kv1/lut_apply.h>
#include <kv1/lut_reader.h>
#include <kv1/skintone_data.h>
#include <kv1/tavrin_view.h>

#include <string>

namespace kv1 {

namespace {

std::atomic<tavrin_view_factory> view_factory{nullptr};

std::shared_ptr<const lut_grid> make_identity() {
  auto g = std::make_shared<lut_grid>();
  fill_identity_lut(*g);
  return g;
}

// Slots are shown counted from 1: slot 0 with "Intensity" gives "LUT 1 Intensity".
std::string slot_parameter(std::size_t slot, const char* what) {
  return "LUT " + std::to_string(slot + 1) + " " + what;
}

}  // namespace

void set_tavrin_view_factory(tavrin_view_factory factory) { view_factory.store(factory); }
tavrin_view_factory get_tavrin_view_factory() { return view_factory.load(); }

// Every slot starts out pointing at the same shared identity table.
tavrin::tavrin() : identity_lut(make_identity()) {
  auto s = std::make_shared<slot_set>();
  s->table.fill(identity_lut);
  slots = std::move(s);
}

tavrin::~tavrin() = default;

// Only lut_exporter is answered here; a null `out` or any other name goes to the base class.
bool tavrin::query_interface(const std::string& name, iobject** out) {
  if (out != nullptr && uid(name) == lut_exporter::ifc_id) {
    *out = static_cast<lut_exporter*>(this);
    return true;
  }
  return ccomponent_v1::query_interface(name, out);
}

// With no factory set, set_view still receives the null view.
std::shared_ptr<iview_v1> tavrin::create_view() {
  const std::weak_ptr<icomponent_v1> self(shared_from_this());
  const tavrin_view_factory factory = view_factory.load();
  std::shared_ptr<iview_v1> v = factory != nullptr ? factory(self) : nullptr;
  set_view(v);
  return v;
}

void tavrin::init_component() {
  const std::weak_ptr<icomponent_v1> self(shared_from_this());
  global_bypass = std::make_shared<tavrin_bypass_parameter>(self, "Global Bypass", false);
  parameters.push_back(global_bypass);
  for (std::size_t i = 0; i < lut_slot_count; ++i) {
    // Slots from index 3 on accept intensities down to -150, the first three only down to 0; all
    // default to 100.
    const float low = i < 3 ? 0.0f : -150.0f;
    intensity[i] =
        std::make_shared<cparameter_continuous_v1>(self, slot_parameter(i, "Intensity"), low, 150.0f, 100.0f);
    enabled[i] = std::make_shared<cparameter_boolean_v1>(self, slot_parameter(i, "Enabled"), true);
    mix_mode[i] =
        std::make_shared<tavrin_hidden_integral_param>(self, slot_parameter(i, "Mix Mode"), 0, 1, 0);
    parameters.push_back(intensity[i]);
    parameters.push_back(enabled[i]);
    parameters.push_back(mix_mode[i]);
  }
  solo_selector = std::make_shared<tavrin_hidden_integral_param>(self, "Solo Selector", -1, 4, -1);
  saved_mute_state = std::make_shared<tavrin_hidden_integral_param>(self, "Saved Mute State", 0, 31, 0);
  master_average = std::make_shared<cparameter_continuous_v1>(self, "Master Average", 0.0f, 150.0f, 100.0f);
  master_all = std::make_shared<cparameter_continuous_v1>(self, "Master All", 0.0f, 150.0f, 100.0f);
  protect_skin_tones =
      std::make_shared<cparameter_continuous_v1>(self, "Protect Skin Tones", 0.0f, 100.0f, 0.0f);
  boost_skin_tones =
      std::make_shared<cparameter_continuous_v1>(self, "Boost Skin Tones", -100.0f, 100.0f, 0.0f);
  skin_tone_hue = std::make_shared<cparameter_continuous_v1>(self, "Skin Tone Hue", -100.0f, 100.0f, 0.0f);
  for (const auto& p :
       {std::shared_ptr<iparameter_v1>(solo_selector), std::shared_ptr<iparameter_v1>(saved_mute_state),
        std::shared_ptr<iparameter_v1>(master_average), std::shared_ptr<iparameter_v1>(master_all),
        std::shared_ptr<iparameter_v1>(protect_skin_tones), std::shared_ptr<iparameter_v1>(boost_skin_tones),
        std::shared_ptr<iparameter_v1>(skin_tone_hue)})
    parameters.push_back(p);
}

std::shared_ptr<const tavrin::slot_set> tavrin::current_slots() const {
  std::lock_guard lock(slots_mutex);
  return slots;
}

void tavrin::publish_slots(std::shared_ptr<const slot_set> s) {
  std::lock_guard lock(slots_mutex);
  slots = std::move(s);
}

bool tavrin::lut_loaded(std::size_t slot) const {
  return slot < lut_slot_count && current_slots()->loaded[slot];
}

std::string tavrin::lut_path(std::size_t slot) const {
  return slot < lut_slot_count ? current_slots()->path[slot] : std::string();
}

std::shared_ptr<const lut_grid> tavrin::slot_lut(std::size_t slot) const {
  return slot < lut_slot_count ? current_slots()->table[slot] : nullptr;
}

bool tavrin::bypass_on() const {
  return global_bypass && stored_bool(global_bypass->get_param_value().value);
}

mix_settings tavrin::read_settings(const slot_set& s) const {
  mix_settings m;
  if (!master_average) return m;  // before init_component: no parameters, nothing to mix
  for (std::size_t i = 0; i < lut_slot_count; ++i) {
    // A slot takes part in the mix only when it is both loaded and enabled.
    m.member[i] = s.loaded[i] && stored_bool(enabled[i]->get_param_value().value);
    m.mix_mode[i] = static_cast<kv1::mix_mode>(mix_mode[i]->get_param_value().value.i);
    m.intensity[i] = intensity[i]->get_param_value().value.f;
  }
  m.master_average = master_average->get_value();
  m.master_all = master_all->get_value();
  m.protect_skin = protect_skin_tones->get_param_value().value.f;
  m.boost_skin = boost_skin_tones->get_param_value().value.f;
  m.skin_hue = skin_tone_hue->get_param_value().value.f;
  return m;
}

// With bypass honoured and on, the identity table is published once, and last_mix records the
// bypass so repeated calls do not republish it. Otherwise the mix is skipped when the slot_set
// pointer and the settings match the last mix, unless `force` is set.
void tavrin::rebuild_locked(bool honour_bypass, bool force) {
  if (honour_bypass && bypass_on()) {
    if (!(last_mix.valid && last_mix.bypass)) mixed.publish(*identity_lut);
    // Clearing the settings and slots here means that leaving bypass always mixes again.
    last_mix = {true, true, {}, nullptr};
    return;
  }
  std::shared_ptr<const slot_set> s = current_slots();
  const mix_settings settings = read_settings(*s);
  // The slot_set is compared by pointer, so any republish, even with equal content, causes a new
  // mix.
  if (!force && last_mix.valid && !last_mix.bypass && last_mix.slots == s &&
      last_mix.settings.same_as(settings))
    return;
  mix_tables tables;
  for (std::size_t i = 0; i < lut_slot_count; ++i) tables.slots[i] = s->table[i]->nodes.data();
  tables.sonnenbrand = skintone_lut_sonnenbrand_data.data();
  tables.gelbsucht = skintone_lut_gelbsucht_data.data();
  tables.select_skintones = lut_masks::select_skintones.data();
  tables.select_skintones_extreme = lut_masks::select_skintones_extreme.data();
  auto result = std::make_unique<lut_grid>();
  mix_lut_tables(tables, settings, result->nodes.data());
  mixed.publish(*result);
  last_mix = {true, false, settings, std::move(s)};
}

// Ignores bypass and the unchanged-input check, so this call always mixes the slots.
void tavrin::mix_luts() {
  std::lock_guard lock(rebuild_mutex);
  rebuild_locked(false, true);
}

void tavrin::notify(event e) {
  switch (e.type) {
    case event_initialize: {
      std::lock_guard lock(rebuild_mutex);
      // Resets every table to identity but keeps the loaded flags and paths copied from the
      // current set; clearing last_mix makes the next rebuild mix again.
      auto s = std::make_shared<slot_set>(*current_slots());
      s->table.fill(identity_lut);
      publish_slots(std::move(s));
      mixed.publish(*identity_lut);
      last_mix = {};
      break;
    }
    case event_param_changed_by_host:
    case event_param_changed:
      // A release store is enough: the set-up's exchange reads the latest value, and when it
      // reads this one it also sees the parameter value stored before it.
      mix_needed.store(true, std::memory_order_release);
      break;
    case event_render_setup:
      // The exchange clears the flag, so each request is consumed by exactly one set-up.
      if (mix_needed.exchange(false, std::memory_order_acq_rel)) {
        std::lock_guard lock(rebuild_mutex);
        rebuild_locked(true, false);
      }
      break;
    case event_render: {
      const std::shared_ptr<iview_v1> v = get_view();
      auto* editor = dynamic_cast<tavrin_view*>(v.get());
      // Previews go only to an open editor that is a tavrin_view, and only while the output image
      // still exists.
      if (editor == nullptr || !v->is_open()) break;
      if (const std::shared_ptr<image> preview = e.output.lock()) editor->set_preview_image(*preview);
      break;
    }
    default:
      break;
  }
}

bool tavrin::load_lut(const std::string& path, std::size_t slot) {
  if (slot >= lut_slot_count) return false;
  auto table = std::make_shared<lut_grid>();
  // The file is read before rebuild_mutex is taken, so a failed read changes nothing and a slow
  // one blocks no rebuild.
  if (!read_lut_file(path, *table)) return false;
  std::lock_guard lock(rebuild_mutex);
  auto s = std::make_shared<slot_set>(*current_slots());
  s->table[slot] = std::move(table);
  s->loaded[slot] = true;
  s->path[slot] = path;
  publish_slots(std::move(s));
  rebuild_locked(true, false);
  return true;
}

void tavrin::process_pixel(std::int64_t, std::int64_t, const argb_float& in, argb_float& out) {
  // Each pixel acquires the table; after the first call this is one load and a compare while the
  // table is unchanged.
  apply_lut_pixel(mixed.acquire()->grid.nodes.data(), in, out);
}

namespace {
lut_kernel_tables kernel_tables(const published_grid* p) { return {p->grid.nodes.data(), &p->kernel_grid}; }
}  // namespace

void tavrin::process_row_rgba32f(const float* in, float* out, std::size_t pixels) const {
  lut_kernels().rgba32f(kernel_tables(mixed.acquire()), in, out, pixels);
}
void tavrin::process_row_rgba8(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) const {
  lut_kernels().rgba8(kernel_tables(mixed.acquire()), in, out, pixels);
}
void tavrin::process_row_rgba16(const std::uint16_t* in, std::uint16_t* out, std::size_t pixels) const {
  lut_kernels().rgba16(kernel_tables(mixed.acquire()), in, out, pixels);
}
void tavrin::process_row_argb32f(const argb_float* in, argb_float* out, std::size_t pixels) const {
  lut_kernels().argb32f(kernel_tables(mixed.acquire()), in, out, pixels);
}

bool tavrin::get_lut(lut_argb_variable* out) {
  if (out == nullptr) return false;
  // Unlike acquire, the snapshot owns the table, so the copy stays valid whatever publish does
  // meanwhile.
  const auto table = mixed.snapshot();
  out->edge = lut_edge;
  out->nodes.assign(table->grid.nodes.begin(), table->grid.nodes.end());
  out->title.clear();
  return true;
}

}  // namespace kv1

// Returns a raw new component that the caller owns.
kv1::ccomponent_v1* create_ccomponent() { return new kv1::tavrin(); }
