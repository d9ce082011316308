/*
 * Holds the simulated host's named OFX-style properties: each `property` carries a `kind` tag and
 * four vectors, of which only the one matching the tag is meant to be filled, and `property_set`
 * maps names to them. The C++-side getters and `set_*` calls serve the test code, returning zero,
 * empty or null defaults instead of errors and replacing a property outright. The `set`/`get`
 * templates serve the suite entry points with OFX status codes: `set` creates a property on first
 * write, grows its vector and refuses a change of type, and `get` checks name, type and index in
 * that order. The explicit instantiations at the end are the only element types these two
 * templates are built for.
 */
#include <ofxtest/host.h>

#include <type_traits>

namespace ofxtest {

std::size_t property::dimension() const {
  // The count comes from the vector named by the tag, so an entry written under one kind reports
  // only that kind's length.
  switch (type) {
    case kind::pointer:
      return pointers.size();
    case kind::string:
      return strings.size();
    case kind::real:
      return reals.size();
    case kind::integer:
      return ints.size();
  }
  // Reached only for a tag outside the four enumerators.
  return 0;
}

bool property_set::has(const std::string& name) const { return values.count(name) != 0; }

const property* property_set::find(const std::string& name) const {
  auto it = values.find(name);
  // The pointer stays usable while the entry stays in `values`; callers must not keep it past a
  // change to this set.
  return it == values.end() ? nullptr : &it->second;
}

std::size_t property_set::dimension(const std::string& name) const {
  const property* p = find(name);
  return p ? p->dimension() : 0;
}

int property_set::get_int(const std::string& name, int index) const {
  const property* p = find(name);
  // A missing name, another kind, or an index at or past the end all give 0, so the caller cannot
  // tell these cases from a stored 0.
  if (!p || p->type != property::kind::integer || index >= static_cast<int>(p->ints.size())) return 0;
  return p->ints[index];
}

double property_set::get_double(const std::string& name, int index) const {
  const property* p = find(name);
  // Same defaults as `get_int`: 0.0 when the name is missing, of another kind, or the index is at
  // or past the end.
  if (!p || p->type != property::kind::real || index >= static_cast<int>(p->reals.size())) return 0;
  return p->reals[index];
}

std::string property_set::get_string(const std::string& name, int index) const {
  const property* p = find(name);
  // An empty string for a missing name, another kind, or an index at or past the end.
  if (!p || p->type != property::kind::string || index >= static_cast<int>(p->strings.size())) return {};
  return p->strings[index];
}

void* property_set::get_pointer(const std::string& name, int index) const {
  const property* p = find(name);
  // Null for a missing name, another kind, or an index at or past the end.
  if (!p || p->type != property::kind::pointer || index >= static_cast<int>(p->pointers.size()))
    return nullptr;
  return p->pointers[index];
}

void property_set::set_int(const std::string& name, std::vector<int> v) {
  // `operator[]` inserts a default property for a new name; the reset below then clears the
  // vectors of any earlier kind so no stale values remain.
  property& p = values[name];
  p = property{};
  p.type = property::kind::integer;
  p.ints = std::move(v);
}
void property_set::set_double(const std::string& name, std::vector<double> v) {
  property& p = values[name];
  p = property{};
  p.type = property::kind::real;
  p.reals = std::move(v);
}
void property_set::set_string(const std::string& name, std::vector<std::string> v) {
  property& p = values[name];
  p = property{};
  p.type = property::kind::string;
  p.strings = std::move(v);
}
void property_set::set_pointer(const std::string& name, std::vector<void*> v) {
  property& p = values[name];
  p = property{};
  p.type = property::kind::pointer;
  p.pointers = std::move(v);
}

namespace {

template <class T>
constexpr property::kind kind_of() {
  // Any type other than the pointer, string and double cases maps to `integer`, so `int` lands
  // here.
  if constexpr (std::is_same_v<T, void*>)
    return property::kind::pointer;
  else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
    return property::kind::string;
  else if constexpr (std::is_same_v<T, double>)
    return property::kind::real;
  else
    return property::kind::integer;
}

template <class T>
auto& storage(property& p) {
  // Picks the same vector that `kind_of<T>` tags, so `set` and `get` agree on where a `T` lives.
  if constexpr (std::is_same_v<T, void*>)
    return p.pointers;
  else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
    return p.strings;
  else if constexpr (std::is_same_v<T, double>)
    return p.reals;
  else
    return p.ints;
}

}  // namespace

template <class T>
OfxStatus property_set::set(const char* name, int index, T value) {
  // Indices 0 to 64 are accepted; a write at index 3 into an empty vector resizes it to 4, leaving
  // entries 0 to 2 value-initialised (0, 0.0, null or empty).
  if (name == nullptr || index < 0 || index > 64) return kOfxStatErrBadIndex;
  auto it = values.find(name);
  if (it == values.end()) {
    it = values.emplace(name, property{}).first;
    // The first write fixes the property's kind; later writes of another type are refused with
    // `kOfxStatErrValue` rather than converted.
    it->second.type = kind_of<T>();
  } else if (it->second.type != kind_of<T>()) {
    return kOfxStatErrValue;
  }
  auto& v = storage<T>(it->second);
  if (static_cast<int>(v.size()) <= index) v.resize(index + 1);
  if constexpr (std::is_same_v<T, const char*>)
    v[index] = value ? value : "";
  else
    v[index] = value;
  return kOfxStatOK;
}

template <class T>
OfxStatus property_set::get(const char* name, int index, T* value) {
  if (name == nullptr || value == nullptr) return kOfxStatErrBadHandle;
  auto it = values.find(name);
  // An unknown name is reported before type or index, so a missing property never yields
  // `kOfxStatErrValue`.
  if (it == values.end()) return kOfxStatErrUnknown;
  if (it->second.type != kind_of<T>()) return kOfxStatErrValue;
  auto& v = storage<T>(it->second);
  if (index < 0 || index >= static_cast<int>(v.size())) return kOfxStatErrBadIndex;
  if constexpr (std::is_same_v<T, char*>)
    *value = v[index].data();
  else
    *value = v[index];
  return kOfxStatOK;
}

template OfxStatus property_set::set<void*>(const char*, int, void*);
template OfxStatus property_set::set<const char*>(const char*, int, const char*);
template OfxStatus property_set::set<double>(const char*, int, double);
template OfxStatus property_set::set<int>(const char*, int, int);
template OfxStatus property_set::get<void*>(const char*, int, void**);
template OfxStatus property_set::get<char*>(const char*, int, char**);
template OfxStatus property_set::get<double>(const char*, int, double*);
template OfxStatus property_set::get<int>(const char*, int, int*);

}  // namespace ofxtest
