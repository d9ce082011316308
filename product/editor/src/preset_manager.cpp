// Preset files: writing the text, reading and checking it whole, applying it.
#include <kv1/preset_manager.h>
#include <kv1/preset_reader.h>

#include "preset_words.h"

#include <kv1/guarded.h>
#include <kv1/iutils.h>
#include <kv1/log.h>
#include <kv1/lut_exporter.h>
#include <kv1/strings.h>
#include <kv1/sys/atomic_file.h>
#include <kv1/sys/utf8.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kv1 {

namespace {

using preset_words::about_file;
using preset_words::say;
using preset_words::type_keyword;

// Filled by the first get_preset_folder and kept for the process; UI thread only.
std::string& preset_folder_cache() {
  // Empty means not found yet; it stays empty until a call is made while the component is still
  // alive.
  static std::string cache;
  return cache;
}

// Appended to every saved name and searched for when listing, so preset_title keeps the two
// matched.
constexpr const char* preset_ending = ".json";
// Message texts carry one part per language, and localize picks the part for the host's language.
constexpr const char* unexpected_failure = "{en:unexpected failure}{de:unerwarteter Fehler}";
constexpr const char* effect_gone = "{en:the effect is no longer there}{de:der Effekt ist nicht mehr da}";

// Names are written as the component reports them; the characters JSON must escape are
// escaped so that the file stays valid JSON (this product's names hold none of them).
void append_json_text(fmt::memory_buffer& out, const std::string& text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20) {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
    } else {
      out.push_back(ch);
    }
  }
}

// Fixed point, six decimals, rounded to nearest, locale-independent. JSON has no NaN or
// infinity, so a non-finite value (never a parameter's, which refuses them) is written as 0
// rather than making the whole file unreadable.
void append_float(fmt::memory_buffer& out, float value) {
  // 0.5 is written as 0.500000, and 1e-7 as 0.000000.
  const double v = std::isfinite(value) ? static_cast<double>(value) : 0.0;
  fmt::format_to(std::back_inserter(out), "{:.6f}", v);
}

void append_value(fmt::memory_buffer& out, const param_value& pv) {
  // A colour is a four-number array in alpha, red, green, blue order; an unknown type writes a
  // plain 0.
  switch (pv.type) {
    case continuous:
      append_float(out, pv.value.f);
      break;
    case integral:
      fmt::format_to(std::back_inserter(out), "{}", pv.value.i);
      break;
    case boolean:
      fmt::format_to(std::back_inserter(out), "{}", pv.value.b ? "true" : "false");
      break;
    case color: {
      const param_argb& c = pv.value.c;
      out.push_back('[');
      append_float(out, c.a);
      fmt::format_to(std::back_inserter(out), ", ");
      append_float(out, c.r);
      fmt::format_to(std::back_inserter(out), ", ");
      append_float(out, c.g);
      fmt::format_to(std::back_inserter(out), ", ");
      append_float(out, c.b);
      out.push_back(']');
      break;
    }
    default:
      out.push_back('0');
      break;
  }
}

std::optional<lut_argb_variable> exported_lut(icomponent_v1& c) {
  iobject* exporter_object = nullptr;
  if (!c.query_interface("lut_exporter", &exporter_object) || exporter_object == nullptr) return std::nullopt;
  auto* exporter = dynamic_cast<lut_exporter*>(exporter_object);
  if (exporter == nullptr) return std::nullopt;
  // The table is sized to the product's edge and node count before the exporter fills it, and it
  // is kept only if its node count is the cube of the edge it reports: an edge of 17 needs 4913
  // nodes.
  lut_argb_variable lut;
  lut.edge = lut_edge;
  lut.nodes.assign(lut_node_count, argb_float{0, 0, 0, 0});
  if (!exporter->get_lut(&lut) || lut.edge == 0) return std::nullopt;
  if (lut.nodes.size() != lut.edge * lut.edge * lut.edge) return std::nullopt;
  return lut;
}

