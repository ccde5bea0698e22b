// The status bar's pages: four of facts about the caller and the call, three
// of hot-key help, one about the door and the kit; page 10 takes the bar away.
#include "console/textutil.h"
#include "door/core.h"
#include "door/hostfiles.h"
#include "door/statusbar.h"
#include "door/timelimit.h"

namespace door {

namespace {
using rtl::PString;
using Rows = std::array<PString, 2>;

constexpr uint8_t kLastPage = 9;
// A decimal megabyte, and the division drops the fraction: 2500000 bytes show as 2, 999999 as 0.
constexpr int32_t kMegabyte = 1000000;
constexpr uint8_t kUp = 24, kDown = 25, kRight = 26, kLeft = 27;  // code page 437 arrows
constexpr uint8_t kRule = 196;                                    // a horizontal line

// The width is a minimum: 42 in width 5 takes five columns, but a six-digit value is written in
// full and pushes the rest of its row to the right.
PString N(int32_t value, uint8_t width) {
  return console::IntToText(value, width);
}
PString P(const PString& text, uint8_t width) {
  return console::PadRight(text, width, ' ');
}
PString C(uint8_t c) {
  return PString::Of(c);
}

// The blanks inside "[ ]" must stay at column 78 of both rows, where PutVipMarker and
// PutChatMarker write. Row 1, with the "^" marks not counted, is 7 + 30 + 2 + 30 columns up to the
// end of the location, then 8 more to the bracket, which makes 77. A changed label or width has to
// be balanced elsewhere in the row or matched in the marker's place.
Rows CallerPage(const DoorInfo& d) {
  return {" User [^" + P(d.Get(DoorInfo::UserName), 30) + "^][^" +
              P(d.Get(DoorInfo::Location), 30) + "^]  Vip [ ]",
          " Comment [^" + P(d.Get(DoorInfo::Comment), 45) + "^]  Help F5-F8   Chat [ ]"};
}

// Level and minutes start at column 7, right after the six visible characters of " LvL [" and "
// Min [", because PutLevelField and PutMinutesField later overwrite them there without redrawing
// the page. The Kill User blank has to stay at column 62 of row 2 for PutKillMarker.
Rows CounterPage(const DoorInfo& d) {
  return {" LvL [^" + N(d.Get(DoorInfo::SecurityLevel), 3) + "^] UL(#/Mb) [^" +
              N(d.Get(DoorInfo::Uploads), 5) + "^/^" +
              N(d.Get(DoorInfo::UploadBytes) / kMegabyte, 5) + "^] Posted  [^" +
              N(d.Get(DoorInfo::MessagesPosted), 5) + "^] Calls [^" + N(d.Get(DoorInfo::Calls), 5) +
              "^]",
          " Min [^" + N(MinutesLeft(), 3) + "^] DL(#/Mb) [^" + N(d.Get(DoorInfo::Downloads), 5) +
              "^/^" + N(d.Get(DoorInfo::DownloadBytes) / kMegabyte, 5) + "^] Recived [^" +
              N(d.Get(DoorInfo::MessagesReceived), 5) + "^] Kill User [ ]"};
}

// Eleven columns hold any 32-bit value, even -2147483648, so the brackets line up whatever the
// counters are.
Rows TransferPage(const DoorInfo& d) {
  return {" UL Week [^" + N(d.Get(DoorInfo::UploadBytesWeek), 11) + "^]      UL Month [^" +
              N(d.Get(DoorInfo::UploadBytesMonth), 11) + "^]      Byte Cred [^" +
              N(d.Get(DoorInfo::ByteCredit), 11) + "^]",
          " DL Week [^" + N(d.Get(DoorInfo::DownloadBytesWeek), 11) + "^]      DL Month [^" +
              N(d.Get(DoorInfo::DownloadBytesMonth), 11) + "^]      File Cred [^" +
              N(d.Get(DoorInfo::FileCredit), 11) + "^]"};
}

// The date and time texts go in unpadded, so what follows them moves with their length. No marker
// or live field is placed on this page, so nothing depends on those columns.
Rows LinePage(const DoorInfo& d) {
  return {" Baud rate  [^" + N(d.Get(DoorInfo::BaudRate), 5) + "^] Top UL CPS [^" +
              N(d.Get(DoorInfo::TopUploadCps), 4) + "^] Lastdate [^" + d.Get(DoorInfo::LastDate) +
              "^] First date [^" + d.Get(DoorInfo::FirstDate) + "^]",
          " Lock rate [^" + N(d.Get(DoorInfo::LockedRate), 6) + "^] Top DL CPS [^" +
              N(d.Get(DoorInfo::TopDownloadCps), 4) + "^] Lasttime [^" + d.Get(DoorInfo::LastTime) +
              "^] Birthdate  [^" + d.Get(DoorInfo::BirthDate) + "^]"};
}

// The "^" marks must come in pairs within a row: the highlight toggle is kept from one row and
// drawing to the next, so an odd mark would swap the colours of everything after it.
Rows AltKeyPage() {
  return {" Alt: [^C^]hat    Send [^G^]arbage    [^H^]ang Up    [^Q^]uit Door    Clean [^S^]creen",
          "      [^T^]ype File    [^Z^]end File  [^J^]ump 2 Dos [^L^]ockout"};
}

Rows ArrowKeyPage() {
  return {" Shift: [^" + C(kUp) + "^] Inc Time 1 Min    [^" + C(kRight) +
              "^] Inc Time 5 Min    To Inc Acx 5 [^Page Up^]",
          "        [^" + C(kDown) + "^] Dec Time 1 Min    [^" + C(kLeft) +
              "^] Dec Time 5 Min    To Dec Acx 5 [^Page Down^]"};
}

Rows EditKeyPage() {
  return {" Shift: [^Insert^] Toggle Vip  User    [^Home^] Will Send Bell To Wpke User Up ;)",
          "        [^Delete^] Toggle Kill User    [^End^]  Toggle 25/43/50 Screen Lines Mode"};
}

Rows FunctionKeyPage() {
  return {" [^F1^]..[^F4^] Information  [^F5^] Help: Alt Keys  [^F6^] Help: Arrow/PgUp/PgDn Keys",
          " [^F7^] Help: Ins/Home/Del/End Keys  [^F9^] About Door  [^F10^] Removes The Bar"};
}

// Here the marks enclose the brackets themselves, so the brackets and the kit's name are
// highlighted and the words between them are plain, the reverse of the other pages' fields.
Rows AboutPage() {
  const PString rules = C(kRule) + C(kRule);
  return {Core().KitBanner,
          rules + "^[^ Using ^LiNTEL^ Version 2.67, the door kit by its author ^]^" + rules};
}
}  // namespace

std::array<PString, 2> StatusPageRows(uint8_t page) {
  const DoorInfo& d = Host().doorInfo;
  switch (page) {
    case 1:
      return CallerPage(d);
    case 2:
      return CounterPage(d);
    case 3:
      return TransferPage(d);
    case 4:
      return LinePage(d);
    case 5:
      return AltKeyPage();
    case 6:
      return ArrowKeyPage();
    case 7:
      return EditKeyPage();
    case 8:
      return FunctionKeyPage();
    case 9:
      return AboutPage();
    default:
      return {};
  }
}

void ShowStatusPage(uint8_t page) {
  // Removal leaves BarPage as it was, which is why BarShowsPage tests BarShown as well as the
  // number.
  if (page == kBarRemovePage) {
    RemoveStatusBar();
    return;
  }
  if (page < 1 || page > kLastPage) return;
  const Rows rows = StatusPageRows(page);
  DrawStatusBar(rows[0], rows[1]);
  const DoorInfo& d = Host().doorInfo;
  // The markers go on after the rows, which have just put a blank in each marker's place; that is
  // why only the set ones need drawing.
  if (page == 1) {
    if (d.Get(DoorInfo::Vip)) PutVipMarker(true);
    if (d.Get(DoorInfo::ChatMark)) PutChatMarker(true);
  } else if (page == 2) {
    if (d.Get(DoorInfo::KillUser)) PutKillMarker(true);
  }
  // ToggleScreenLines redraws the bar from this number, and BarShowsPage compares against it.
  StatusBar().BarPage = page;
}

}  // namespace door
