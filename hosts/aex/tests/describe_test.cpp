// Host parameter records made from component parameters, and the adapter's small helpers.
#include <kv1/parameter.h>

#include <gtest/gtest.h>

#include <cstring>

#include "aex_handlers.h"

namespace {

using kv1::cparameter_boolean_v1;
using kv1::cparameter_color_v1;
using kv1::cparameter_continuous_v1;
using kv1::cparameter_integral_v1;

// Changes only the flags, so a test can see hidden parameters get PF_PUI_NO_ECW_UI while keeping
// the base class's range and default.
class hidden_integral : public cparameter_integral_v1 {
 public:
  using cparameter_integral_v1::cparameter_integral_v1;
  std::uint32_t get_flags() override { return kv1::param_flag_hidden; }
};

// Describes p as host parameter 7 and checks what every kind shares, the id and the supervise
// flag. The tests keep names alive while they read the popup's name list from def.
PF_ParamDef describe(kv1::iparameter_v1& p, std::string& names) {
  PF_ParamDef def;
  EXPECT_TRUE(kv1::aex::describe_parameter(p, 7, def, names));
  EXPECT_EQ(def.uu.id, 7);
  EXPECT_EQ(def.flags, PF_ParamFlag_SUPERVISE);
  return def;
}

TEST(DescribeParameter, FloatSliderPrecisionFollowsTheRange) {
  // The expected precision drops from 2 to 1 between the ranges 0..99.5 and 0..100, and -1..1 gets
  // 2 again.
  const struct {
    float min, max;
    A_short precision;
  } cases[] = {{0.f, 99.5f, 2}, {0.f, 100.f, 1}, {-150.f, 150.f, 1}, {-1.f, 1.f, 2}};
  for (const auto& c : cases) {
    cparameter_continuous_v1 p({}, "Level", c.min, c.max, 0.5f);
    std::string names;
    const PF_ParamDef def = describe(p, names);
    ASSERT_EQ(def.param_type, PF_Param_FLOAT_SLIDER);
    EXPECT_EQ(def.u.fs_d.precision, c.precision) << c.min << ".." << c.max;
    EXPECT_EQ(def.u.fs_d.valid_min, c.min);
    EXPECT_EQ(def.u.fs_d.slider_max, c.max);
    EXPECT_EQ(def.u.fs_d.value, 0.5);
    EXPECT_EQ(def.u.fs_d.dephault, 0.5f);
    EXPECT_FLOAT_EQ(def.u.fs_d.curve_tolerance, 0.05f);
    EXPECT_EQ(def.ui_flags, 0);
  }
}

// Fifteen values (0..14) is the largest range still shown as a popup; sixteen (0..15) becomes a
// slider.
TEST(DescribeParameter, IntegralBecomesPopupUpToFifteenValues) {
  {
    cparameter_integral_v1 p({}, "Fifteen", 0, 14, 3);
    std::string names;
    const PF_ParamDef def = describe(p, names);
    ASSERT_EQ(def.param_type, PF_Param_POPUP);
    EXPECT_EQ(def.u.pd.num_choices, 15);
    // Popup choices count from 1: default 3 in the range 0..14 becomes choice 3 - 0 + 1 = 4.
    EXPECT_EQ(def.u.pd.value, 4);
    EXPECT_EQ(def.u.pd.dephault, 4);
    EXPECT_STREQ(def.u.pd.u.namesptr, "0|1|2|3|4|5|6|7|8|9|10|11|12|13|14");
  }
  {
    cparameter_integral_v1 p({}, "Sixteen", 0, 15, 3);
    std::string names;
    const PF_ParamDef def = describe(p, names);
    ASSERT_EQ(def.param_type, PF_Param_SLIDER);
    // The slider keeps the raw value 3, with no offset.
    EXPECT_EQ(def.u.sd.value, 3);
    EXPECT_EQ(def.u.sd.valid_min, 0);
    EXPECT_EQ(def.u.sd.slider_max, 15);
  }
}

TEST(DescribeParameter, HiddenPopupWithNegativeMinimum) {
  hidden_integral p({}, "Solo Selector", -1, 4, -1);
  std::string names;
  const PF_ParamDef def = describe(p, names);
  ASSERT_EQ(def.param_type, PF_Param_POPUP);
  EXPECT_EQ(def.ui_flags, PF_PUI_NO_ECW_UI);
  // Default -1 with minimum -1 gives choice -1 - (-1) + 1 = 1, and the name list starts at the
  // negative minimum.
  EXPECT_EQ(def.u.pd.value, 1);
  EXPECT_STREQ(def.u.pd.u.namesptr, "-1|0|1|2|3|4");
}

TEST(DescribeParameter, CheckboxAndColor) {
  cparameter_boolean_v1 box({}, "Enabled", true);
  std::string names;
  PF_ParamDef def = describe(box, names);
  ASSERT_EQ(def.param_type, PF_Param_CHECKBOX);
  EXPECT_EQ(def.u.bd.value, 1);
  EXPECT_EQ(def.u.bd.dephault, 1);
  EXPECT_STREQ(def.u.bd.u.nameptr, "On");

  // The initialiser is in a, r, g, b order. Alpha 0.2 is replaced by 255. Red 0.5 * 255 = 127.5
  // comes out as 127, so scaled channels are truncated, not rounded.
  cparameter_color_v1 tint({}, "Tint", {0.2f, 0.5f, 1.0f, 0.0f});
  def = describe(tint, names);
  ASSERT_EQ(def.param_type, PF_Param_COLOR);
  EXPECT_EQ(def.u.cd.value.alpha, 255) << "alpha is always opaque";
  EXPECT_EQ(def.u.cd.value.red, 127);
  EXPECT_EQ(def.u.cd.value.green, 255);
  EXPECT_EQ(def.u.cd.value.blue, 0);
  EXPECT_EQ(std::memcmp(&def.u.cd.dephault, &def.u.cd.value, sizeof(PF_Pixel)), 0);
}

TEST(AexHelpers, VersionPacking) {
  const struct {
    kv1::version v;
    A_u_long packed;
  } cases[] = {{{3, 4, 0, 0}, 0x001A0000u}, {{8, 0, 0, 0}, 0x04000000u}, {{1, 2, 3, 4}, 0x00091804u}};
  for (const auto& c : cases) EXPECT_EQ(kv1::aex::pack_version(c.v), c.packed) << c.v.major;
}

TEST(AexHelpers, StateHashSumsBytesInFifteenBits) {
  EXPECT_EQ(kv1::aex::component_state_hash({}), 0);
  // Bytes are summed as unsigned: 1 + 2 + 255 = 258.
  EXPECT_EQ(kv1::aex::component_state_hash({1, 2, 255}), 258);
  // 129 * 255 = 32895, and 32895 & 0x7FFF = 127, so the sum wraps at 15 bits instead of
  // saturating.
  EXPECT_EQ(kv1::aex::component_state_hash(std::vector<kv1::u8>(129, 255)), (129 * 255) & 0x7FFF);
}

TEST(AexHelpers, LegacyMessageNamesThePluginInEitherLanguage) {
  const std::string en = kv1::aex::legacy_parameters_message("Tavrin", kv1::language_english);
  const std::string de = kv1::aex::legacy_parameters_message("Tavrin", kv1::language_german);
  EXPECT_EQ(en.rfind("Parameters from Tavrin can't be converted.", 0), 0u) << en;
  EXPECT_NE(en.find("the version of Tavrin you used"), std::string::npos);
  EXPECT_EQ(de.rfind("Die Einstellungen der alten Tavrin Version", 0), 0u) << de;
  EXPECT_EQ(en.find('$'), std::string::npos);
  EXPECT_EQ(de.find('$'), std::string::npos);
}

// The buffer is pre-filled with 'x' so a missing terminator would show in the string comparison.
TEST(AexHelpers, BoundedCopyAlwaysTerminates) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  kv1::aex::copy_bounded(buffer, sizeof buffer, "a much longer text");
  // Eight bytes hold seven characters plus the terminator, so the long text is cut to its first
  // seven characters.
  EXPECT_STREQ(buffer, "a much ");
  kv1::aex::copy_bounded(buffer, sizeof buffer, "ok");
  EXPECT_STREQ(buffer, "ok");
}

}  // namespace
