/*
 * Checks typed access to fixed-size records of raw bytes. A field carries its offset, and for
 * strings its room, while Get and Set turn the bytes at that place into values and back. Bounds
 * are tested on small records filled with a known byte, so a stray write shows up.
 */
#include "door/hostrecord.h"

#include <gtest/gtest.h>

#include <string>

#include "door/hostrecords.h"

namespace {

using door::HostRecord;

template <size_t N>
HostRecord<N> Filled(uint8_t value) {
  // The known fill makes untouched bytes visible in the comparisons.
  HostRecord<N> r;
  for (size_t i = 0; i < N; ++i) r.Bytes()[i] = value;
  return r;
}

template <size_t N>
std::string Raw(const HostRecord<N>& r) {
  return std::string(reinterpret_cast<const char*>(r.Bytes()), N);
}

TEST(HostRecord, IntegersAreLittleEndian) {
  HostRecord<16> r;
  const uint8_t bytes[] = {0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x92};
  std::copy(std::begin(bytes), std::end(bytes), r.Bytes());
  EXPECT_EQ(r.Get(door::ByteField{1}), 0x12);
  EXPECT_EQ(r.Get(door::WordField{0}), 0x1234);
  EXPECT_EQ(r.Get(door::WordField{2}), 0xFFFE);
  EXPECT_EQ(r.Get(door::SignedWordField{2}), -2);
  EXPECT_EQ(r.Get(door::LongIntField{4}), static_cast<int32_t>(0x92345678));

  // -300 is 0xFED4, stored as D4 FE, and -2 as a long is FE FF FF FF.
  r.Set(door::SignedWordField{8}, -300);
  r.Set(door::LongIntField{10}, -2);
  EXPECT_EQ(Raw(r).substr(8, 6), std::string("\xD4\xFE\xFE\xFF\xFF\xFF", 6));
}

TEST(HostRecord, StringsKeepToTheirRoom) {
  auto r = Filled<32>('x');
  const door::StringField f{4, 6};  // a length byte and five characters
  const struct {
    uint8_t length;
    const char* value;
  } reads[] = {{0, ""}, {3, "xxx"}, {5, "xxxxx"}, {6, "xxxxx"}, {255, "xxxxx"}};
  // A stored length above 5 is cut to the 5 characters that the field has room for.
  for (const auto& c : reads) {
    r.Bytes()[4] = c.length;
    EXPECT_EQ(r.Get(f).Str(), c.value) << int(c.length);
  }

  auto w = Filled<32>('.');
  w.Set(f, "ab");
  EXPECT_EQ(Raw(w).substr(3, 8), std::string(".\x02") + "ab....");  // the rest stays
  w.Set(f, "abcdefgh");
  EXPECT_EQ(Raw(w).substr(3, 8), std::string(".\x05") + "abcde.");
}

TEST(HostRecord, FieldsOutsideTheRecordReadZeroAndAreNotWritten) {
  auto r = Filled<8>(0xAA);
  EXPECT_EQ(r.Get(door::WordField{7}), 0);
  EXPECT_EQ(r.Get(door::LongIntField{5}), 0);
  EXPECT_EQ(r.Get(door::ByteField{8}), 0);
  EXPECT_EQ(r.Get(door::StringField{6, 4}).Str(), "");
  EXPECT_EQ(r.Get(door::StringField{0xFFFFFFF0u, 0x20}).Str(), "");
  r.Set(door::WordField{7}, 0);
  // The offset plus 4 would wrap around to 2 in 32 bits and look as if it lay inside the record.
  r.Set(door::LongIntField{0xFFFFFFFEu}, 0);
  // Offset 6 with 4 bytes ends at 10, past the 8 of the record, so not even the part that fits is
  // written.
  r.Set(door::StringField{6, 4}, "zz");
  EXPECT_EQ(Raw(r), std::string(8, '\xAA'));
}

TEST(HostRecord, ComputerTypeNamesStopBeforeTheDisplayDirectory) {
  door::BoardConfig config;
  config.Set(door::BoardConfig::DisplayDir, "C:\\PCE\\DISPLAY\\");
  config.Set(door::BoardConfig::ComputerTypeName(34), "Amiga 500");
  EXPECT_EQ(config.Get(door::BoardConfig::ComputerTypeName(34)).Str(), "Amiga 500");
  // Name 34 is the last one; a higher index must give an empty string instead of bytes of
  // DisplayDir or beyond.
  EXPECT_EQ(config.Get(door::BoardConfig::ComputerTypeName(35)).Str(), "");
  EXPECT_EQ(config.Get(door::BoardConfig::ComputerTypeName(65535)).Str(), "");
  EXPECT_EQ(config.Get(door::BoardConfig::DisplayDir).Str(), "C:\\PCE\\DISPLAY\\");
}

}  // namespace
