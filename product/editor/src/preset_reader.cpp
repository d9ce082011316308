// Preset files: reading the file, parsing it with bounds, checking it whole.
#include <kv1/preset_reader.h>

#include "preset_words.h"

#include <kv1/strings.h>
#include <kv1/sys/bounded_json.h>

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kv1 {

namespace {

using preset_words::about_file;
using preset_words::say;
using preset_words::type_keyword;

// Owns one POSIX descriptor and closes it when the owner goes out of scope. Copying is deleted, so
// each descriptor is closed at most once. A negative value, as a failed open returns, is held as
// is and never closed.
class file_descriptor {
 public:
  explicit file_descriptor(int fd) : fd_(fd) {}
  file_descriptor(const file_descriptor&) = delete;
  file_descriptor& operator=(const file_descriptor&) = delete;
  ~file_descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Why the parser stopped.
using refusal = sys::json_refusal;

// The root must be an object. Numbers are converted exactly, without the locale.
bool parse_preset(const std::string& text, rapidjson::Document& doc, std::string& error, language_id language) {
  // Nesting deeper than max_preset_depth stops the parse; `why` tells that refusal and a bad
  // number apart from an ordinary syntax error. The exact mode makes number conversion independent
  // of the locale.
  const sys::json_parse_result parsed =
      sys::parse_bounded_json(text.data(), text.size(), doc, max_preset_depth, sys::json_numbers::exact);
  const rapidjson::ParseResult& result = parsed.result;
  const refusal why = parsed.why;
  if (result.IsError()) {
    switch (why) {
      case refusal::too_deep:
        error = say(language,
                    "{en:values nested deeper than {} levels at byte {}}"
                    "{de:Werte tiefer als {} Ebenen verschachtelt ab Byte {}}",
                    max_preset_depth, result.Offset());
        break;
      case refusal::bad_number:
        error = say(language,
                    "{en:a number at byte {} that a double cannot hold}"
                    "{de:eine Zahl ab Byte {}, die ein double nicht fassen kann}",
                    result.Offset());
        break;
      case refusal::none:
        // The parser explains itself in English only: the German text gives the place alone.
        error = say(language, "{en:not valid JSON at byte {}: {}}{de:kein gültiges JSON ab Byte {}}",
                    result.Offset(), rapidjson::GetParseError_En(result.Code()));
        break;
    }
    return false;
  }
  // A document that parses but whose root is an array, a string or a number is refused here, so
  // every later member() lookup works on an object.
  if (!doc.IsObject()) {
    error = localize(language, "{en:the preset is not a JSON object}{de:das Preset ist kein JSON-Objekt}");
    return false;
  }
  return true;
}

// First member with that key (FindMember finds the first).
const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
  const auto it = object.FindMember(key);
  // Null when the key is absent; every caller treats null as a missing member.
  return it == object.MemberEnd() ? nullptr : &it->value;
}

// Fills `bytes` from "plugin_state". That member must be an array with exactly "plugin_state_size"
// elements, each a whole number from 0 to 255. For example, size 3 with [0, 128, 255] gives the
// bytes {0, 128, 255}, while [0, 256, 1] fails at the second element.
bool read_state_bytes(const rapidjson::Value& root, std::vector<u8>& bytes, std::string& error,
                      language_id language) {
  const rapidjson::Value* size = member(root, "plugin_state_size");
  // IsUint64 refuses negative and fractional sizes, and the test against 1 refuses 0, so an empty
  // state is always an error.
  if (size == nullptr || !size->IsUint64() || size->GetUint64() < 1) {
    error = localize(language,
                     "{en:\"plugin_state_size\" is missing or not a positive whole number}"
                     "{de:\"plugin_state_size\" fehlt oder ist keine positive ganze Zahl}");
    return false;
  }
  const rapidjson::Value* state = member(root, "plugin_state");
  // The array length must equal the declared size exactly. A size larger than the array can hold
  // fails here as well.
  if (state == nullptr || !state->IsArray() || state->Size() != size->GetUint64()) {
    error = localize(language,
                     "{en:\"plugin_state\" is missing or does not hold \"plugin_state_size\" numbers}"
                     "{de:\"plugin_state\" fehlt oder enthält nicht \"plugin_state_size\" Zahlen}");
    return false;
  }
  // `bytes` is left untouched when either check above fails. When an element fails below, it holds
  // the bytes read up to that element.
  bytes.clear();
  bytes.reserve(state->Size());
  for (const rapidjson::Value& b : state->GetArray()) {
    if (!b.IsUint() || b.GetUint() > 255) {
      error = localize(language,
                       "{en:\"plugin_state\" holds a value that is not a byte (0 to 255)}"
                       "{de:\"plugin_state\" enthält einen Wert, der kein Byte (0 bis 255) ist}");
      return false;
    }
    bytes.push_back(static_cast<u8>(b.GetUint()));
  }
  return true;
}

// A JSON number as a float, or nothing when it lies beyond the range of a float (converting
// it would be undefined).
std::optional<float> float_of(const rapidjson::Value& number) {
  // GetDouble also converts integer-typed values. The comparison is negated, so NaN fails it along
  // with infinities. For example, 1e39 gives nothing, while 3.0e38 converts.
  const double d = number.GetDouble();
  if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) return std::nullopt;
  return static_cast<float>(d);
}

// What one "parameters" element gives for a parameter of `type`: nothing when its type
// keyword or its value does not fit. False (the preset is damaged) for a float value beyond
// the range of a float.
bool element_value(const rapidjson::Value& element, std::uint32_t type, std::optional<param_data>& out,
                   std::string& error, language_id language) {
  // Reset first, so every early `return true` below leaves `out` empty. That result means the
  // element is kept without a value.
  out.reset();
  const rapidjson::Value* keyword = member(element, "param_type");
  const std::string own = type_keyword(type);
  // The keyword must equal the one written for this parameter's own type. A type with no keyword
  // never matches, so its parameters never take a value from a preset.
  if (keyword == nullptr || !keyword->IsString() || own.empty() || own != keyword->GetString()) return true;
  const rapidjson::Value* value = member(element, "param_value");
  if (value == nullptr) return true;
  param_data data;
  // Zeroing the whole record means the bytes that the written member does not cover have a fixed
  // value.
  std::memset(&data, 0, sizeof data);
  switch (type) {
    case continuous: {
      // A value that is not a number is quietly ignored. A number too large for a float is an
      // error that makes the whole preset fail.
      if (!value->IsNumber()) return true;
      const auto f = float_of(*value);
      if (!f) {
        error = localize(language,
                         "{en:\"param_value\" lies beyond the range of a float}"
                         "{de:\"param_value\" liegt außerhalb des Bereichs eines float}");
        return false;
      }
      data.f = *f;
      break;
    }
    case integral:
      if (!value->IsInt()) return true;
      data.i = value->GetInt();
      break;
    case boolean:
      // Only JSON true gives true. Any other value, such as 1 or "true", gives false rather than
      // no value.
      data.b = value->IsTrue();
      break;
    case color: {
      // A color needs an array of exactly four numbers, taken in order. For example, [1, 0.5, 0,
      // 1] sets the channels to 1, 0.5, 0 and 1.
      if (!value->IsArray() || value->Size() != 4 ||
          !std::all_of(value->Begin(), value->End(), [](const rapidjson::Value& x) { return x.IsNumber(); })) {
        return true;
      }
      float channel[4];
      for (rapidjson::SizeType n = 0; n < 4; ++n) {
        const auto f = float_of((*value)[n]);
        if (!f) {
          error = localize(language,
                           "{en:\"param_value\" holds a number beyond the range of a float}"
                           "{de:\"param_value\" enthält eine Zahl außerhalb des Bereichs eines float}");
          return false;
        }
        channel[n] = *f;
      }
      data.c = {channel[0], channel[1], channel[2], channel[3]};
      break;
    }
    default:
      return true;
  }
  out = data;
  return true;
}

}  // namespace

