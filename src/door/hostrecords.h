// The records of the board's host files, field by field as the board lays
// them out. A string without a size of its own may take the room up to the
// next known field (at most a length byte and 255 characters).
#pragma once
#include <cstdint>

#include "door/hostrecord.h"

namespace door {

// The first record of the drop file (PCEDOOR.DA and the node digit).
struct DoorInfo : HostRecord<1704> {
  static constexpr StringField UserName{0, 31};
  static constexpr StringField Location{31, 47};
  static constexpr StringField PhoneNumber{78, 16};
  static constexpr StringField LastTime{94, 9};
  static constexpr StringField LastDate{103, 9};
  static constexpr StringField FirstDate{112, 9};
  static constexpr StringField BirthDate{121, 256};
  static constexpr WordField MessagesPosted{1139};
  static constexpr WordField MessagesReceived{1141};
  static constexpr WordField SecurityLevel{1143};
  static constexpr WordField LastConference{1145};
  static constexpr WordField Calls{1147};
  static constexpr WordField Uploads{1149};
  static constexpr WordField Downloads{1151};
  static constexpr WordField Ratio{1153};
  // 0 files and bytes, 1 files only, 2 bytes only, 3 disabled.
  static constexpr WordField RatioType{1155};
  static constexpr WordField ScreenLines{1157};
  static constexpr WordField ComputerType{1159};
  static constexpr WordField TimePerDay{1161};
  static constexpr LongIntField DownloadBytesToday{1165};
  static constexpr LongIntField UploadBytes{1173};
  static constexpr LongIntField DownloadBytes{1177};
  static constexpr ByteField KillUser{1184};
  static constexpr ByteField Vip{1193};
  static constexpr StringField Comment{1205, 46};
  static constexpr LongIntField UploadBytesWeek{1251};
  static constexpr LongIntField DownloadBytesWeek{1255};
  static constexpr WordField TopUploadCps{1260};
  static constexpr WordField TopDownloadCps{1262};
  static constexpr LongIntField ByteCredit{1264};
  static constexpr SignedWordField FileCredit{1268};
  static constexpr LongIntField UploadBytesMonth{1272};
  static constexpr LongIntField DownloadBytesMonth{1276};
  static constexpr ByteField ChatMark{1285};
  static constexpr ByteField ComPort{1306};  // 1 to 8
  static constexpr LongIntField BaudRate{1307};
  static constexpr LongIntField LockedRate{1311};
  static constexpr ByteField Conference{1315};
  static constexpr ByteField NodeNumber{1316};
  static constexpr SignedWordField TimeLeft{1317};  // minutes
  static constexpr ByteField AnsiCaller{1319};      // non-zero: ANSI
  static constexpr ByteField LocalCall{1383};       // non-zero: a local call
  static constexpr ByteField CommDriver{1384};
};

// CommDriver: this value selects the FOSSIL driver, any other the UART driver.
constexpr uint8_t kFossilCommDriver = 3;

// The first record of the board configuration (EXPRESS.CF and the node digit).
struct BoardConfig : HostRecord<15211> {
  static constexpr StringField BoardName{501, 31};
  static constexpr StringField SysopName{532, 256};
  static constexpr StringField DisplayDir{1798, 122};
  static constexpr ByteField PortIrq{5053};   // 0: the port's standard line
  static constexpr WordField PortBase{5054};  // 0: the port's standard address
  static constexpr StringField BoardLocation{5271, 256};

  // Entries that would run into DisplayDir have no room and read empty.
  static constexpr uint16_t kComputerTypeNames = 35;
  static constexpr StringField ComputerTypeName(uint16_t index) {
    return index < kComputerTypeNames ? StringField{1232 + 16u * index, 16} : StringField{0, 0};
  }
  // Prompt colours 1 to 4, then chat colours 1 and 2 (index 1 to 6).
  static constexpr StringField PromptColor(uint8_t index) {
    return index <= 4 ? StringField{1920 + 11u * (index - 1u), 11}
                      : StringField{3662 + 11u * (index - 5u), 11};
  }
};

// One record of CONFER.CFG; record k (from 0) is conference k + 1.
struct ConferenceRecord : HostRecord<718> {
  static constexpr StringField ConferenceName{0, 17};
  static constexpr StringField MessageBasePath{17, 256};
  static constexpr ByteField MessageBaseFlag{691};  // non-zero: a message base
};

// The first record of BBS.DAT, the board's call counters.
struct BoardStats : HostRecord<139> {
  static constexpr LongIntField TotalCalls{0};
  static constexpr WordField TodayCalls{17};
};

}  // namespace door
