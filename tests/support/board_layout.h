// Where the board keeps what the door's tests write into its files, set
// down apart from the door's own field table (door/hostrecords.h), so that a
// field the door reads at a wrong offset fails the tests.
#pragma once
#include <cstddef>

namespace layout {

// The drop file's first record (PCEDOOR.DAn).
namespace Drop {
constexpr size_t kSize = 1704;
constexpr size_t UserName = 0;
constexpr size_t SecurityLevel = 1143;  // word
constexpr size_t ScreenLines = 1157;    // word
constexpr size_t KillUser = 1184;
constexpr size_t Vip = 1193;
constexpr size_t ComPort = 1306;
constexpr size_t BaudRate = 1307;  // longint
constexpr size_t NodeNumber = 1316;
constexpr size_t TimeLeft = 1317;  // signed word, minutes
constexpr size_t AnsiCaller = 1319;
constexpr size_t LocalCall = 1383;
constexpr size_t CommDriver = 1384;
}  // namespace Drop

// The board configuration's first record (EXPRESS.CFn).
namespace Config {
constexpr size_t kSize = 15211;
constexpr size_t BoardName = 501;
constexpr size_t DisplayDir = 1798;
constexpr size_t PortIrq = 5053;
constexpr size_t PortBase = 5054;  // word
}  // namespace Config

// A record of CONFER.CFG.
namespace Conference {
constexpr size_t kSize = 718;
constexpr size_t ConferenceName = 0;
constexpr size_t MessageBasePath = 17;
constexpr size_t MessageBaseFlag = 691;
}  // namespace Conference

// BBS.DAT's first record.
namespace Stats {
constexpr size_t kSize = 139;
constexpr size_t TotalCalls = 0;   // longint
constexpr size_t TodayCalls = 17;  // word
}  // namespace Stats

}  // namespace layout