// Returns the whole file text, or nothing with `error` set. The file must be regular both before
// and after it is opened, and no larger than max_preset_file_size.
std::optional<std::string> read_preset_file(const std::string& path, std::string& error, language_id language) {
  // The path is checked before it is opened (opening a device can have effects of its own),
  // and the opened file again: the file may have been replaced in between. Opening does not
  // wait for a FIFO's writer.
  const auto not_regular = [&] {
    return about_file(localize(language, "{en:not a regular file}{de:keine gewöhnliche Datei}"), path);
  };
  struct stat st {};
  // A stat that fails, such as for a missing path, does not stop the read here. The open below
  // then reports the system's reason.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = not_regular();
    return std::nullopt;
  }
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor out of child processes.
  const file_descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    error = about_file(say(language, "{en:cannot open: {}}{de:lässt sich nicht öffnen: {}}", std::strerror(errno)),
                       path);
    return std::nullopt;
  }
  // fstat looks at the object actually opened, not at whatever the path names now.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = not_regular();
    return std::nullopt;
  }
  // Sets the error and gives the empty result. It is used both for the size on record and for a
  // file that grows while it is read.
  const auto too_large = [&] {
    error = about_file(
        say(language, "{en:larger than {} bytes}{de:größer als {} Bytes}", max_preset_file_size), path);
    return std::nullopt;
  };
  // The size is checked before the reserve below, so the reserve is never larger than the limit.
  if (static_cast<std::uint64_t>(st.st_size) > max_preset_file_size) return too_large();
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    // Reads in 64 KiB chunks until read returns 0 at the end of the file.
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      // A read broken by a signal is tried again rather than reported.
      if (errno == EINTR) continue;
      error = about_file(
          say(language, "{en:cannot read: {}}{de:lässt sich nicht lesen: {}}", std::strerror(errno)), path);
      return std::nullopt;
    }
    text.append(chunk, static_cast<std::size_t>(n));
    // The file may grow while it is read.
    if (text.size() > max_preset_file_size) return too_large();
  }
  return text;
}

