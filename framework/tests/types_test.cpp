/*
 * Checks the core types: uid hashing, including bytes above 0x7F, and the ifc_id constants that
 * equal the hash of their class name. It also covers query_interface answers, the component-wise
 * argb_float operators, the byte layout of a boolean param_value, and event image references that
 * are empty.
 */
#include <gtest/gtest.h>
#include <kv1/component.h>
#include <kv1/host.h>
#include <kv1/parameter.h>
#include <kv1/types.h>

#include <cmath>
#include <cstring>

namespace kv1 {
namespace {

TEST(Uid, MatchesReferenceHashes) {
  struct row {
    std::string name;
    std::uint32_t expected;
  };
  const row rows[] = {
      {"", 0x811C9DC5u},
      {"invalid_id", 0x6F12B008u},
      {"chost_v1", 0x87FFADC4u},
      {"cparameter_v1", 0x123BD69Bu},
      {"ccomponent_v1", 0xFE1EEA9Fu},
      {"cview_v1", 0x8F2545CDu},
      {"lut_exporter", 0xAABC8F0Eu},
  };
  for (const auto& r : rows) EXPECT_EQ(uid(r.name).value(), r.expected) << r.name;
  EXPECT_EQ(invalid_uid.value(), 0x6F12B008u);
  EXPECT_EQ(chost_v1::ifc_id.value(), 0x87FFADC4u);
  EXPECT_EQ(cparameter_v1::ifc_id.value(), 0x123BD69Bu);
  EXPECT_EQ(ccomponent_v1::ifc_id.value(), 0xFE1EEA9Fu);
}

TEST(Uid, HashesHighBytesAsUnsigned) {
  // One step of FNV-1a over the byte 0xE4 ("ä" in Latin-1), computed by hand.
  const std::uint32_t expected = (0x811C9DC5u ^ 0xE4u) * 0x01000193u;
  EXPECT_EQ(uid(std::string("\xE4")).value(), expected);
  EXPECT_NE(uid(std::string("Zur\xC3\xBC"
                            "ck")),
            uid(std::string("Zuruck")));
}

// A matching name sets out to the object and returns true. A name that does not match sets out to
// null and returns false. A null out returns false even for the matching name. Only the concrete
// class name matches, so "ihost_v1" is refused.
TEST(QueryInterface, AnswersOnlyTheClassNameAndHonoursNullOut) {
  chost_v1 host{std::weak_ptr<icomponent_v1>()};
  iobject* out = reinterpret_cast<iobject*>(0x1);
  EXPECT_TRUE(host.query_interface("chost_v1", &out));
  EXPECT_EQ(out, static_cast<iobject*>(&host));
  out = reinterpret_cast<iobject*>(0x1);
  EXPECT_FALSE(host.query_interface("ihost_v1", &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(host.query_interface("chost_v1", nullptr));

  auto component = std::make_shared<ccomponent_v1>();
  EXPECT_TRUE(component->query_interface("ccomponent_v1", &out));
  EXPECT_EQ(out, static_cast<iobject*>(component.get()));
  cparameter_boolean_v1 p({}, "x", false);
  EXPECT_TRUE(p.query_interface("cparameter_v1", &out));
  EXPECT_FALSE(p.query_interface("chost_v1", &out));
}

TEST(ArgbFloat, OperatorsWorkOnAllFourComponents) {
  const argb_float v{1.0f, 0.5f, 0.25f, 0.0f};
  EXPECT_EQ(v * 2.0f, (argb_float{2.0f, 1.0f, 0.5f, 0.0f}));
  EXPECT_EQ(v + v, (argb_float{2.0f, 1.0f, 0.5f, 0.0f}));
  const argb_float half{0.5f, 0.5f, 0.5f, 0.5f};
  EXPECT_EQ(v - half, (argb_float{0.5f, 0.0f, -0.25f, -0.5f}));
  // Comparison is float by float, so -0 equals 0 and a NaN component makes a colour unequal to
  // itself.
  EXPECT_TRUE((argb_float{0.0f, 0, 0, 0}) == (argb_float{-0.0f, 0, 0, 0}));
  const argb_float n{1.0f, NAN, 0.0f, 0.0f};
  EXPECT_FALSE(n == n);
  EXPECT_TRUE(n != n);
}

// The type sits at byte 0 and the boolean at byte 4 as the single byte 1. The remaining bytes of
// the value up to byte 19 are zero.
TEST(ParamValue, BooleanRecordHasOneByteAndZeros) {
  cparameter_boolean_v1 p({}, "b", true);
  const param_value pv = p.get_param_value();
  unsigned char bytes[44];
  std::memcpy(bytes, &pv, sizeof bytes);
  EXPECT_EQ(bytes[0], 2);  // type
  EXPECT_EQ(bytes[4], 1);
  for (int i = 5; i < 20; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// Default-constructed weak references lock to null.
TEST(Event, EmptyImageReferencesCannotBeLocked) {
  event e{event_render, invalid_uid, {}, {}};
  EXPECT_EQ(e.input.lock(), nullptr);
  EXPECT_EQ(e.output.lock(), nullptr);
}

}  // namespace
}  // namespace kv1
