/*
 * Takes a path apart by text first and then lets DOS settle what the text cannot tell: the
 * absolute directory and whether the last component is a file or a directory. SplitPath puts its
 * own critical-error handler around the whole work, SplitParts does the steps in order, and each
 * DOS call made there goes through Call, which looks at the flag the handler sets. That flag is
 * shared by the whole file, so one split must end before the next begins. StartSplitPath has to
 * run first, as it supplies the handler's address.
 */
#include "shell/splitpath.h"

#include "pc/abi/dos.h"
#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "pc/native.h"
#include "rtl/dataseg.h"
#include "shell/doscall.h"

namespace shell {

namespace {

namespace Fn = pc::DosFn;

// Hidden, system and directories too.
constexpr uint8_t kFindAttributes =
    pc::Attribute::Hidden | pc::Attribute::System | pc::Attribute::Directory;

// The handler is set once at start-up. The flag is cleared at the start of a split and then stays
// set, so after one critical error the later calls of that split count as failed too.
struct SplitState {
  pc::FarPtr handler;  // the critical-error handler's address
  bool criticalError = false;
};
SplitState state;

bool IsBlank(uint8_t c) {
  return c == ' ' || c == '\t';
}

uint8_t Upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

bool IsSeparator(uint8_t c) {
  return c == '\\' || c == '/';
}

bool IsWildcard(uint8_t c) {
  return c == '?' || c == '*';
}

// Moves the attributes into the high byte: a directory, 10h, becomes 1000h, which is
// Split::IsDirectory. The mask drops bit 7, which would land in the sign bit and make the answer
// look like an error.
int16_t AttributeBits(uint8_t attributes) {
  return static_cast<int16_t>((attributes & Split::kAttributeMask) << Split::kAttributeShift);
}

// A DOS call that ran into a critical error counts as failed.
pc::Regs Call(uint8_t function, pc::Regs r = {}) {
  r = DosCall(function, r);
  // The handler answers Ignore, so DOS may carry on and report success; the carry is set here so
  // that callers need a single test.
  if (state.criticalError) r.SetCarry(true);
  return r;
}

// The current directory of a drive (1 = A:) as "\" ... "\" ("\" at the root).
bool ReadCurrentDir(uint8_t drive, rtl::PString& dir) {
  pc::Regs r;
  r.SetDl(drive);
  r.ds = rtl::DataSegment();
  r.si = ShellArea::CurrentDir;
  r = Call(Fn::CurrentDir, r);
  if (r.Carry()) return false;
  // DOS leaves out the leading and the closing backslash: DOS\BIN becomes \DOS\BIN\, and the empty
  // answer for the root becomes a single backslash.
  dir = rtl::PString("\\") + NameAt(ShellArea::CurrentDir);
  if (dir.Length() > 1) dir += "\\";
  return true;
}

bool ChangeDir(const rtl::PString& dir) {
  return !Call(Fn::ChangeDir, WithName(dir)).Carry();
}

// The directory output made absolute: DOS changes to it and reports where
// that is; the drive's own current directory is put back.
bool ResolveDirectory(PathParts& parts, uint8_t drive, const rtl::PString& remembered) {
  rtl::PString target = parts.drive + parts.directory;
  if (parts.directory.Length() > 1) target.SetLength(target.Length() - 1);
  const bool changed = ChangeDir(target);
  const bool read = changed && ReadCurrentDir(drive, parts.directory);
  // Put back even when reading the new directory failed, since the change itself had already taken
  // effect.
  if (changed) ChangeDir(parts.drive + remembered);
  return read;
}

// Looks the whole path up with find-first; the disk transfer address points
// at a work area of the shell meanwhile.
int16_t LookUp(PathParts& parts, bool keepDirNames, int16_t flags) {
  // DOS gives the transfer address in ES:BX but takes it in DS:DX, hence the exchange when it is
  // set back. That happens before the result is looked at, so each way out leaves the caller's
  // address in place.
  pc::Regs dta = Call(Fn::GetDta);
  pc::Regs set;
  set.ds = rtl::DataSegment();
  set.dx = ShellArea::FindDta;
  Call(Fn::SetDta, set);
  pc::Regs find = WithName(parts.drive + parts.directory + parts.name + parts.extension);
  find.cx = kFindAttributes;
  find = Call(Fn::FindFirst, find);
  pc::Regs back;
  back.ds = dta.es;
  back.dx = dta.bx;
  Call(Fn::SetDta, back);
  // A name that is not found is no error; the answer merely lacks Split::Exists, as for a file
  // about to be created.
  if (find.Carry()) return flags;
  const uint8_t attributes = *rtl::DataAt(ShellArea::FindDta + pc::Dta::Attribute);
  if (!(attributes & pc::Attribute::Directory)) {
    return static_cast<int16_t>(flags | Split::Exists | AttributeBits(attributes));
  }
  if (keepDirNames) return flags;
  parts.directory += NameAt(ShellArea::FindDta + pc::Dta::Name) + "\\";
  parts.name = rtl::PString();
  parts.extension = rtl::PString();
  flags = static_cast<int16_t>((flags & ~(Split::Extension | Split::Name)) | Split::Directory);
  return static_cast<int16_t>(flags | AttributeBits(attributes));
}

// Answers flags or a negative SplitError. An early return leaves parts half filled.
int16_t SplitParts(const rtl::PString& path, bool keepDirNames, PathParts& parts) {
  size_t at = 0;
  while (at < path.Length() && IsBlank(path[at])) ++at;
  int16_t flags = 0;
  uint8_t drive;  // 1 = A:
  if (at + 1 < path.Length() && path[at + 1] == ':') {
    const uint8_t letter = Upper(path[at]);
    if (letter < 'A' || letter > 'Z') return SplitError::InvalidDrive;
    drive = static_cast<uint8_t>(letter - 'A' + 1);
    flags |= Split::Drive;
    at += 2;
  } else {
    // DOS counts the current disk from 0 for A:, the directory call from 1.
    const pc::Regs r = Call(Fn::CurrentDisk);
    if (r.Carry()) return SplitError::NoCurrentDir;
    drive = static_cast<uint8_t>(r.Al() + 1);
  }
  parts.drive = rtl::PString::Of(static_cast<uint8_t>('A' + drive - 1)) + ":";

  rtl::PString remembered;
  if (!ReadCurrentDir(drive, remembered)) return SplitError::NoCurrentDir;
  // Already absolute, so a path without a directory part needs no resolving later and does not get
  // Split::Directory.
  parts.directory = remembered;

  rtl::PString rest = path.Copy(at, rtl::PString::kMax);
  size_t last = rtl::PString::npos;
  for (size_t i = 0; i < rest.Length(); ++i) {
    if (IsSeparator(rest[i])) last = i;
  }
  if (last != rtl::PString::npos) {
    // The length includes the closing separator: 66 characters pass, 67 do not.
    if (last + 1 > kMaxDirectory) return SplitError::DirectoryTooLong;
    parts.directory = rest.Copy(0, last + 1);
    flags |= Split::Directory;
    rest = rest.Copy(last + 1, rtl::PString::kMax);
  }

  if (!rest.Empty() && rest[0] == '.' && (rest.Length() == 1 || rest[1] == '.')) {
    size_t dots = 0;
    while (dots < rest.Length() && rest[dots] == '.') ++dots;
    // Dots followed by something else, such as ..X, are refused. A single dot before a letter,
    // such as .X, does not come here and is an empty name with an extension.
    if (dots < rest.Length()) return SplitError::InvalidName;
    // "." is ".\", ".." is "..\" and every further dot one more "..\".
    rtl::PString up = dots == 1 ? rtl::PString(".\\") : rtl::PString("..\\");
    for (size_t i = 2; i < dots; ++i) up += "..\\";
    if (parts.directory.Length() + up.Length() > kMaxDirectory) {
      return SplitError::DirectoryTooLong;
    }
    parts.directory += up;
    flags |= Split::Directory;
    rest = rtl::PString();
  }

  size_t i = 0;
  parts.name = rtl::PString();
  for (; i < rest.Length() && rest[i] != '.'; ++i) {
    // Characters past the eighth are skipped up to the dot, so LONGFILENAME.TXT gives LONGFILE and
    // .TXT; a wildcard among them is not noticed.
    if (parts.name.Length() == 8) continue;
    parts.name.Append(rest[i]);
    flags |= Split::Name;
    if (IsWildcard(rest[i])) flags |= Split::Wildcards;
  }
  parts.extension = rtl::PString();
  if (i < rest.Length()) {
    flags |= Split::Extension;
    parts.extension = ".";
    // The limit of 4 counts the dot.
    for (++i; i < rest.Length() && parts.extension.Length() < 4; ++i) {
      parts.extension.Append(rest[i]);
      if (IsWildcard(rest[i])) flags |= Split::Wildcards;
    }
  }

  // Done before the return for wildcards, so their directory is absolute as well.
  if ((flags & Split::Directory) && !ResolveDirectory(parts, drive, remembered)) {
    return SplitError::NoDirectory;
  }
  if (flags & Split::Wildcards) return flags;
  // Nothing is left after the directory. An empty or blank path also ends here, with the current
  // directory as its answer.
  if (!(flags & (Split::Name | Split::Extension))) {
    flags |= Split::IsDirectory;
    if (parts.directory.Length() == 1) return flags;  // a root: no attributes
    rtl::PString dir = parts.drive + parts.directory;
    dir.SetLength(dir.Length() - 1);
    pc::Regs r = WithName(dir);
    r.SetAl(0);
    r = Call(Fn::Attributes, r);
    if (r.Carry()) return SplitError::NoDirectory;
    return static_cast<int16_t>(flags | AttributeBits(r.Cl()));
  }
  return LookUp(parts, keepDirNames, flags);
}

}  // namespace

void StartSplitPath() {
  state = SplitState();
  // Runs inside the DOS call that met the error. It only notes the event and lets DOS go on; Call
  // then reports the failure.
  state.handler = pc::RegisterNative([](pc::Regs& r) {
    state.criticalError = true;
    r.SetAl(pc::CriticalAction::Ignore);
  });
}

int16_t SplitPath(const rtl::PString& path, bool keepDirNames, PathParts& parts) {
  parts = PathParts();
  state.criticalError = false;
  pc::Regs old;
  old.SetAl(pc::kCriticalInt);
  old = DosCall(Fn::GetVector, old);
  pc::Regs set;
  set.SetAl(pc::kCriticalInt);
  set.ds = state.handler.segment;
  set.dx = state.handler.offset;
  DosCall(Fn::SetVector, set);

  // SplitParts has many early returns, but they all come back here, so the old vector is put back
  // in each case.
  int16_t result = SplitParts(path, keepDirNames, parts);
  // Outranks whatever was found, even a split that otherwise succeeded.
  if (state.criticalError) result = SplitError::Critical;

  pc::Regs back;
  back.SetAl(pc::kCriticalInt);
  back.ds = old.es;
  back.dx = old.bx;
  DosCall(Fn::SetVector, back);
  if (result < 0) {
    parts.full = rtl::PString();
  } else {
    parts.full = parts.drive + parts.directory + parts.name + parts.extension;
  }
  return result;
}

}  // namespace shell
