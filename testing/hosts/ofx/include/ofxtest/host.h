// A simulated OFX host for tests: typed property sets, parameter sets with keyframes, clips
// that hand out images of a chosen depth, bounds and row stride, and the seven suites a
// plug-in fetches. It loads nothing itself; plugin_bundle (bundle.h) does that.
#pragma once

#include <ofx/core.h>
#include <ofx/image_effect.h>
#include <ofx/param.h>
#include <ofx/property.h>
#include <ofx/services.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ofxtest {

class host;

// One typed property. Its kind is fixed by the first set.
struct property {
  enum class kind { pointer, string, real, integer };
  kind type = kind::integer;
  std::vector<void*> pointers;
  std::vector<std::string> strings;
  std::vector<double> reals;
  std::vector<int> ints;

  std::size_t dimension() const;
};

class property_set {
 public:
  explicit property_set(host* owner = nullptr) : owner(owner) {}
  property_set(const property_set&) = delete;
  property_set& operator=(const property_set&) = delete;

  OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
  static property_set* from(OfxPropertySetHandle h) { return reinterpret_cast<property_set*>(h); }

  bool has(const std::string& name) const;
  const property* find(const std::string& name) const;
  std::size_t dimension(const std::string& name) const;

  // Test-side accessors; a missing value reads as 0, "" or null.
  int get_int(const std::string& name, int index = 0) const;
  double get_double(const std::string& name, int index = 0) const;
  std::string get_string(const std::string& name, int index = 0) const;
  void* get_pointer(const std::string& name, int index = 0) const;
  void set_int(const std::string& name, std::vector<int> values);
  void set_double(const std::string& name, std::vector<double> values);
  void set_string(const std::string& name, std::vector<std::string> values);
  void set_pointer(const std::string& name, std::vector<void*> values);

  // Suite-side access with OFX status codes.
  template <class T>
  OfxStatus set(const char* name, int index, T value);
  template <class T>
  OfxStatus get(const char* name, int index, T* value);

  host* const owner;
  std::map<std::string, property> values;
};

// One parameter of a descriptor or an instance.
struct param {
  param(host* owner, std::string type, std::string name);

  // Number of values paramGetValue reads or writes; 0 for types without a value.
  int value_count() const;
  bool is_text() const;
  bool is_integral() const;
  // The value at a time: the plain value without keys, else the keys interpolated
  // (linearly for doubles, held for integers and booleans).
  std::vector<double> value_at(double time) const;

  std::string type;
  std::string name;
  property_set props;
  std::vector<double> value;
  std::string text;
  std::map<double, std::vector<double>> keys;
};

class param_set {
 public:
  explicit param_set(host* owner) : owner(owner), props(owner) {}
  OfxParamSetHandle handle() { return reinterpret_cast<OfxParamSetHandle>(this); }
  static param_set* from(OfxParamSetHandle h) { return reinterpret_cast<param_set*>(h); }

  param* find(const std::string& name);
  param& add(const std::string& type, const std::string& name);

  host* const owner;
  property_set props;
  std::vector<std::unique_ptr<param>> ordered;
};

// Pixels of one clip at one time: RGBA at 8, 16 or 32 bits, any bounds, rows packed,
// padded (row bytes larger than a row) or stored bottom-up (negative row bytes).
struct image_spec {
  int depth = 32;  // 8, 16, 32; anything else is described as "OfxBitDepthHalf"
  OfxRectI bounds{0, 0, 0, 0};
  int row_padding = 0;  // extra bytes at the end of every row
  bool negative_stride = false;
  std::string components = kOfxImageComponentRGBA;
  bool null_data = false;
  bool row_bytes_missing = false;  // the image carries no kOfxImagePropRowBytes

  std::vector<std::uint8_t> storage;
  long long row_bytes = 0;
  std::size_t first_row_offset = 0;  // offset of row bounds.y1 in storage

  void allocate();
  int width() const { return bounds.x2 - bounds.x1; }
  int height() const { return bounds.y2 - bounds.y1; }
  std::uint8_t* pixel(int x, int y);
  void* data() { return null_data ? nullptr : storage.data() + first_row_offset; }
  // Channel c (0 R, 1 G, 2 B, 3 A) of pixel (x, y) as a float (integers unscaled).
  double channel(int x, int y, int c);
  void set_channel(int x, int y, int c, double v);
};

// An allocated image of that depth and bounds, with `padding` bytes after every row, stored
// bottom-up when `negative`.
std::shared_ptr<image_spec> make_image(int depth, OfxRectI bounds, int padding = 0, bool negative = false);

struct clip {
  clip(host* owner, std::string name) : name(std::move(name)), props(owner) {}
  OfxImageClipHandle handle() { return reinterpret_cast<OfxImageClipHandle>(this); }
  static clip* from(OfxImageClipHandle h) { return reinterpret_cast<clip*>(h); }

  std::string name;
  property_set props;
  std::shared_ptr<image_spec> pixels;  // what clipGetImage hands out; null: no image
  OfxStatus fetch_status = kOfxStatOK;
  // Called by clipGetImage before it answers (a test's way into the middle of a render).
  std::function<void()> on_fetch;
};

// An effect descriptor or instance.
struct effect {
  explicit effect(host* owner) : owner(owner), props(owner), params(owner) {}
  OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }
  static effect* from(OfxImageEffectHandle h) { return reinterpret_cast<effect*>(h); }

  clip* find_clip(const std::string& name);

  host* const owner;
  property_set props;
  param_set params;
  std::vector<std::unique_ptr<clip>> clips;
  int abort_value = 0;
  bool no_property_set = false;
};

// One record of a value written by the plug-in.
struct param_write {
  std::string name;
  bool at_time;
  double time;
  std::vector<double> values;
  std::string text;
};

class host {
 public:
  host();
  ~host();
  host(const host&) = delete;
  host& operator=(const host&) = delete;

  OfxHost* ofx_host() { return &record; }
  // fetchSuite answers null for a withheld suite.
  void withhold_suite(const std::string& name) { withheld.insert(name); }

  // A fresh descriptor, and an instance built from a described descriptor: every parameter
  // with its default value, every clip with its properties.
  std::unique_ptr<effect> make_descriptor();
  std::unique_ptr<effect> make_instance(effect& descriptor);

  // Counters and records, readable by tests.
  int images_fetched() const;
  int images_released() const;
  int bad_releases() const;
  int duplicate_defines() const;
  std::vector<param_write> writes() const;
  void clear_writes();
  std::vector<std::string> messages() const;

  // Suite implementations reach the host through these.
  OfxStatus release(OfxPropertySetHandle image);
  OfxPropertySetHandle hand_out(clip& c, double time);
  void note_write(param_write w);
  void note_duplicate_define();
  void note_message(std::string text);

 private:
  OfxHost record{};
  property_set host_props;
  std::set<std::string> withheld;

  mutable std::mutex mutex;
  int fetched = 0;
  int released = 0;
  int bad = 0;
  int duplicates = 0;
  std::vector<param_write> write_log;
  std::vector<std::string> message_log;
  std::map<property_set*, std::unique_ptr<property_set>> live_images;

  static const void* fetch_suite(OfxPropertySetHandle host, const char* name, int version);
};

}  // namespace ofxtest
