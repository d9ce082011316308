/*
 * Implements the simulated host. Every handle given to the plug-in is the address of a
 * property_set, param_set, param, clip or effect, and from() or as_param casts it back.
 * fetch_suite hands out static suite tables whose functions reject null handles and then act
 * directly on those objects. The host itself owns its own property set, the image property sets it
 * hands out and the mutex-guarded counters and logs that tests read. An image exists from
 * clipGetImage until clipReleaseImage removes it from live_images, and each value the plug-in sets
 * goes both into the param and into the write log.
 */
#include <ofxtest/host.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ofxtest {

// ---------------------------------------------------------------- parameters

param::param(host* owner, std::string type_, std::string name_)
    : type(std::move(type_)), name(std::move(name_)), props(owner) {
  // Sized by type, so a value parameter always has exactly value_count slots; text and other types
  // without a value get an empty vector.
  value.assign(value_count(), 0.0);
}

// Any type not listed here, strings and custom parameters included, has no numeric value and
// answers 0.
int param::value_count() const {
  if (type == kOfxParamTypeInteger || type == kOfxParamTypeDouble || type == kOfxParamTypeBoolean ||
      type == kOfxParamTypeChoice)
    return 1;
  if (type == kOfxParamTypeRGBA) return 4;
  if (type == kOfxParamTypeRGB || type == kOfxParamTypeDouble3D || type == kOfxParamTypeInteger3D) return 3;
  if (type == kOfxParamTypeDouble2D || type == kOfxParamTypeInteger2D) return 2;
  return 0;
}

bool param::is_text() const { return type == kOfxParamTypeString || type == kOfxParamTypeCustom; }

// Decides whether varargs are read as int or as double, and whether keys are held or interpolated.
bool param::is_integral() const {
  return type == kOfxParamTypeInteger || type == kOfxParamTypeBoolean || type == kOfxParamTypeChoice ||
         type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D;
}