std::string build_text(icomponent_v1& c) {
  // Writes the JSON by hand in a fixed key order: name, version, parameter count, parameters, the
  // state's size and bytes, and the lookup table only when the component exports one.
  fmt::memory_buffer out;
  auto put = [&out](std::string_view s) { out.append(s.data(), s.data() + s.size()); };
  put("{\n\t\"plugin_name\":\"");
  append_json_text(out, c.get_name());
  put("\",\n");
  const version v = c.get_version();
  fmt::format_to(std::back_inserter(out), "\t\"plugin_version\":\"{}.{}.{}\",\n", v.major, v.minor, v.patch);
  const int count = c.get_parameter_count();
  fmt::format_to(std::back_inserter(out), "\t\"parameter_count\":{},\n", count);
  put("\t\"parameters\":[\n");
  for (int i = 0; i < count; ++i) {
    const auto p = c.get_parameter(i);
    if (!p) continue;
    put("\t{\n\t\t\"param_name\":\"");
    append_json_text(out, p->get_name());
    fmt::format_to(std::back_inserter(out), "\",\n\t\t\"param_id\":{},\n", p->get_uid().value());
    fmt::format_to(std::back_inserter(out), "\t\t\"param_type\":\"{}\",\n", type_keyword(p->get_type()));
    put("\t\t\"param_value\":");
    append_value(out, p->get_param_value());
    // The comma goes after each object except the one at index count - 1.
    put(i + 1 < count ? "\n\t},\n" : "\n\t}\n");
  }
  put("\t],\n");
  const std::vector<u8> state = c.get_state();
  fmt::format_to(std::back_inserter(out), "\t\"plugin_state_size\":{},\n", state.size());
  put("\t\"plugin_state\":[");
  // Each state byte is written as a decimal number from 0 to 255.
  for (std::size_t i = 0; i < state.size(); ++i) {
    if (i > 0) out.push_back(',');
    fmt::format_to(std::back_inserter(out), "{}", static_cast<unsigned>(state[i]));
  }
  put("]");
  if (const auto lut = exported_lut(c)) {
    put(",\n");
    fmt::format_to(std::back_inserter(out), "\t\"lut_edge_length\":{},\n", lut->edge);
    put("\t\"lut_points\":[");
    bool first = true;
    for (const argb_float& n : lut->nodes) {
      // Only the red, green and blue of each node are written, flattened into one list; alpha is
      // dropped.
      for (const float x : {n.r, n.g, n.b}) {
        if (!first) out.push_back(',');
        first = false;
        append_float(out, x);
      }
    }
    put("]");
  }
  put("\n}");
  return fmt::to_string(out);
}

}  // namespace

// The rules are checked in order, and the first one that fails supplies the error.
bool is_valid_preset_name(const std::string& name, std::string& error, language_id language) {
  if (name.empty()) {
    error = localize(language, "{en:A preset needs a name.}{de:Ein Preset braucht einen Namen.}");
    return false;
  }
  if (name == "." || name == "..") {
    error = fmt::format(fmt::runtime(localize(language,
                                              "{en:\"{0}\" cannot be used as a preset name.}"
                                              "{de:\"{0}\" kann nicht als Preset-Name verwendet werden.}")),
                        name);
    return false;
  }
  if (!sys::is_valid_utf8(name)) {
    error = localize(language,
                     "{en:A preset name must be valid UTF-8 text.}"
                     "{de:Ein Preset-Name muss gültiger UTF-8-Text sein.}");
    return false;
  }
  // The file must be listed under the name it is saved with: "a.json.b" would be saved as
  // "a.json.b.json" and listed as "a", beside the preset "a" and in its place.
  if (preset_title(name + preset_ending) != name) {
    error = localize(language,
                     "{en:A preset name cannot contain \".json\".}"
                     "{de:Ein Preset-Name darf kein \".json\" enthalten.}");
    return false;
  }
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/' || c == '\\') {
      error = localize(language,
                       "{en:A preset name cannot contain \"/\" or \"\\\".}"
                       "{de:Ein Preset-Name darf weder \"/\" noch \"\\\" enthalten.}");
      return false;
    }
    // Bytes below 0x20 and DEL (0x7F) are refused.
    if (c < 0x20 || c == 0x7F) {
      error = localize(language,
                       "{en:A preset name cannot contain control characters.}"
                       "{de:Ein Preset-Name darf keine Steuerzeichen enthalten.}");
      return false;
    }
  }
  // The limit counts the ".json" ending: with a NAME_MAX of 255, a name may have at most 250
  // bytes.
  if (name.size() + std::strlen(preset_ending) > NAME_MAX) {
    error = fmt::format(fmt::runtime(localize(language,
                                              "{en:A preset name can be at most {0} bytes long.}"
                                              "{de:Ein Preset-Name darf höchstens {0} Bytes lang sein.}")),
                        NAME_MAX - std::strlen(preset_ending));
    return false;
  }
  return true;
}

