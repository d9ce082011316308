// Field access by named offset: values land where the layout says, and an offset outside the
// block fails loudly instead of reading past its end.
#include <kv1_test_bytes.h>

#include <gtest/gtest.h>

namespace kv1::test {
namespace {

TEST(ByteFields, ReadAndWriteLittleEndianInPlace) {
  std::vector<std::uint8_t> b(12, 0);
  put_u32(b, 4, 0x11223344u);
  EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0}), b);
  EXPECT_EQ(u32_at(b, 4), 0x11223344u);
  set_field(b, 4, 1.0f);
  EXPECT_EQ(field<float>(b, 4), 1.0f);
  set_field(b, 4, std::uint64_t{0x0102030405060708u});
  EXPECT_EQ(u64_at(b, 4), 0x0102030405060708u);
}

TEST(ByteFields, FieldsOutsideTheBlockThrow) {
  std::vector<std::uint8_t> b(8, 0);
  EXPECT_THROW(u32_at(b, 5), std::out_of_range);
  EXPECT_THROW(u64_at(b, 1), std::out_of_range);
  EXPECT_THROW(put_u32(b, 8, 1), std::out_of_range);
  EXPECT_THROW(u32_at(b, static_cast<std::size_t>(-2)), std::out_of_range);
  EXPECT_NO_THROW(u32_at(b, 4));
  EXPECT_EQ(b, std::vector<std::uint8_t>(8, 0));
}

TEST(ByteLayouts, OffsetsAddUpToTheBlockSizes) {
  static_assert(state_block::record(0) == state_block::header_size);
  static_assert(param_record::uid + 4 == state_block::record_size);
  static_assert(state_block::size(23) == 1112);
  static_assert(lut_block::record(5) == 394388);
  static_assert(aex_sequence::state == 16);
  // Both counted blocks: the magic, then the count, then the records.
  static_assert(state_block::magic == 0 && state_block::count == 4 && state_block::header_size == 8);
  static_assert(lut_block::magic == 0 && lut_block::count == 4 && lut_block::header_size == 8);
  static_assert(lut_block::record(0) == lut_block::header_size);
  static_assert(lut_block::record(1) - lut_block::record(0) == lut_record::path + lut_record::path_capacity);
  EXPECT_EQ(state_block::record(2), 104u);
}

}  // namespace
}  // namespace kv1::test
