#include "door/switches.h"

#include "console/ansi.h"
#include "console/textutil.h"
#include "door/hostfiles.h"
#include "door/options.h"
#include "door/output.h"
#include "rtl/crt.h"
#include "rtl/files.h"
#include "rtl/params.h"
#include "rtl/system.h"

namespace door {

namespace {
constexpr size_t kMinSwitchLength = 2;
// "-N:5" is four characters with the digit at index 3, counted from 0; "-N:12" is too long and is
// refused.
constexpr size_t kMaxNodeSwitchLength = 4;
constexpr size_t kNodeDigitAt = 3;
constexpr uint8_t kHorizontalLine = 196;
// With the leading space the footer takes 79 columns, one short of an 80-column line.
constexpr uint8_t kFooterWidth = 78;  // after the footer's leading space
constexpr int kHelpExitCode = 0;

constexpr const char* kHelpLines[] = {
    "",
    " Valid command line switches for all doors written with LiNTEL Version 2.67",
    "",
    " -A  Force no ANSI color switch",
    " -C  Force no carrier checking switch",
    " -D  Force no direct screen writes switch",
    " -L  Force local mode switch",
    " -I  Force internal ansi emulation switch",
    " -N  Node number switch",
    " -T  Time limit override switch",
    " -Q  Local quiet mode switch",
    " -?  This help screen switch",
    "",
};
constexpr const char* kFooterNotice =
    "[ LiNTEL 2.67 door kit by the Scrawler team - manual: scrawler(1) ]";

rtl::PString ErrorText(uint8_t number) {
  switch (number) {
    case SwitchError::NotASwitch:
      return "Unknown or incorrect argument on command line.";
    case SwitchError::BadNode:
      return "Invalid or missing value in -N:x. \"x\" should be 0..9";
    default:
      return "";
  }
}

// Every argument must be a switch; the letter decides what it does.
template <typename Act>
void EachSwitch(Act act) {
  const uint16_t count = rtl::ParamCount();
  for (uint16_t i = 1; i <= count; ++i) {
    const rtl::PString argument = rtl::ParamStr(i);
    const std::optional<uint8_t> letter = SwitchLetter(argument);
    // CommandLineError ends the program, so the letter below is always present. A letter that a
    // pass has no case for does nothing, which lets each pass skip the switches of the other.
    if (!letter) CommandLineError(SwitchError::NotASwitch, "");
    act(*letter, argument);
  }
}

void FirstPass() {
  EachSwitch([](uint8_t letter, const rtl::PString& argument) {
    switch (letter) {
      case '?':
        // No break is needed: the help ends the program, so control never runs on into the next
        // case.
        ShowSwitchHelp();
      case 'D':
        rtl::crt::Crt().directVideo = false;
        break;
      case 'N': {
        const std::optional<uint8_t> node = NodeOf(argument);
        if (!node) CommandLineError(SwitchError::BadNode, "");
        Options().Node = *node;
        break;
      }
      case 'Q':
        Options().Quiet = true;
        break;
    }
  });
}

// The arguments are the same ones the first pass accepted, so the switch test cannot fail here for
// the first time.
void SecondPass() {
  EachSwitch([](uint8_t letter, const rtl::PString&) {
    DoorOptions& options = Options();
    switch (letter) {
      case 'A':
        options.Ansi = false;
        break;
      case 'C':
        options.CarrierCheck = false;
        break;
      case 'L':
        options.LocalMode = true;
        break;
      case 'T':
        options.TimeLimit = false;
        break;
      case 'I':
        // The door keeps no auxiliary text file, so there is none to close.
        options.InternalAnsi = true;
        Pipeline().echoTarget = console::AnsiWrite;
        break;
    }
  });
}
}  // namespace

// Gives the letter in upper case, so "-n:5" and "/N:5" both yield 'N'; a character that is not a
// small letter, such as '?', comes back unchanged. "--HELP" is tested first because the general
// rule would return its second '-' as the letter.
std::optional<uint8_t> SwitchLetter(const rtl::PString& argument) {
  // What a user of today types first for help.
  if (console::UpperCase(argument) == "--HELP") return '?';
  // The length is tested before the characters are read, so an empty argument or a lone "-" gives
  // no letter.
  if (argument.Length() < kMinSwitchLength || (argument[0] != '-' && argument[0] != '/')) {
    return std::nullopt;
  }
  const uint8_t c = argument[1];
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

std::optional<uint8_t> NodeOf(const rtl::PString& argument) {
  if (argument.Length() > kMaxNodeSwitchLength) return std::nullopt;
  return static_cast<uint8_t>(console::TextToInt(argument.Copy(kNodeDigitAt, 1)));
}

void ParseCommandLine() {
  // A help request or a bad argument ends the program here, before any of the board's files is
  // read.
  FirstPass();
  FindBoardDir();
  ReadDropFile();
  ReadBoardConfig();
  SecondPass();
}

void ShowSwitchHelp() {
  rtl::TextRec& out = rtl::Output();
  for (const char* line : kHelpLines) rtl::WriteLn(out, line);
  rtl::WriteLn(out, rtl::PString(" ") + console::CentreText(kFooterNotice, kFooterWidth,
                                                            static_cast<char>(kHorizontalLine)));
  rtl::Halt(kHelpExitCode);
}

// The number is both shown and used as the exit code, so a batch file can tell the errors apart.
void CommandLineError(uint8_t number, const rtl::PString& extra) {
  rtl::TextRec& out = rtl::Output();
  rtl::WriteLn(out);
  rtl::WriteLn(out, "LiNTEL 2.67: Abnormal termination.");
  rtl::Write(out, rtl::PString("ERROR #") + console::IntToText(number, 0) + " ");
  // Extra text completes the "ERROR #" line and moves the explanation to the next one; without it
  // the explanation follows the number directly.
  if (!extra.Empty()) rtl::WriteLn(out, extra);
  rtl::WriteLn(out, ErrorText(number));
  rtl::WriteLn(out);
  rtl::WriteLn(out, "Use /? or -? for help with command line switches...");
  rtl::WriteLn(out);
  rtl::Halt(number);
}

}  // namespace door