std::optional<std::string> preset_title(const std::string& file_name) {
  // The first ".json" anywhere ends the title, not only one at the end: "a.json.bak" is titled
  // "a", ".json" gets an empty title, and "notes.txt" gets none.
  const auto at = file_name.find(preset_ending);
  if (at == std::string::npos) return std::nullopt;
  return file_name.substr(0, at);
}

std::vector<preset_entry> preset_entries(const std::vector<std::string>& file_names) {
  std::vector<preset_entry> entries;
  for (const std::string& f : file_names)
    if (auto title = preset_title(f)) entries.push_back({std::move(*title), f});
  // std::string compares bytes as unsigned char.
  std::sort(entries.begin(), entries.end(), [](const preset_entry& a, const preset_entry& b) {
    return a.title != b.title ? a.title < b.title : a.file < b.file;
  });
  return entries;
}

std::vector<std::string> preset_titles(const std::vector<std::string>& file_names) {
  std::vector<std::string> titles;
  // The titles come in the sorted order, and duplicates are kept.
  for (preset_entry& e : preset_entries(file_names)) titles.push_back(std::move(e.title));
  return titles;
}

preset_manager::preset_manager(std::weak_ptr<icomponent_v1> c) : component(std::move(c)) {}

std::string preset_manager::get_preset_folder() {
  std::string& cache = preset_folder_cache();
  if (!cache.empty()) return cache;
  // Without the utilities, nothing is cached and the answer is empty.
  iutils* utils = iutils::get_instance();
  if (utils == nullptr) return {};
  std::string folder = utils->get_common_directory();
  const auto c = component.lock();
  // Without the component the folder's name is not known yet: the common folder is the
  // answer for now, and the next call with a component finds and keeps the real one.
  if (!c || folder.empty()) return folder;
  // The folder is the common directory, then "Plugin Presets", then the component's name, each
  // level created in turn; whether creation worked is not checked here.
  const std::string& sep = utils->get_path_separator();
  folder += sep + "Plugin Presets";
  utils->create_dir(folder);
  folder += sep + c->get_name();
  utils->create_dir(folder);
  // Only a full path that includes the component's name is cached.
  cache = folder;
  return cache;
}

language_id preset_manager::host_language() const {
  const auto c = component.lock();
  const auto host = c ? c->get_host() : nullptr;
  // English is used when the component or its host is gone.
  return host ? host->get_language() : language_english;
}

std::string preset_manager::preset_path(const std::string& name) {
  iutils* utils = iutils::get_instance();
  const std::string folder = get_preset_folder();
  // Empty when there are no utilities or no folder; callers treat empty as meaning there is no
  // preset folder.
  if (utils == nullptr || folder.empty()) return {};
  return folder + utils->get_path_separator() + name + preset_ending;
}

std::string preset_manager::preset_file_path(const std::string& file_name) {
  iutils* utils = iutils::get_instance();
  const std::string folder = get_preset_folder();
  if (utils == nullptr || folder.empty()) return {};
  // Takes the file name as listed, ending included, whereas preset_path appends the ending itself.
  return folder + utils->get_path_separator() + file_name;
}

