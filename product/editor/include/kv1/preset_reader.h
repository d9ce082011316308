// Reading a preset file and checking it whole against a component before anything of the
// component changes (kv1::preset_manager::load_preset applies the result).
//
// The file is outside input. It is read only when it is a regular file of at most
// max_preset_file_size bytes, opened without waiting (a FIFO or device put in its place
// between the check and the opening is refused, never waited on). The JSON text is parsed
// without recursion, and parsing stops at the first value nested deeper than
// max_preset_depth. Numbers are converted by the standard library, exactly and independently
// of the process locale. A number that is to become a float parameter value and lies beyond
// the range of a float makes the whole preset damaged: it is refused, never clamped.
//
// Threads: any; nothing here keeps state between calls.
#pragma once

#include <kv1/icomponent.h>
#include <kv1/iparameter.h>
#include <kv1/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv1 {

// Largest preset file that is read. A preset of this product is under 2 MiB; the bound keeps
// a hostile file from taking unbounded memory.
inline constexpr std::size_t max_preset_file_size = std::size_t{8} << 20;

// Deepest nesting of arrays and objects a preset may hold. A preset nests four levels (the
// root object, "parameters", one parameter, a colour value); the rest leaves room for members
// added by hand.
inline constexpr int max_preset_depth = 32;

// A preset read and checked against one component, ready to apply.
struct checked_preset {
  // One element of "parameters" that names a parameter of the component, in file order.
  // `value` holds what the element gives for the parameter's own type; nothing when its
  // type or value does not fit (the parameter then receives its current value again).
  struct element {
    std::shared_ptr<iparameter_v1> parameter;
    std::optional<param_data> value;
  };
  std::vector<element> elements;
  std::vector<u8> state;
};

// The whole file at `path`; nothing, with `error` set, when it is not a regular file, is
// larger than max_preset_file_size or cannot be read. Every `error` of this file is given
// in `language` (the system's own error texts stay as the system gives them) and ends with
// the file in brackets: "not a regular file (/path/Look.json)".
std::optional<std::string> read_preset_file(const std::string& path, std::string& error,
                                            language_id language = language_english);

// Parses `text` and checks all of it against `component`: the product name, the parameter
// count and list, every value that is taken, the state bytes and the component's verdict on
// them (is_state_rejected). True with `out` filled when the preset can be applied; false with
// `error` set otherwise, ending with `file_name` in brackets (the name only names the file in
// messages). Nothing of the component changes.
bool check_preset(const std::string& text, const std::string& file_name, icomponent_v1& component,
                  checked_preset& out, std::string& error, language_id language = language_english);

// Only the state bytes of the preset `text` ("plugin_state_size" and "plugin_state"); an
// `error` names `file_name` as check_preset's do.
bool preset_state_bytes(const std::string& text, const std::string& file_name, std::vector<u8>& bytes,
                        std::string& error, language_id language = language_english);

}  // namespace kv1
