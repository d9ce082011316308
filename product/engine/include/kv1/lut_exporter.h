// How a component hands out its mixed table (export, presets).
#pragma once

#include <kv1/lut.h>
#include <kv1/types.h>

#include <string_view>

namespace kv1 {

class lut_exporter : public iobject {
 public:
  static constexpr uid ifc_id{std::string_view("lut_exporter")};
  // The table as the last render set-up or load left it: edge 17, 4913 nodes, empty title.
  // False (and nothing written) when `out` is null.
  virtual bool get_lut(lut_argb_variable* out) = 0;
};

}  // namespace kv1