std::string preset_manager::preset_text() {
  const auto c = component.lock();
  return c ? build_text(*c) : std::string();
}

preset_result preset_manager::save_preset(const std::string& name, bool overwrite) {
  std::string error;
  const preset_result r = save_preset(name, overwrite, error);
  // Only a failure is logged; exists is a normal answer that carries no error.
  if (r == preset_result::failed) log("Preset not saved: {0}", error);
  return r;
}

preset_result preset_manager::save_preset(const std::string& name, bool overwrite, std::string& error) {
  const language_id language = host_language();
  std::string path;
  try {
    if (!is_valid_preset_name(name, error, language)) return preset_result::failed;
    path = preset_path(name);
    if (path.empty()) {
      error = localize(language, "{en:there is no preset folder}{de:es gibt keinen Preset-Ordner}");
      return preset_result::failed;
    }
    // Checked only when not overwriting, and exists is returned with error left untouched.
    if (!overwrite && ::access(path.c_str(), F_OK) == 0) return preset_result::exists;
    const auto c = component.lock();
    if (!c) {
      error = about_file(localize(language, effect_gone), path);
      return preset_result::failed;
    }
    // The whole text is built before anything is written to the file.
    const std::string text = build_text(*c);
    // The writer's messages name the file.
    if (!sys::write_file_atomically(path, text, &error, 0666, language_code(language)))
      return preset_result::failed;
    return preset_result::saved;
  } catch (const std::exception& e) {
    log_failure("Preset", e.what());
    error = localize(language, unexpected_failure);
  } catch (...) {
    log_failure("Preset", nullptr);
    error = localize(language, unexpected_failure);
  }
  // The path is set only once preset_path has returned, so failures in earlier steps do not name a
  // file.
  if (!path.empty()) error = about_file(error, path);
  return preset_result::failed;
}

bool preset_manager::load_preset(const std::string& path) {
  std::string error;
  const bool ok = load_preset(path, error);
  if (!ok) log("Preset not loaded: {0}", error);
  return ok;
}

// The file as read; every later step works on this one reading.
struct preset_manager::prepared_preset {
  std::string path;
  std::string text;
};

namespace {
// Runs one step of a preset's reading, checking or applying. A failure that leaves it is
// logged (kv1/guarded.h) and becomes `error`, naming the preset's file, and the answer false.
template <class F>
bool preset_step(std::string& error, language_id language, const std::string& file, F&& body) {
  // Guarded reports whether the body ran without throwing; if it did, the body's own answer stands
  // and any error it wrote is kept, otherwise a generic failure naming the file replaces it.
  bool ok = false;
  if (guarded("Preset", [&] { ok = body(); })) return ok;
  error = about_file(localize(language, unexpected_failure), file);
  return false;
}
}  // namespace

std::shared_ptr<const preset_manager::prepared_preset> preset_manager::read_preset(const std::string& path,
                                                                                   std::string& error) {
  // Returns null on any failure, with error set by the file reader or by preset_step.
  const language_id language = host_language();
  std::shared_ptr<prepared_preset> preset;
  preset_step(error, language, path, [&] {
    auto text = read_preset_file(path, error, language);
    if (!text) return false;
    preset = std::make_shared<prepared_preset>(prepared_preset{path, std::move(*text)});
    return true;
  });
  return preset;
}

bool preset_manager::is_preset_rejected(const prepared_preset& preset, std::string& reason) {
  const language_id language = host_language();
  // Errors go to a local string, not to reason: a preset whose state cannot be read, or a
  // component that is gone, counts as not rejected, and only the component's own rejection fills
  // reason.
  std::string error;
  return preset_step(error, language, preset.path, [&] {
    const auto c = component.lock();
    std::vector<u8> state;
    return c && preset_state_bytes(preset.text, preset.path, state, error, language) &&
           c->is_state_rejected(state, false, reason);
  });
}