namespace {

// Checks a preset against component `c`. The steps run in a fixed order: the parse, the plugin
// name, the parameter count and array, one entry per matching parameter, the state bytes, and
// finally the component's own verdict on those bytes. The first failure stops the check.
bool check_text(const std::string& text, icomponent_v1& c, checked_preset& out, std::string& error,
                language_id language) {
  rapidjson::Document doc;
  if (!parse_preset(text, doc, error, language)) return false;
  if (const rapidjson::Value* name = member(doc, "plugin_name");
      name != nullptr && name->IsString() && name->GetString() != c.get_name()) {
    error = say(language, "{en:the preset belongs to \"{}\"}{de:das Preset gehört zu \"{}\"}", name->GetString());
    return false;
  }
  const rapidjson::Value* count = member(doc, "parameter_count");
  if (count == nullptr || !count->IsUint64() || count->GetUint64() < 1) {
    error = localize(language,
                     "{en:\"parameter_count\" is missing or not a positive whole number}"
                     "{de:\"parameter_count\" fehlt oder ist keine positive ganze Zahl}");
    return false;
  }
  const rapidjson::Value* params = member(doc, "parameters");
  if (params == nullptr || !params->IsArray() || params->Size() != count->GetUint64()) {
    error = localize(language,
                     "{en:\"parameters\" is missing or does not hold \"parameter_count\" entries}"
                     "{de:\"parameters\" fehlt oder enthält nicht \"parameter_count\" Einträge}");
    return false;
  }
  // Only the entries are cleared here. `out.state` is replaced by read_state_bytes further down.
  out.elements.clear();
  for (const rapidjson::Value& element : params->GetArray()) {
    // Elements that are not objects are skipped without error. They still count towards
    // "parameter_count".
    if (!element.IsObject()) continue;
    const rapidjson::Value* id = member(element, "param_id");
    std::shared_ptr<iparameter_v1> p;
    // An element without "param_id" is looked up as uid 0. An id that is not an unsigned int
    // leaves `p` null, and the element is skipped.
    if (id == nullptr)
      p = c.get_parameter(uid(std::uint32_t{0}));
    else if (id->IsUint())
      p = c.get_parameter(uid(id->GetUint()));
    if (!p) continue;
    const rapidjson::Value* name = member(element, "param_name");
    // The stored name must equal the parameter's current name. An id that now belongs to another
    // parameter is therefore dropped rather than applied.
    if (name == nullptr || !name->IsString() || p->get_name() != name->GetString()) continue;
    checked_preset::element e{p, std::nullopt};
    // element_value fails only for a float out of range. An element whose type or value does not
    // fit is still kept, with no value.
    if (!element_value(element, p->get_type(), e.value, error, language)) {
      // The inner message is formatted into a new string before `error` is overwritten. For
      // example, it gives: parameter "Gain": "param_value" lies beyond the range of a float.
      error = say(language, "{en:parameter \"{}\": {}}{de:Parameter \"{}\": {}}", p->get_name(), error);
      return false;
    }
    out.elements.push_back(std::move(e));
  }
  if (!read_state_bytes(doc, out.state, error, language)) return false;
  std::string reason;
  // An empty reason from the component is replaced by a general message, so the user is always
  // told something.
  if (c.is_state_rejected(out.state, false, reason)) {
    error = reason.empty() ? localize(language,
                                      "{en:the effect refuses the preset's state}"
                                      "{de:der Effekt lehnt den Zustand des Presets ab}")
                           : reason;
    return false;
  }
  return true;
}

}  // namespace

// On failure the message from check_text gets the file name appended. `out` may hold entries from
// a check that failed partway.
bool check_preset(const std::string& text, const std::string& file_name, icomponent_v1& c, checked_preset& out,
                  std::string& error, language_id language) {
  if (check_text(text, c, out, error, language)) return true;
  error = about_file(error, file_name);
  return false;
}

// Reads only the state bytes. The plugin name and the parameters are not checked.
bool preset_state_bytes(const std::string& text, const std::string& file_name, std::vector<u8>& bytes,
                        std::string& error, language_id language) {
  rapidjson::Document doc;
  // read_state_bytes runs only when the parse succeeded, and both failures get the file name added
  // in the same way.
  if (parse_preset(text, doc, error, language) && read_state_bytes(doc, bytes, error, language)) return true;
  error = about_file(error, file_name);
  return false;
}

}  // namespace kv1