// Example with keys 0 → {0} and 10 → {100}: time 2.5 gives t 0.25 and {25} for a double, but {0}
// for an integer; time 15 gives {100}, time -5 gives {0}.
std::vector<double> param::value_at(double time) const {
  // A NaN time reads the plain value even when keys exist.
  if (keys.empty() || std::isnan(time)) return value;
  auto after = keys.lower_bound(time);
  // Past the last key, the last key's value is held.
  if (after == keys.end()) return std::prev(after)->second;
  // An exact key is returned as stored; before the first key, the first key's value is held.
  if (after->first == time || after == keys.begin()) return after->second;
  auto before = std::prev(after);
  if (is_integral()) return before->second;
  // Fraction of the way between the two surrounding keys, always strictly between 0 and 1 here.
  const double t = (time - before->first) / (after->first - before->first);
  std::vector<double> out(before->second.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = before->second[i] + (after->second[i] - before->second[i]) * t;
  return out;
}

// Linear search in definition order.
param* param_set::find(const std::string& name) {
  for (auto& p : ordered)
    if (p->name == name) return p.get();
  return nullptr;
}

// No duplicate check here; param_define rejects duplicate names before it calls this.
param& param_set::add(const std::string& type, const std::string& name) {
  ordered.push_back(std::make_unique<param>(owner, type, name));
  return *ordered.back();
}

clip* effect::find_clip(const std::string& name) {
  for (auto& c : clips)
    if (c->name == name) return c.get();
  return nullptr;
}

// ---------------------------------------------------------------- images

std::shared_ptr<image_spec> make_image(int depth, OfxRectI bounds, int padding, bool negative) {
  auto img = std::make_shared<image_spec>();
  img->depth = depth;
  img->bounds = bounds;
  img->row_padding = padding;
  img->negative_stride = negative;
  img->allocate();
  return img;
}

// Example: 61 × 37 at depth 8 with 12 bytes of padding gives 244 packed bytes, a stride of 256 and
// 9472 bytes of storage; bottom-up, row_bytes is -256 and first_row_offset is 256 × 36 = 9216.
void image_spec::allocate() {
  // Depths other than 8, 16 and 32 take 2 bytes a channel, which fits the "OfxBitDepthHalf" that
  // hand_out reports for them.
  const int bytes_per_channel = depth == 8 ? 1 : depth == 16 ? 2 : depth == 32 ? 4 : 2;
  const long long packed = static_cast<long long>(width()) * 4 * bytes_per_channel;
  const long long stride = packed + row_padding;
  storage.assign(static_cast<std::size_t>(stride * height()), 0);
  row_bytes = negative_stride ? -stride : stride;
  // Bottom-up images start at the last row of storage, so each higher y steps back by the stride;
  // an empty image keeps offset 0.
  first_row_offset = negative_stride && height() > 0 ? static_cast<std::size_t>(stride * (height() - 1)) : 0;
}

std::uint8_t* image_spec::pixel(int x, int y) {
  const int bytes_per_channel = depth == 8 ? 1 : depth == 16 ? 2 : depth == 32 ? 4 : 2;
  // x and y are image coordinates: (bounds.x1, bounds.y1) is the byte at first_row_offset, and the
  // signed row_bytes handles both row orders.
  const long long offset = static_cast<long long>(first_row_offset) +
                           static_cast<long long>(y - bounds.y1) * row_bytes +
                           static_cast<long long>(x - bounds.x1) * 4 * bytes_per_channel;
  return storage.data() + offset;
}

double image_spec::channel(int x, int y, int c) {
  std::uint8_t* p = pixel(x, y);
  // Values are raw: 255 in an 8-bit image reads as 255.0, not 1.0.
  if (depth == 8) return p[c];
  if (depth == 16) {
    std::uint16_t v;
    std::memcpy(&v, p + 2 * c, 2);
    return v;
  }
  float f;
  std::memcpy(&f, p + 4 * c, 4);
  return f;
}

void image_spec::set_channel(int x, int y, int c, double v) {
  std::uint8_t* p = pixel(x, y);
  if (depth == 8) {
    // The casts truncate toward zero and do not clamp, so callers pass values inside the channel's
    // range.
    p[c] = static_cast<std::uint8_t>(v);
  } else if (depth == 16) {
    const auto s = static_cast<std::uint16_t>(v);
    std::memcpy(p + 2 * c, &s, 2);
  } else {
    const auto f = static_cast<float>(v);
    std::memcpy(p + 4 * c, &f, 4);
  }
}

// ---------------------------------------------------------------- suites

namespace {

// Each wrapper answers kOfxStatErrBadHandle for a null handle and otherwise leaves typing and
// index checks to property_set::set and get.
OfxStatus prop_set_pointer(OfxPropertySetHandle h, const char* n, int i, void* v) {
  return h ? property_set::from(h)->set<void*>(n, i, v) : kOfxStatErrBadHandle;
}
OfxStatus prop_set_string(OfxPropertySetHandle h, const char* n, int i, const char* v) {
  return h ? property_set::from(h)->set<const char*>(n, i, v) : kOfxStatErrBadHandle;
}
OfxStatus prop_set_double(OfxPropertySetHandle h, const char* n, int i, double v) {
  return h ? property_set::from(h)->set<double>(n, i, v) : kOfxStatErrBadHandle;
}
OfxStatus prop_set_int(OfxPropertySetHandle h, const char* n, int i, int v) {
  return h ? property_set::from(h)->set<int>(n, i, v) : kOfxStatErrBadHandle;
}
template <class T, class V>
OfxStatus set_n(OfxPropertySetHandle h, const char* n, int count, const V* v) {
  // A count of 0 succeeds and changes nothing.
  if (!h || !v || count < 0) return kOfxStatErrBadHandle;
  for (int i = 0; i < count; ++i) {
    // Stops at the first failing index; the values already written stay.
    const OfxStatus s = property_set::from(h)->set<T>(n, i, v[i]);
    if (s != kOfxStatOK) return s;
  }
  return kOfxStatOK;
}
OfxStatus prop_set_pointer_n(OfxPropertySetHandle h, const char* n, int c, void* const* v) {
  return set_n<void*>(h, n, c, v);
}
OfxStatus prop_set_string_n(OfxPropertySetHandle h, const char* n, int c, const char* const* v) {
  return set_n<const char*>(h, n, c, v);
}
OfxStatus prop_set_double_n(OfxPropertySetHandle h, const char* n, int c, const double* v) {
  return set_n<double>(h, n, c, v);
}
OfxStatus prop_set_int_n(OfxPropertySetHandle h, const char* n, int c, const int* v) {
  return set_n<int>(h, n, c, v);
}
OfxStatus prop_get_pointer(OfxPropertySetHandle h, const char* n, int i, void** v) {
  return h ? property_set::from(h)->get<void*>(n, i, v) : kOfxStatErrBadHandle;
}
OfxStatus prop_get_string(OfxPropertySetHandle h, const char* n, int i, char** v) {
  return h ? property_set::from(h)->get<char*>(n, i, v) : kOfxStatErrBadHandle;
}
OfxStatus prop_get_double(OfxPropertySetHandle h, const char* n, int i, double* v) {
  return h ? property_set::from(h)->get<double>(n, i, v) : kOfxStatErrBadHandle;
}
OfxStatus prop_get_int(OfxPropertySetHandle h, const char* n, int i, int* v) {
  return h ? property_set::from(h)->get<int>(n, i, v) : kOfxStatErrBadHandle;
}
template <class T>
OfxStatus get_n(OfxPropertySetHandle h, const char* n, int count, T* v) {
  // The same rules as set_n: a count of 0 reads nothing, and the first failure stops the loop.
  if (!h || !v || count < 0) return kOfxStatErrBadHandle;
  for (int i = 0; i < count; ++i) {
    const OfxStatus s = property_set::from(h)->get<T>(n, i, v + i);
    if (s != kOfxStatOK) return s;
  }
  return kOfxStatOK;
}
OfxStatus prop_get_pointer_n(OfxPropertySetHandle h, const char* n, int c, void** v) {
  return get_n(h, n, c, v);
}
OfxStatus prop_get_string_n(OfxPropertySetHandle h, const char* n, int c, char** v) {
  return get_n(h, n, c, v);
}
OfxStatus prop_get_double_n(OfxPropertySetHandle h, const char* n, int c, double* v) {
  return get_n(h, n, c, v);
}
OfxStatus prop_get_int_n(OfxPropertySetHandle h, const char* n, int c, int* v) { return get_n(h, n, c, v); }
OfxStatus prop_reset(OfxPropertySetHandle h, const char* n) {
  if (!h || !n) return kOfxStatErrBadHandle;
  // Removes the property entirely, so it reads as missing afterwards; resetting an absent name
  // answers kOfxStatErrUnknown.
  return property_set::from(h)->values.erase(n) ? kOfxStatOK : kOfxStatErrUnknown;
}
OfxStatus prop_get_dimension(OfxPropertySetHandle h, const char* n, int* count) {
  if (!h || !n || !count) return kOfxStatErrBadHandle;
  const property* p = property_set::from(h)->find(n);
  if (!p) return kOfxStatErrUnknown;
  *count = static_cast<int>(p->dimension());
  return kOfxStatOK;
}

// Positional initialisation, so the order has to match the fields of OfxPropertySuiteV1.
const OfxPropertySuiteV1 property_suite = {
    prop_set_pointer,  prop_set_string,   prop_set_double,    prop_set_int,      prop_set_pointer_n,
    prop_set_string_n, prop_set_double_n, prop_set_int_n,     prop_get_pointer,  prop_get_string,
    prop_get_double,   prop_get_int,      prop_get_pointer_n, prop_get_string_n, prop_get_double_n,
    prop_get_int_n,    prop_reset,        prop_get_dimension};

// Parameters.

param* as_param(OfxParamHandle h) { return reinterpret_cast<param*>(h); }

OfxStatus param_define(OfxParamSetHandle set, const char* type, const char* name,
                       OfxPropertySetHandle* props) {
  if (!set || !type || !name) return kOfxStatErrBadHandle;
  param_set* s = param_set::from(set);
  // A duplicate is counted for tests and refused; the first definition stays untouched.
  if (s->find(name)) {
    s->owner->note_duplicate_define();
    return kOfxStatErrExists;
  }
  param& p = s->add(type, name);
  // Every parameter's own properties carry its type and name from the moment it is defined.
  p.props.set_string(kOfxParamPropType, {type});
  p.props.set_string(kOfxPropName, {name});
  if (props) *props = p.props.handle();
  return kOfxStatOK;
}

OfxStatus param_get_handle(OfxParamSetHandle set, const char* name, OfxParamHandle* out,
                           OfxPropertySetHandle* props) {
  if (!set || !name || !out) return kOfxStatErrBadHandle;
  param* p = param_set::from(set)->find(name);
  if (!p) return kOfxStatErrUnknown;
  *out = reinterpret_cast<OfxParamHandle>(p);
  if (props) *props = p->props.handle();
  return kOfxStatOK;
}

OfxStatus param_set_get_property_set(OfxParamSetHandle set, OfxPropertySetHandle* props) {
  if (!set || !props) return kOfxStatErrBadHandle;
  *props = param_set::from(set)->props.handle();
  return kOfxStatOK;
}

OfxStatus param_get_property_set(OfxParamHandle h, OfxPropertySetHandle* props) {
  if (!h || !props) return kOfxStatErrBadHandle;
  *props = as_param(h)->props.handle();
  return kOfxStatOK;
}

// Takes the values separately, so paramGetValue and paramGetValueAtTime share one decoding.
OfxStatus read_values(param& p, const std::vector<double>& v, va_list args) {
  if (p.is_text()) {
    char** out = va_arg(args, char**);
    if (!out) return kOfxStatErrBadHandle;
    *out = p.text.data();
    return kOfxStatOK;
  }
  if (p.value_count() == 0) return kOfxStatErrBadHandle;
  // One out-pointer per value, in order; a null pointer stops the read with the earlier outputs
  // already filled.
  for (double x : v) {
    if (p.is_integral()) {
      int* out = va_arg(args, int*);
      if (!out) return kOfxStatErrBadHandle;
      *out = static_cast<int>(x);
    } else {
      double* out = va_arg(args, double*);
      if (!out) return kOfxStatErrBadHandle;
      *out = x;
    }
  }
  return kOfxStatOK;
}

OfxStatus param_get_value(OfxParamHandle h, ...) {
  if (!h) return kOfxStatErrBadHandle;
  param& p = *as_param(h);
  va_list args;
  va_start(args, h);
  const OfxStatus s = read_values(p, p.value, args);
  va_end(args);
  return s;
}

OfxStatus param_get_value_at_time(OfxParamHandle h, OfxTime time, ...) {
  if (!h) return kOfxStatErrBadHandle;
  param& p = *as_param(h);
  va_list args;
  va_start(args, time);
  const OfxStatus s = read_values(p, p.value_at(time), args);
  va_end(args);
  return s;
}

// Derivatives and integrals are not simulated.
OfxStatus param_unsupported_derivative(OfxParamHandle, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus param_unsupported_integral(OfxParamHandle, OfxTime, OfxTime, ...) { return kOfxStatErrUnsupported; }

OfxStatus take_values(param& p, param_write& w, va_list args) {
  if (p.is_text()) {
    const char* t = va_arg(args, const char*);
    w.text = t ? t : "";
    return kOfxStatOK;
  }
  if (p.value_count() == 0) return kOfxStatErrBadHandle;
  for (int i = 0; i < p.value_count(); ++i)
    w.values.push_back(p.is_integral() ? va_arg(args, int) : va_arg(args, double));
  return kOfxStatOK;
}

OfxStatus param_set_value(OfxParamHandle h, ...) {
  if (!h) return kOfxStatErrBadHandle;
  param& p = *as_param(h);
  param_write w{p.name, false, 0.0, {}, {}};
  va_list args;
  va_start(args, h);
  const OfxStatus s = take_values(p, w, args);
  va_end(args);
  // On failure nothing is stored and nothing is logged.
  if (s != kOfxStatOK) return s;
  if (p.is_text())
    p.text = w.text;
  else
    p.value = w.values;
  // The write is logged on the host that built the parameter.
  p.props.owner->note_write(std::move(w));
  return kOfxStatOK;
}

OfxStatus param_set_value_at_time(OfxParamHandle h, OfxTime time, ...) {
  if (!h) return kOfxStatErrBadHandle;
  param& p = *as_param(h);
  if (p.is_text()) return kOfxStatErrUnsupported;
  param_write w{p.name, true, time, {}, {}};
  va_list args;
  va_start(args, time);
  const OfxStatus s = take_values(p, w, args);
  va_end(args);
  if (s != kOfxStatOK) return s;
  // Replaces any key already at this time. The plain value stays as it was, but value_at ignores
  // it as soon as a key exists.
  p.keys[time] = w.values;
  p.props.owner->note_write(std::move(w));
  return kOfxStatOK;
}

OfxStatus param_get_num_keys(OfxParamHandle h, unsigned int* n) {
  if (!h || !n) return kOfxStatErrBadHandle;
  *n = static_cast<unsigned int>(as_param(h)->keys.size());
  return kOfxStatOK;
}
OfxStatus param_get_key_time(OfxParamHandle h, unsigned int nth, OfxTime* time) {
  if (!h || !time) return kOfxStatErrBadHandle;
  auto& keys = as_param(h)->keys;
  if (nth >= keys.size()) return kOfxStatErrBadIndex;
  *time = std::next(keys.begin(), nth)->first;
  return kOfxStatOK;
}
// Direction 0 finds an exact time, above 0 the first key after it, below 0 the last key before it.
// Example with keys 0, 10, 20 and time 15: direction -1 gives index 1, direction 1 gives index 2
// and direction 0 fails.
OfxStatus param_get_key_index(OfxParamHandle h, OfxTime time, int direction, int* index) {
  if (!h || !index) return kOfxStatErrBadHandle;
  int i = 0;
  for (auto& [t, v] : as_param(h)->keys) {
    if ((direction == 0 && t == time) || (direction > 0 && t > time)) {
      *index = i;
      return kOfxStatOK;
    }
    if (direction < 0 && t >= time) {
      // There is no key before the time.
      if (i == 0) return kOfxStatFailed;
      *index = i - 1;
      return kOfxStatOK;
    }
    ++i;
  }
  // Every key lies before the time, so the last one is the answer.
  if (direction < 0 && i > 0) {
    *index = i - 1;
    return kOfxStatOK;
  }
  return kOfxStatFailed;
}
OfxStatus param_delete_key(OfxParamHandle h, OfxTime time) {
  if (!h) return kOfxStatErrBadHandle;
  // Only a key at exactly this time is deleted.
  return as_param(h)->keys.erase(time) ? kOfxStatOK : kOfxStatErrBadIndex;
}
OfxStatus param_delete_all_keys(OfxParamHandle h) {
  if (!h) return kOfxStatErrBadHandle;
  as_param(h)->keys.clear();
  return kOfxStatOK;
}
OfxStatus param_copy(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*) {
  return kOfxStatErrUnsupported;
}
// Edit brackets are accepted and have no effect.
OfxStatus param_edit_begin(OfxParamSetHandle, const char*) { return kOfxStatOK; }
OfxStatus param_edit_end(OfxParamSetHandle) { return kOfxStatOK; }

const OfxParameterSuiteV1 parameter_suite = {
    param_define,        param_get_handle,        param_set_get_property_set,   param_get_property_set,
    param_get_value,     param_get_value_at_time, param_unsupported_derivative, param_unsupported_integral,
    param_set_value,     param_set_value_at_time, param_get_num_keys,           param_get_key_time,
    param_get_key_index, param_delete_key,        param_delete_all_keys,        param_copy,
    param_edit_begin,    param_edit_end};

// Image effects.

OfxStatus get_property_set(OfxImageEffectHandle h, OfxPropertySetHandle* props) {
  if (!h || !props) return kOfxStatErrBadHandle;
  effect* e = effect::from(h);
  // Lets a test simulate a host that gives out no property set for an effect; the output is
  // cleared as well.
  if (e->no_property_set) {
    *props = nullptr;
    return kOfxStatErrBadHandle;
  }
  *props = e->props.handle();
  return kOfxStatOK;
}

OfxStatus get_param_set(OfxImageEffectHandle h, OfxParamSetHandle* set) {
  if (!h || !set) return kOfxStatErrBadHandle;
  *set = effect::from(h)->params.handle();
  return kOfxStatOK;
}

OfxStatus clip_define(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* props) {
  if (!h || !name) return kOfxStatErrBadHandle;
  effect* e = effect::from(h);
  // A duplicate clip is refused like a parameter, but it is not counted.
  if (e->find_clip(name)) return kOfxStatErrExists;
  e->clips.push_back(std::make_unique<clip>(e->owner, name));
  e->clips.back()->props.set_string(kOfxPropName, {name});
  if (props) *props = e->clips.back()->props.handle();
  return kOfxStatOK;
}

OfxStatus clip_get_handle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* out,
                          OfxPropertySetHandle* props) {
  if (!h || !name || !out) return kOfxStatErrBadHandle;
  clip* c = effect::from(h)->find_clip(name);
  if (!c) return kOfxStatErrUnknown;
  *out = c->handle();
  if (props) *props = c->props.handle();
  return kOfxStatOK;
}

OfxStatus clip_get_property_set(OfxImageClipHandle h, OfxPropertySetHandle* props) {
  if (!h || !props) return kOfxStatErrBadHandle;
  *props = clip::from(h)->props.handle();
  return kOfxStatOK;
}

OfxStatus clip_get_image(OfxImageClipHandle h, OfxTime time, const OfxRectD*, OfxPropertySetHandle* image) {
  if (!h || !image) return kOfxStatErrBadHandle;
  clip* c = clip::from(h);
  // The hook runs before the status and the pixels are checked, so it can change either one for
  // this very fetch.
  if (c->on_fetch) c->on_fetch();
  if (c->fetch_status != kOfxStatOK) return c->fetch_status;
  if (!c->pixels) return kOfxStatFailed;
  *image = c->props.owner->hand_out(*c, time);
  return kOfxStatOK;
}

OfxStatus clip_release_image(OfxPropertySetHandle image) {
  if (!image) return kOfxStatErrBadHandle;
  return property_set::from(image)->owner->release(image);
}

OfxStatus clip_get_rod(OfxImageClipHandle h, OfxTime, OfxRectD* bounds) {
  if (!h || !bounds) return kOfxStatErrBadHandle;
  clip* c = clip::from(h);
  if (!c->pixels) return kOfxStatFailed;
  const OfxRectI& b = c->pixels->bounds;
  *bounds = {double(b.x1), double(b.y1), double(b.x2), double(b.y2)};
  return kOfxStatOK;
}

// Tests set abort_value on the effect to make the plug-in see an abort request.
int effect_abort(OfxImageEffectHandle h) { return h ? effect::from(h)->abort_value : 0; }

OfxStatus image_memory_alloc(OfxImageEffectHandle, size_t n, OfxImageMemoryHandle* out) {
  if (!out) return kOfxStatErrBadHandle;
  *out = reinterpret_cast<OfxImageMemoryHandle>(std::malloc(n ? n : 1));
  return *out ? kOfxStatOK : kOfxStatErrMemory;
}
OfxStatus image_memory_free(OfxImageMemoryHandle m) {
  std::free(m);
  return kOfxStatOK;
}
OfxStatus image_memory_lock(OfxImageMemoryHandle m, void** out) {
  if (!m || !out) return kOfxStatErrBadHandle;
  *out = m;
  return kOfxStatOK;
}
OfxStatus image_memory_unlock(OfxImageMemoryHandle m) { return m ? kOfxStatOK : kOfxStatErrBadHandle; }

const OfxImageEffectSuiteV1 image_effect_suite = {
    get_property_set,  get_param_set,      clip_define,        clip_get_handle, clip_get_property_set,
    clip_get_image,    clip_release_image, clip_get_rod,       effect_abort,    image_memory_alloc,
    image_memory_free, image_memory_lock,  image_memory_unlock};

// Memory, threads, messages, interacts.

OfxStatus memory_alloc(void*, size_t n, void** out) {
  if (!out) return kOfxStatErrBadHandle;
  *out = std::malloc(n ? n : 1);
  return *out ? kOfxStatOK : kOfxStatErrMemory;
}
OfxStatus memory_free(void* p) {
  std::free(p);
  return kOfxStatOK;
}
const OfxMemorySuiteV1 memory_suite = {memory_alloc, memory_free};

thread_local unsigned int thread_index = 0;
thread_local bool spawned = false;

// Starts n threads, each with its own thread-local index and spawned flag, and returns only after
// all of them have finished. The calling thread keeps index 0 and reports not spawned.
OfxStatus multi_thread(OfxThreadFunctionV1 func, unsigned int n, void* arg) {
  if (!func || n == 0) return kOfxStatFailed;
  std::vector<std::thread> threads;
  for (unsigned int i = 0; i < n; ++i)
    threads.emplace_back([=] {
      thread_index = i;
      spawned = true;
      func(i, n, arg);
    });
  for (auto& t : threads) t.join();
  return kOfxStatOK;
}
OfxStatus multi_thread_num_cpus(unsigned int* n) {
  if (!n) return kOfxStatErrBadHandle;
  *n = std::max(1u, std::thread::hardware_concurrency());
  return kOfxStatOK;
}
OfxStatus multi_thread_index(unsigned int* i) {
  if (!i) return kOfxStatErrBadHandle;
  *i = thread_index;
  return kOfxStatOK;
}
int multi_thread_is_spawned() { return spawned ? 1 : 0; }
OfxStatus mutex_create(OfxMutexHandle* m, int) {
  if (!m) return kOfxStatErrBadHandle;
  *m = reinterpret_cast<OfxMutexHandle>(new std::recursive_mutex);
  return kOfxStatOK;
}
std::recursive_mutex* as_mutex(OfxMutexHandle m) { return reinterpret_cast<std::recursive_mutex*>(m); }
OfxStatus mutex_destroy(const OfxMutexHandle m) {
  delete as_mutex(m);
  return kOfxStatOK;
}
OfxStatus mutex_lock(const OfxMutexHandle m) {
  if (!m) return kOfxStatErrBadHandle;
  as_mutex(m)->lock();
  return kOfxStatOK;
}
OfxStatus mutex_unlock(const OfxMutexHandle m) {
  if (!m) return kOfxStatErrBadHandle;
  as_mutex(m)->unlock();
  return kOfxStatOK;
}
OfxStatus mutex_try_lock(const OfxMutexHandle m) {
  if (!m) return kOfxStatErrBadHandle;
  return as_mutex(m)->try_lock() ? kOfxStatOK : kOfxStatFailed;
}
const OfxMultiThreadSuiteV1 multi_thread_suite = {
    multi_thread,  multi_thread_num_cpus, multi_thread_index, multi_thread_is_spawned,
    mutex_create,  mutex_destroy,         mutex_lock,         mutex_unlock,
    mutex_try_lock};

// The host that receives messages: the one constructed last, since the message suite has no host
// handle to find one.
host* message_host = nullptr;

OfxStatus message(void*, const char* type, const char*, const char* format, ...) {
  if (!format) return kOfxStatErrBadHandle;
  // Longer messages are truncated to fit the 1023 characters of the buffer.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Logged as "type: text", with an empty type when none is given.
  if (message_host) message_host->note_message(std::string(type ? type : "") + ": " + text);
  return kOfxStatOK;
}
const OfxMessageSuiteV1 message_suite = {message};

// Interacts are not simulated.
OfxStatus interact_unsupported(OfxInteractHandle) { return kOfxStatErrUnsupported; }
OfxStatus interact_props(OfxInteractHandle, OfxPropertySetHandle*) { return kOfxStatErrUnsupported; }
const OfxInteractSuiteV1 interact_suite = {interact_unsupported, interact_unsupported, interact_props};

}  // namespace

// ---------------------------------------------------------------- host

host::host() : host_props(this) {
  host_props.set_string(kOfxPropType, {kOfxTypeImageEffectHost});
  host_props.set_string(kOfxPropName, {"com.korvane.testhost"});
  host_props.set_string(kOfxPropLabel, {"Test Host"});
  // The host handle is host_props, so fetch_suite can reach this object through the property set's
  // owner.
  record.host = host_props.handle();
  record.fetchSuite = &host::fetch_suite;
  message_host = this;
}

host::~host() {
  // Clears the message target only if no newer host has taken it over.
  if (message_host == this) message_host = nullptr;
}

const void* host::fetch_suite(OfxPropertySetHandle h, const char* name, int version) {
  // Only version 1 of each suite is offered.
  if (!h || !name || version != 1) return nullptr;
  host* self = property_set::from(h)->owner;
  // A suite a test has withheld is answered with null, just like an unknown one.
  if (!self || self->withheld.count(name)) return nullptr;
  const std::string n = name;
  if (n == kOfxPropertySuite) return &property_suite;
  if (n == kOfxParameterSuite) return &parameter_suite;
  if (n == kOfxImageEffectSuite) return &image_effect_suite;
  if (n == kOfxMemorySuite) return &memory_suite;
  if (n == kOfxMultiThreadSuite) return &multi_thread_suite;
  if (n == kOfxMessageSuite) return &message_suite;
  if (n == kOfxInteractSuite) return &interact_suite;
  return nullptr;
}

std::unique_ptr<effect> host::make_descriptor() {
  auto e = std::make_unique<effect>(this);
  e->props.set_string(kOfxPropType, {kOfxTypeImageEffect});
  return e;
}

// Parameters come in the descriptor's definition order, each one with a copy of all the
// descriptor's properties.
std::unique_ptr<effect> host::make_instance(effect& descriptor) {
  auto e = std::make_unique<effect>(this);
  e->props.set_string(kOfxPropType, {kOfxTypeImageEffectInstance});
  e->props.set_string(kOfxImageEffectPropContext, {kOfxImageEffectContextFilter});
  for (auto& d : descriptor.params.ordered) {
    param& p = e->params.add(d->type, d->name);
    for (auto& [k, v] : d->props.values) p.props.values[k] = v;
    const property* def = d->props.find(kOfxParamPropDefault);
    // Defaults fill at most value_count slots and no more than the default's dimension; integer
    // defaults are read from ints and all others from reals.
    if (def && p.value_count() > 0) {
      for (int i = 0; i < p.value_count() && i < static_cast<int>(def->dimension()); ++i)
        p.value[i] = def->type == property::kind::integer ? def->ints[i] : def->reals[i];
    } else if (def && p.is_text() && def->type == property::kind::string && !def->strings.empty()) {
      p.text = def->strings[0];
    }
  }
  // Clips are copied by name and properties only; an instance's clips start with no pixels.
  for (auto& d : descriptor.clips) {
    e->clips.push_back(std::make_unique<clip>(this, d->name));
    for (auto& [k, v] : d->props.values) e->clips.back()->props.values[k] = v;
  }
  return e;
}

OfxPropertySetHandle host::hand_out(clip& c, double time) {
  auto img = std::make_unique<property_set>(this);
  image_spec& px = *c.pixels;
  // Any depth other than 8, 16 or 32 is described as half.
  const char* depth = px.depth == 8    ? kOfxBitDepthByte
                      : px.depth == 16 ? kOfxBitDepthShort
                      : px.depth == 32 ? kOfxBitDepthFloat
                                       : kOfxBitDepthHalf;
  img->set_string(kOfxPropType, {kOfxTypeImage});
  img->set_string(kOfxImageEffectPropPixelDepth, {depth});
  img->set_string(kOfxImageEffectPropComponents, {px.components});
  img->set_int(kOfxImagePropBounds, {px.bounds.x1, px.bounds.y1, px.bounds.x2, px.bounds.y2});
  img->set_int(kOfxImagePropRegionOfDefinition, {px.bounds.x1, px.bounds.y1, px.bounds.x2, px.bounds.y2});
  // The signed stride is reported, so a bottom-up image shows negative row bytes.
  if (!px.row_bytes_missing) img->set_int(kOfxImagePropRowBytes, {static_cast<int>(px.row_bytes)});
  // Points into the clip's own storage rather than a copy; it is null when null_data is set.
  img->set_pointer(kOfxImagePropData, {px.data()});
  img->set_double(kOfxImagePropPixelAspectRatio, {1.0});
  img->set_double(kOfxPropTime, {time});
  // Only the counter and the map need the lock; the property set stays private until it is
  // inserted.
  std::lock_guard lock(mutex);
  ++fetched;
  OfxPropertySetHandle h = img->handle();
  // Keyed by its own address, which is also the handle, so release can find it again from the
  // handle alone.
  live_images.emplace(img.get(), std::move(img));
  return h;
}

OfxStatus host::release(OfxPropertySetHandle image) {
  std::lock_guard lock(mutex);
  auto it = live_images.find(property_set::from(image));
  if (it == live_images.end()) {
    // An unknown handle or a second release is counted instead of touching anything.
    ++bad;
    return kOfxStatErrBadHandle;
  }
  live_images.erase(it);
  ++released;
  return kOfxStatOK;
}

void host::note_write(param_write w) {
  std::lock_guard lock(mutex);
  write_log.push_back(std::move(w));
}
void host::note_duplicate_define() {
  std::lock_guard lock(mutex);
  ++duplicates;
}
void host::note_message(std::string text) {
  std::lock_guard lock(mutex);
  message_log.push_back(std::move(text));
}

int host::images_fetched() const {
  std::lock_guard lock(mutex);
  return fetched;
}
int host::images_released() const {
  std::lock_guard lock(mutex);
  return released;
}
int host::bad_releases() const {
  std::lock_guard lock(mutex);
  return bad;
}
int host::duplicate_defines() const {
  std::lock_guard lock(mutex);
  return duplicates;
}
// Returns a copy taken under the lock, so tests can read it while plug-in threads keep writing.
std::vector<param_write> host::writes() const {
  std::lock_guard lock(mutex);
  return write_log;
}
void host::clear_writes() {
  std::lock_guard lock(mutex);
  write_log.clear();
}
std::vector<std::string> host::messages() const {
  std::lock_guard lock(mutex);
  return message_log;
}

}  // namespace ofxtest
