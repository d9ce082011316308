/*
 * Saves a parameter state to a text file and reads it back. snapshot_project gathers an instance's
 * scalar values and sequence bytes, save_project and load_project move them through the file, and
 * apply_values writes the values back into an instance. apply_values goes through set_value, so
 * the effect gets no change command.
 */
#include <aex_sim/host.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace aex_sim {

// A project file:
//   aexsim-project 1
//   value <index> <value>        one line per scalar parameter
//   sequence <hex bytes>
bool save_project(const std::string& path, const project& p) {
  std::ofstream out(path, std::ios::binary);
  out << "aexsim-project 1\n";
  char number[64];
  for (const auto& [index, value] : p.values) {
    // Seventeen significant digits let a double be read back unchanged.
    std::snprintf(number, sizeof number, "%.17g", value);
    out << "value " << index << ' ' << number << '\n';
  }
  out << "sequence ";
  static const char digits[] = "0123456789abcdef";
  // Two lowercase hex digits per byte, high nibble first.
  for (std::uint8_t b : p.sequence) out << digits[b >> 4] << digits[b & 15];
  out << '\n';
  return static_cast<bool>(out.flush());
}

bool load_project(const std::string& path, project& p) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // p is left alone unless the header matches exactly.
  if (!std::getline(in, line) || line != "aexsim-project 1") return false;
  p = {};
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "value") {
      int index = 0;
      std::string text;
      if (!(fields >> index >> text)) return false;
      // Text that strtod cannot parse becomes 0.
      p.values.emplace_back(index, std::strtod(text.c_str(), nullptr));
    } else if (kind == "sequence") {
      std::string hex;
      fields >> hex;
      // An empty sequence line loads as no bytes; an odd digit count is rejected.
      if (hex.size() % 2 != 0) return false;
      for (std::size_t i = 0; i < hex.size(); i += 2) {
        // std::stoi throws on a pair that is not hex.
        p.sequence.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
    } else {
      // An unknown or blank line fails the load, and p may keep what was read before it.
      return false;
    }
  }
  return true;
}

project snapshot_project(host& h, int instance) {
  project p;
  p.sequence = h.sequence_bytes(instance);
  // Starts at 1 to skip the input layer; non-scalar parameters are left out.
  for (int index = 1; index < h.param_count(); ++index) {
    const PF_ParamDef& def = h.param(instance, index);
    switch (def.param_type) {
      case PF_Param_SLIDER:
        p.values.emplace_back(index, def.u.sd.value);
        break;
      case PF_Param_CHECKBOX:
        p.values.emplace_back(index, def.u.bd.value);
        break;
      case PF_Param_POPUP:
        p.values.emplace_back(index, def.u.pd.value);
        break;
      case PF_Param_FLOAT_SLIDER:
        p.values.emplace_back(index, def.u.fs_d.value);
        break;
      default:
        break;
    }
  }
  return p;
}

void apply_values(host& h, int instance, const project& p) {
  for (const auto& [index, value] : p.values) h.set_value(instance, index, value);
}

}  // namespace aex_sim
