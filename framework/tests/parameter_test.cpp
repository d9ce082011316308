/*
 * Checks the continuous, integral, boolean and color parameters. It covers how setters clamp or
 * refuse input and which host event each one sends. A whole record (param_value) can replace the
 * type, range and value, and normalized access, reset, and conversion to and from text are tested
 * too. Value tests use the fixture and read the host's event list; conversion tests build
 * parameters with an empty owner, so no host is involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.h"

namespace kv1 {
namespace {

using test::fixture;

// One case: a continuous parameter 0..2 (default 1) is given a value; what is stored and
// whether an event went out.
struct continuous_case {
  // The input passed to set_value with from_host false.
  float given;
  // True when exactly one param-changed event is expected, false when none is.
  bool accepted;
  // The value read back: clamped into 0..2, or the default 1 when the input is refused.
  float stored;
};

// NaN is the one input refused and leaves the default 1; infinity is accepted and clamped to 2.
TEST(Parameter, ContinuousSetClampsOrRefuses) {
  const continuous_case cases[] = {
      {0.25f, true, 0.25f},
      {5.0f, true, 2.0f},
      {-3.0f, true, 0.0f},
      {NAN, false, 1.0f},
      {std::numeric_limits<float>::infinity(), true, 2.0f},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case, so every event count starts from zero.
    fixture f;
    auto gain = f.param<cparameter_continuous_v1>("Gain");
    gain->set_value(c.given, false);
    EXPECT_EQ(gain->get_value(), c.stored) << c.given;
    EXPECT_EQ(f.host->events.size(), c.accepted ? 1u : 0u) << c.given;
    if (c.accepted) {
      EXPECT_EQ(f.host->events[0].type, event_param_changed);
      EXPECT_EQ(f.host->events[0].id, uid("Gain"));
    }
  }
}

TEST(Parameter, ConstructorClampsValueButKeepsDefault) {
  // The arguments are min 0, max 1 and default 2. The value is clamped to 1 but the default stays
  // 2, so the parameter is not at its default, yet it counts as reset and is not dirty.
  cparameter_continuous_v1 p({}, "p", 0.0f, 1.0f, 2.0f);
  EXPECT_EQ(p.get_value(), 1.0f);
  EXPECT_EQ(p.get_param_value().default_value.f, 2.0f);
  EXPECT_FALSE(p.get_is_default());
  EXPECT_TRUE(p.get_is_reset());
  EXPECT_FALSE(p.is_dirty());
  // With min 5 above max 2 and a default of 0, the value ends at 2.
  cparameter_integral_v1 q({}, "q", 5, 2, 0);  // min > max: max wins
  EXPECT_EQ(q.get_value(), 2);
}

TEST(Parameter, FromHostChoosesEventTypeAndSameValueStillNotifies) {
  fixture f;
  auto mode = f.param<cparameter_integral_v1>("Mode");
  mode->set_value(2, true);
  mode->set_value(2, false);
  // One event per call, with a different type for from_host true and false, even though the second
  // call leaves 2 unchanged.
  ASSERT_EQ(f.host->types(), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_FALSE(mode->is_dirty());
  // After the repeated write, the previous record also holds 2, and the later non-host write
  // leaves the parameter not dirty.
  EXPECT_EQ(mode->get_previous_param_value().value.i, 2);
}

TEST(Parameter, OnlyRealChangesReachTheView) {
  fixture f;
  auto view = std::make_shared<test::fake_view>();
  f.component->attach_view(view);
  auto mode = f.param<cparameter_integral_v1>("Mode");
  // Neither rewriting -1 nor repeating 3 updates the view, so only the change to 3 arrives,
  // flagged from_host.
  mode->set_value(-1, true);  // the value it already has
  mode->set_value(3, true);
  mode->set_value(3, false);
  ASSERT_EQ(view->updates.size(), 1u);
  EXPECT_EQ(view->updates[0].name, "Mode");
  EXPECT_TRUE(view->updates[0].from_host);
}

TEST(Parameter, WrongTypeAndDisabledAreRefusedSilently) {
  fixture f;
  auto gain = f.param<cparameter_continuous_v1>("Gain");
  param_value pv = gain->get_param_value();
  // A continuous parameter refuses a record typed integral, silently and with no event.
  pv.type = integral;
  pv.value.i = 0;
  gain->set_param_value(pv, true);
  EXPECT_EQ(gain->get_value(), 1.0f);

  // Disabling twice sends a single enabled-changed event. While disabled, set_value and
  // reset_to_default store nothing and send nothing, and get_is_reset holds because the value
  // never left its default.
  gain->set_enabled(false);
  gain->set_enabled(false);
  gain->set_value(0.1f, true);
  EXPECT_EQ(gain->get_value(), 1.0f);
  gain->reset_to_default();
  EXPECT_TRUE(gain->get_is_reset());
  ASSERT_EQ(f.host->types(), (std::vector<std::uint32_t>{event_param_enabled_changed}));
  gain->set_enabled(true);
  // Enabling again sends the second event.
  EXPECT_EQ(f.host->events.size(), 2u);
}

TEST(Parameter, RecordRangeWidensTheParameter) {
  fixture f;
  auto gain = f.param<cparameter_continuous_v1>("Gain");
  param_value pv = gain->get_param_value();
  pv.min.f = 0.0f;
  pv.max.f = 10.0f;
  pv.value.f = 7.0f;
  // The record's range replaces the parameter's, so max becomes 10 and a later set_value(9) is
  // kept instead of being clamped to 2.
  gain->set_param_value(pv, false);
  gain->set_value(9.0f, false);
  EXPECT_EQ(gain->get_value(), 9.0f);
  EXPECT_EQ(gain->get_param_value().max.f, 10.0f);
}

TEST(Parameter, ColorChannelsOutsideUnitAreRefusedNotClamped) {
  fixture f;
  auto tint = f.param<cparameter_color_v1>("Tint");
  // Channels are ordered a, r, g, b. A channel outside 0..1, or NaN, refuses the whole color
  // rather than clamping it, so r keeps the fixture's 0.5.
  tint->set_value({1.0f, 1.5f, 0.0f, 0.0f}, false);
  EXPECT_EQ(tint->get_value().r, 0.5f);
  tint->set_value({1.0f, NAN, 0.0f, 0.0f}, false);
  EXPECT_EQ(tint->get_value().r, 0.5f);
  tint->set_value({0.0f, 1.0f, 0.3f, 0.7f}, false);
  EXPECT_EQ(tint->get_value().b, 0.7f);
  EXPECT_FALSE(tint->get_is_reset());
}

TEST(Parameter, BooleanByteOtherThanOneIsTrue) {
  fixture f;
  auto invert = f.param<cparameter_boolean_v1>("Invert");
  ASSERT_FALSE(invert->get_value());
  param_value pv = invert->get_param_value();
  // The byte 0x7F reads as true, and the stored record is rewritten to 1.
  pv.value.bytes[0] = 0x7F;
  invert->set_param_value(pv, true);
  EXPECT_TRUE(invert->get_value());
  EXPECT_EQ(invert->get_param_value().value.bytes[0], 1);
}

TEST(Parameter, NormalisedValues) {
  cparameter_integral_v1 i({}, "i", 0, 3, 0);
  // Half of the range 0..3 is 1.5, truncated to 1, and reading back gives 1/3.
  i.set_value_normalized(0.5f, false);
  EXPECT_EQ(i.get_value(), 1);  // 1.5 truncated
  EXPECT_FLOAT_EQ(i.get_value_normalized(), 1.0f / 3.0f);
  // NaN is ignored and the value stays 1.
  i.set_value_normalized(NAN, false);
  EXPECT_EQ(i.get_value(), 1);
  i.set_value_normalized(1e30f, false);  // saturates, then clamps to the range
  EXPECT_EQ(i.get_value(), 3);

  cparameter_boolean_v1 b({}, "b", true);
  // 0.5 maps to false and 0.51 to true, so the cut lies at one half, with one half itself going to
  // false.
  b.set_value_normalized(0.5f, false);
  EXPECT_FALSE(b.get_value());
  b.set_value_normalized(0.51f, false);
  EXPECT_TRUE(b.get_value());

  cparameter_continuous_v1 c({}, "c", 2.0f, 4.0f, 2.0f);
  c.set_value_normalized(0.25f, false);
  // The value is 2 + 0.25 × (4 − 2) = 2.5, and the normalized read-back is 0.25.
  EXPECT_EQ(c.get_value(), 2.5f);
  EXPECT_EQ(c.get_value_normalized(), 0.25f);
  cparameter_continuous_v1 flat({}, "flat", 1.0f, 1.0f, 1.0f);
  // With min equal to max the range is zero, so normalizing gives 0/0, which is NaN.
  EXPECT_TRUE(std::isnan(flat.get_value_normalized()));
}

TEST(Parameter, ResetToDefaultRestoresAndMarksReset) {
  fixture f;
  auto gain = f.param<cparameter_continuous_v1>("Gain");
  gain->set_value(0.9f, true);
  EXPECT_FALSE(gain->get_is_reset());
  gain->reset_to_default();
  EXPECT_EQ(gain->get_value(), 1.0f);
  EXPECT_TRUE(gain->get_is_reset());
  EXPECT_EQ(f.host->events.back().type, event_param_changed);
}

struct to_text_case {
  std::uint32_t type;
  param_data value;
  int precision;
  const char* text;
};

// Each helper sets one union member on a zero-filled param_data, so the unused bytes stay zero.
param_data f32(float v) {
  param_data d{};
  d.f = v;
  return d;
}
param_data i32(int v) {
  param_data d{};
  d.i = v;
  return d;
}
// Arguments and storage are in a, r, g, b order.
param_data rgba(float a, float r, float g, float b) {
  param_data d{};
  d.c = {a, r, g, b};
  return d;
}

TEST(Parameter, ValueToText) {
  cparameter_continuous_v1 c({}, "c", -1e6f, 1e6f, 0.0f);
  cparameter_integral_v1 i({}, "i", 0, 10, 0);
  cparameter_boolean_v1 b({}, "b", false);
  cparameter_color_v1 col({}, "col", {0, 0, 0, 0});
  param_data yes{};
  yes.bytes[0] = 1;
  // Continuous text follows %g-style significant digits, so 1234.5 at precision 3 becomes
  // 1.23e+03. Color text is hex in a, r, g, b order, and 0.5 × 255 = 127.5 truncates to 7f.
  const to_text_case cases[] = {
      {continuous, f32(0.5f), 3, "0.5"},
      {continuous, f32(1234.5f), 3, "1.23e+03"},
      {continuous, f32(0.125f), 6, "0.125"},
      {integral, i32(7), 3, "7"},
      {boolean, yes, 3, "true"},
      {boolean, param_data{}, 3, "false"},
      {color, rgba(1, 0, 0, 1), 3, "#ff0000ff"},
      {color, rgba(1, 0, 0.5f, 0.5f), 3, "#ff007f7f"},
  };
  for (const auto& k : cases) {
    // Picks the parameter that matches the case's type, so each record goes to a parameter that
    // accepts it.
    cparameter_v1* p = k.type == continuous ? static_cast<cparameter_v1*>(&c)
                       : k.type == integral ? static_cast<cparameter_v1*>(&i)
                       : k.type == boolean  ? static_cast<cparameter_v1*>(&b)
                                            : static_cast<cparameter_v1*>(&col);
    param_value pv = p->get_param_value();
    pv.value = k.value;
    std::string out;
    EXPECT_TRUE(p->get_string_from_value(pv, out, k.precision)) << k.text;
    EXPECT_EQ(out, k.text);
  }
  // A record of another type, or an invalid value, is refused and leaves out alone.
  std::string out = "keep";
  // A record of another type, and a color channel of 2, are both refused, and out keeps its text.
  EXPECT_FALSE(c.get_string_from_value(i.get_param_value(), out, 3));
  param_value bad = col.get_param_value();
  bad.value.c.r = 2.0f;
  EXPECT_FALSE(col.get_string_from_value(bad, out, 3));
  EXPECT_EQ(out, "keep");
}

TEST(Parameter, TextToValue) {
  cparameter_color_v1 col({}, "col", {0, 0, 0, 0});
  // Hex parses the same with or without # and spaces: ff 00 00 ff gives a = 1, r = 0 and b = 1.
  for (const char* text : {"#ff0000ff", "ff 00 00 ff"}) {
    param_value pv = col.get_param_value();
    ASSERT_TRUE(col.get_value_from_string(text, pv)) << text;
    EXPECT_EQ(pv.value.c.a, 1.0f);
    EXPECT_EQ(pv.value.c.r, 0.0f);
    EXPECT_EQ(pv.value.c.b, 1.0f);
  }
  param_value pv = col.get_param_value();
  // A short number is right-aligned, so #ff fills only the last channel: b = 1 and a = 0.
  ASSERT_TRUE(col.get_value_from_string("#ff", pv));
  EXPECT_EQ(pv.value.c.a, 0.0f);
  EXPECT_EQ(pv.value.c.b, 1.0f);
  EXPECT_FALSE(col.get_value_from_string("#123456789", pv));  // does not fit 32 bits

  cparameter_boolean_v1 b({}, "b", false);
  pv = b.get_param_value();
  // "yes" is refused, while leading spaces before true are skipped.
  EXPECT_FALSE(b.get_value_from_string("yes", pv));
  EXPECT_TRUE(b.get_value_from_string("   true", pv));
  EXPECT_TRUE(stored_bool(pv.value));
  EXPECT_FALSE(b.get_value());  // the parameter itself never changes

  cparameter_continuous_v1 c({}, "c", 0.0f, 1.0f, 0.0f);
  pv = c.get_param_value();
  // 2.5 is parsed and then clamped to the maximum of 1 inside the record.
  EXPECT_TRUE(c.get_value_from_string("2.5", pv));
  EXPECT_EQ(pv.value.f, 1.0f);
  EXPECT_FALSE(c.get_value_from_string("abc", pv));

  cparameter_integral_v1 i({}, "i", 0, 10, 0);
  pv = i.get_param_value();
  EXPECT_TRUE(i.get_value_from_string("-4", pv));
  EXPECT_EQ(pv.value.i, 0);
  // -4 is clamped to 0, but 99999999999 does not fit an int and is refused rather than clamped.
  EXPECT_FALSE(i.get_value_from_string("99999999999", pv));
}

}  // namespace
}  // namespace kv1