bool preset_manager::check_preset(const prepared_preset& preset, std::string& error) {
  const language_id language = host_language();
  // A full check that changes nothing; the checked result is thrown away.
  return preset_step(error, language, preset.path, [&] {
    const auto c = component.lock();
    if (!c) {
      error = about_file(localize(language, effect_gone), preset.path);
      return false;
    }
    checked_preset checked;
    return kv1::check_preset(preset.text, preset.path, *c, checked, error, language);
  });
}

bool preset_manager::apply_preset(const prepared_preset& preset, std::string& error) {
  const language_id language = host_language();
  return preset_step(error, language, preset.path, [&] {
    const auto c = component.lock();
    if (!c) {
      error = about_file(localize(language, effect_gone), preset.path);
      return false;
    }
    // Everything is checked before the first parameter changes.
    checked_preset checked;
    if (!kv1::check_preset(preset.text, preset.path, *c, checked, error, language)) return false;
    // Every parameter returns to its default first, so a parameter the file does not mention ends
    // at its default rather than keeping its current value.
    for (int i = 0; i < c->get_parameter_count(); ++i)
      if (const auto p = c->get_parameter(i)) p->reset_to_default();
    for (const checked_preset::element& e : checked.elements) {
      // The current value is fetched for its type; an element without a value sets the parameter
      // to the default it was just reset to.
      param_value pv = e.parameter->get_param_value();
      if (e.value) pv.value = *e.value;
      e.parameter->set_param_value(pv, false);
    }
    // A refused state is only logged: the parameters are already applied, and the answer stays
    // true.
    if (!c->set_state(checked.state, false)) log("Preset state not applied: {0}", preset.path);
    return true;
  });
}

bool preset_manager::load_preset(const std::string& path, std::string& error) {
  // A component that is gone is reported before the file is read at all.
  if (component.expired()) {
    error = about_file(localize(host_language(), effect_gone), path);
    return false;
  }
  const auto preset = read_preset(path, error);
  return preset != nullptr && apply_preset(*preset, error);
}

bool preset_manager::is_preset_rejected(const std::string& path, std::string& reason) {
  std::string error;
  const auto preset = read_preset(path, error);
  // A file that cannot be read counts as not rejected, and its error is dropped.
  return preset != nullptr && is_preset_rejected(*preset, reason);
}

void preset_manager::delete_preset(const std::string& name) {
  std::string error;
  if (!delete_preset(name, error)) log("Preset not deleted: {0}", error);
}

bool preset_manager::delete_preset(const std::string& name, std::string& error) {
  const language_id language = host_language();
  bool valid = false;
  if (!guarded("Preset", [&] { valid = is_valid_preset_name(name, error, language); })) {
    error = localize(language, unexpected_failure);
    return false;
  }
  // An invalid name stops here with the check's error; a valid one is deleted by its file name
  // with the ending added.
  return valid && delete_preset_file(name + preset_ending, error);
}

bool preset_manager::delete_preset_file(const std::string& file_name, std::string& error) {
  const language_id language = host_language();
  bool deleted = false;
  const bool ran = guarded("Preset", [&] {
    // Only a file that the folder lists as a preset, and nothing outside the folder.
    if (!preset_title(file_name) || file_name.find('/') != std::string::npos ||
        file_name.find('\0') != std::string::npos) {
      error = say(language, "{en:\"{}\" is no preset file}{de:\"{}\" ist keine Preset-Datei}", file_name);
      return;
    }
    const std::string path = preset_file_path(file_name);
    if (path.empty()) {
      error = localize(language, "{en:there is no preset folder}{de:es gibt keinen Preset-Ordner}");
      return;
    }
    // The error names the full path and the system's reason taken from errno.
    if (std::remove(path.c_str()) != 0) {
      error = say(language, "{en:cannot remove \"{}\": {}}{de:\"{}\" lässt sich nicht entfernen: {}}", path,
                  std::strerror(errno));
      return;
    }
    deleted = true;
  });
  // A throw anywhere inside leaves deleted false and sets a generic error.
  if (!ran) error = localize(language, unexpected_failure);
  return deleted;
}

}  // namespace kv1
