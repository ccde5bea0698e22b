#include "shell/findprogram.h"

#include <string_view>

#include "pc/abi/dos.h"
#include "shell/doscall.h"
#include "shell/envtable.h"
#include "shell/splitpath.h"

namespace shell {

namespace {

constexpr std::string_view kDelimiters = ";,=+/\"[]|<> \t";
constexpr size_t kMaxCandidate = 80;
constexpr size_t kMaxArguments = 128;
constexpr size_t kMaxSwapDir = 81;

CommandInterpreter interpreter;

bool IsBlank(uint8_t c) {
  return c == ' ' || c == '\t';
}

rtl::PString WithoutLeadingBlanks(const rtl::PString& text) {
  size_t at = 0;
  while (at < text.Length() && IsBlank(text[at])) ++at;
  return text.Copy(at, rtl::PString::kMax);
}

bool IsFile(const rtl::PString& name) {
  pc::Regs r = WithName(name);
  r.SetAl(pc::DosSub::GetAttributes);
  r = DosCall(pc::DosFn::Attributes, r);
  return !r.Carry() && !(r.Cl() & pc::Attribute::Directory);
}

int16_t KindOfExtension(const rtl::PString& extension) {
  rtl::PString upper = extension;
  for (size_t i = 0; i < upper.Length(); ++i) {
    if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<uint8_t>(upper[i] - 32);
  }
  // Every extension other than .BAT, in either case, counts as a program.
  return upper == ".BAT" ? ProgramKind::Batch : ProgramKind::Program;
}

// The directories of PATH in order, each candidate the directory and the
// name and extension given.
int16_t SearchPath(rtl::PString& name, const PathParts& given, int16_t kind) {
  const rtl::PString path = GetEnvValue("PATH");
  int16_t result = ProgramKind::NotFound;
  size_t at = 0;
  while (at < path.Length() && result == ProgramKind::NotFound) {
    size_t end = path.Find(';', at);
    if (end == rtl::PString::npos) end = path.Length();
    rtl::PString candidate = path.Copy(at, end - at);
    // Moves on before the empty-entry test, so a doubled semicolon cannot stall the loop. For
    // "C:\DOS;C:\UTIL" the first end is 6 and the next entry starts at 7.
    at = end + 1;
    if (candidate.Empty()) continue;
    if (candidate.Last() != '/' && candidate.Last() != '\\') candidate += "\\";
    candidate += given.name + given.extension;
    PathParts parts;
    const int16_t f = SplitPath(candidate, true, parts);
    name = parts.full;
    if (f < 0) continue;  // counts as not found
    // A kind set by the caller means the name had an extension, so only that exact file counts.
    // Otherwise each directory is tried with all three extensions before the next one.
    if (kind != ProgramKind::NotFound) {
      result = (f & Split::Exists) ? kind : ProgramKind::NotFound;
    } else {
      result = TryExtensions(name);
    }
  }
  return result;
}

}  // namespace

CommandInterpreter& Interpreter() {
  return interpreter;
}

void StartFindProgram() {
  interpreter = CommandInterpreter();
}

size_t FindDelimiter(const rtl::PString& text, size_t from) {
  for (size_t i = from; i < text.Length(); ++i) {
    if (kDelimiters.find(static_cast<char>(text[i])) != std::string_view::npos) return i;
  }
  return rtl::PString::npos;
}

int16_t TryExtensions(rtl::PString& name) {
  static constexpr const char* kExtensions[] = {".COM", ".EXE", ".BAT"};
  for (const char* extension : kExtensions) {
    rtl::PString candidate = name + extension;
    candidate.Truncate(kMaxCandidate);
    if (!IsFile(candidate)) continue;
    name = candidate;
    return KindOfExtension(extension);
  }
  return ProgramKind::NotFound;
}

int16_t FindProgram(rtl::PString& name) {
  if (name.Empty()) {
    // Before FindCommandProcessor has run the path is empty, which gives NoInterpreter.
    return interpreter.path.Empty() ? ProgramKind::NoInterpreter : ProgramKind::Interpreter;
  }
  PathParts parts;
  const int16_t f = SplitPath(name, true, parts);
  name = parts.full;
  // Error codes are negative and would show stray flag bits, so they leave before the flags are
  // tested.
  if (f < 0) return f;
  if ((f & Split::Wildcards) || !(f & Split::Name)) return SplitError::InvalidName;
  int16_t kind = ProgramKind::NotFound;
  int16_t result;
  if (f & Split::Extension) {
    kind = KindOfExtension(parts.extension);
    result = (f & Split::Exists) ? kind : ProgramKind::NotFound;
  } else {
    result = TryExtensions(name);
  }
  // A drive or directory in the name pins the place, so PATH is not searched.
  if (result != ProgramKind::NotFound || (f & (Split::Drive | Split::Directory))) return result;
  return SearchPath(name, parts, kind);
}

void FindCommandProcessor() {
  interpreter.lookedUp = true;
  interpreter.path = WithoutLeadingBlanks(GetEnvValue("COMSPEC"));
  interpreter.arguments = rtl::PString();
  int16_t kind = ProgramKind::NotFound;
  // "C:\COMMAND.COM /E:512" is cut at index 14: the path keeps 14 characters and the arguments
  // become "/E:512 " with the space that callers can append to.
  const size_t cut = FindDelimiter(interpreter.path);
  if (cut != rtl::PString::npos) {
    interpreter.arguments = WithoutLeadingBlanks(interpreter.path.Copy(cut, kMaxArguments));
    if (!interpreter.arguments.Empty()) interpreter.arguments += " ";
    interpreter.path.SetLength(cut);
  }
  if (!interpreter.path.Empty()) {
    kind = FindProgram(interpreter.path);
    if (kind < 0) {  // an unusable COMSPEC: no interpreter
      interpreter.path = rtl::PString();
      return;
    }
  }
  // A COMSPEC that names no existing file falls back to COMMAND.COM, and its arguments go with it.
  if (interpreter.path.Empty() || kind == ProgramKind::NotFound) {
    interpreter.path = "COMMAND.COM";
    interpreter.arguments = rtl::PString();
    // FindProgram rewrites its argument even when it finds nothing, so the path must be emptied to
    // record the failure.
    if (FindProgram(interpreter.path) == ProgramKind::NotFound) interpreter.path = rtl::PString();
  }
}

bool FindSwapDir(rtl::PString& dir) {
  const rtl::PString candidates[] = {GetEnvValue("TMP"), GetEnvValue("TEMP"), ".\\", "\\"};
  for (rtl::PString candidate : candidates) {
    candidate.Truncate(kMaxSwapDir);
    if (candidate.Empty()) continue;
    PathParts parts;
    const int16_t f = SplitPath(candidate, false, parts);
    // The sign is tested first because a negative error code would also have these flag bits set.
    if (f > 0 && (f & Split::IsDirectory) && !(f & Split::ReadOnly)) {
      dir = parts.full;
      return true;
    }
  }
  return false;
}

}  // namespace shell
