// EXEC (int 21h AX=4B00h) and the child's return code (AH=4Dh).
#include "pc/dos_exec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <optional>
#include <set>

#include "pc/abi/dos.h"
#include "pc/dos.h"
#include "pc/dos_environment.h"
#include "pc/host/console.h"
#include "pc/host/hostshell.h"
#include "pc/host/process.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

namespace {

// What a program needs at the least to be loaded: a .COM file's 64 KB.
constexpr uint16_t kMinimumProgramParagraphs = 0x1000;
constexpr uint16_t kControlBlockBytes = 16;
constexpr const char* kInterpreterName = "COMMAND.COM";
constexpr const char* kDefaultPrompt = "$p$g";  // DOS 6's, when PROMPT is not set

enum class ProgramKind { Native, Interpreter, HostExecutable };

std::string Extension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? "" : fileName.substr(dot);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Arguments as a C program's start-up splits a command tail: at blanks,
// with double quotes around an argument that holds blanks.
std::vector<std::string> SplitArguments(const std::string& tail) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    if (i >= tail.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < tail.size() && (quoted || !IsBlank(tail[i])); ++i) {
      if (tail[i] == '"') {
        quoted = !quoted;
      } else {
        arg += tail[i];
      }
    }
    args.push_back(arg);
  }
  return args;
}

std::vector<std::string> ProgramArguments(const std::string& hostPath, const std::string& tail) {
  std::vector<std::string> argv = {hostPath};
  for (std::string& arg : SplitArguments(tail)) argv.push_back(std::move(arg));
  return argv;
}

// COMMAND.COM [switches] [/C command]: the command, if there is one; its
// own switches (/E:n, /P) mean nothing to the host's shell.
std::optional<std::string> InterpreterCommand(const std::string& tail) {
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    if (i + 1 < tail.size() && tail[i] == '/' && (tail[i + 1] == 'c' || tail[i + 1] == 'C')) {
      return tail.substr(i + 2);
    }
    while (i < tail.size() && !IsBlank(tail[i])) ++i;
  }
  return std::nullopt;
}

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string Lookup(const EnvironmentList& list, const std::string& name) {
  for (const auto& [n, v] : list) {
    if (n == name) return v;
  }
  return "";
}

bool Has(const EnvironmentList& list, const std::string& name) {
  for (const auto& entry : list) {
    if (entry.first == name) return true;
  }
  return false;
}

}  // namespace

std::string HostPrompt(const std::string& dosPrompt) {
  std::string out;
  for (size_t i = 0; i < dosPrompt.size(); ++i) {
    if (dosPrompt[i] != '$') {
      out += dosPrompt[i];
      continue;
    }
    if (++i >= dosPrompt.size()) break;
    switch (std::tolower(static_cast<unsigned char>(dosPrompt[i]))) {
      case 'p':
        out += "$PWD";
        break;
      case 'g':
        out += '>';
        break;
      case 'l':
        out += '<';
        break;
      case 'b':
        out += '|';
        break;
      case 'q':
        out += '=';
        break;
      case '$':
        out += '$';
        break;
      case '_':
        out += '\n';
        break;
      case 'e':
        out += '\x1B';
        break;
      case 'h':
        out += '\b';
        break;
      default:
        break;  // the time, date, version and drive: no host form
    }
  }
  return out;
}

void Dos::RegisterProgram(const std::string& fileName, NativeProgram program) {
  programs_[DosUpper(fileName)] = std::move(program);
}

uint16_t Dos::TakeReturnCode() {
  const uint16_t code = returnCode_;
  returnCode_ = 0;  // DOS answers it once
  return code;
}

namespace {

// The variables of an environment block, its closing empty entry included;
// none when no empty entry ends them within DOS's 32 KB.
std::optional<std::string> EnvironmentVariables(Memory& memory, uint16_t segment) {
  std::string block;
  if (segment == 0) return std::string(2, '\0');
  for (uint32_t i = 0; i + 1 < kMaxEnvironmentVariables; ++i) {
    const uint8_t c = memory.Read8(FarPtr{0, segment}.Linear() + i);
    block += static_cast<char>(c);
    if (c == 0 && (i == 0 || block[i - 1] == '\0')) {
      if (i == 0) block += '\0';
      return block;
    }
  }
  return std::nullopt;
}

}  // namespace

uint16_t Dos::Exec(const ExecRequest& request) {
  Memory& memory = machine_.Mem();
  const auto resolved = paths_.Resolve(request.program);
  if (!resolved.Ok()) {
    return resolved.error == DosError::InvalidDrive ? DosError::PathNotFound : resolved.error;
  }
  const HostName& file = resolved.value;
  if (file.hasWildcards || !file.exists) return DosError::FileNotFound;
  if (file.isDirectory) return DosError::AccessDenied;
  const std::string fileName = DosUpper(file.components.empty() ? "" : file.components.back());

  ProgramKind kind;
  if (programs_.count(fileName)) {
    kind = ProgramKind::Native;
  } else if (fileName == kInterpreterName) {
    kind = ProgramKind::Interpreter;
  } else {
    const std::string ext = Extension(fileName);
    struct stat st {};
    const bool runnable = (ext == ".COM" || ext == ".EXE") &&
                          ::stat(file.hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                          ::access(file.hostPath.c_str(), X_OK) == 0;
    // A DOS binary, a batch file given to EXEC, or a file that is not a
    // host program: nothing this machine can load.
    if (!runnable) return DosError::BadFormat;
    kind = ProgramKind::HostExecutable;
  }

  // The load: the environment copy, then the program's block, the largest
  // there is, both the child's.
  const uint16_t parent = currentPsp_;
  const uint16_t sourceEnv = request.environment != 0
                                 ? request.environment
                                 : memory.Read16(FarPtr{Psp::EnvironmentSegment, parent}.Linear());
  const auto variables = EnvironmentVariables(memory, sourceEnv);
  if (!variables) return DosError::BadEnvironment;
  const std::string dosPath = paths_.DosFormOf(file.hostPath);
  std::string envBlock = *variables;
  envBlock += '\x01';
  envBlock += '\0';
  envBlock += dosPath;
  envBlock += '\0';
  const auto envParagraphs = static_cast<uint16_t>((envBlock.size() + 15) / 16);
  const MemoryAnswer env = arena_.Allocate(envParagraphs, parent);
  if (env.error != DosError::None) return env.error;
  const MemoryAnswer largest = arena_.LargestFree();
  if (largest.error != DosError::None || largest.largest < kMinimumProgramParagraphs) {
    arena_.Free(env.segment);
    return largest.error != DosError::None ? largest.error : DosError::InsufficientMemory;
  }
  const MemoryAnswer block = arena_.Allocate(largest.largest, parent);
  if (block.error != DosError::None) {
    arena_.Free(env.segment);
    return block.error;
  }
  const uint16_t child = block.segment;
  for (size_t i = 0; i < envBlock.size(); ++i) {
    memory.Write8(FarPtr{0, env.segment}.Linear() + static_cast<uint32_t>(i),
                  static_cast<uint8_t>(envBlock[i]));
  }
  for (uint16_t mcb : {static_cast<uint16_t>(env.segment - 1), static_cast<uint16_t>(child - 1)}) {
    memory.Write16(FarPtr{Mcb::Owner, mcb}.Linear(), child);
  }
  const std::string baseName = fileName.substr(0, fileName.find('.'));
  for (uint16_t i = 0; i < 8; ++i) {
    memory.Write8(
        FarPtr{static_cast<uint16_t>(Mcb::Name + i), static_cast<uint16_t>(child - 1)}.Linear(),
        i < baseName.size() ? static_cast<uint8_t>(baseName[i]) : 0);
  }

  PspSetup setup;
  setup.environment = env.segment;
  setup.memoryTop = static_cast<uint16_t>(child + largest.largest);
  setup.parent = parent;
  setup.commandTail = request.commandTail;
  setup.dosMajor = machine_.Config().dosMajor;
  setup.dosMinor = machine_.Config().dosMinor;
  // Open files are inherited, except those opened not to be.
  HandleTable parentHandles = Handles();
  for (uint16_t h = 0; h < kHandlesPerProcess && h < parentHandles.Count(); ++h) {
    const auto entry = parentHandles.Lookup(h);
    const FileEntry* e = entry ? files_.At(*entry) : nullptr;
    if (!e || (e->mode & OpenMode::NoInherit)) continue;
    setup.handles[h] = *entry;
    files_.AddReference(*entry);
  }
  WritePsp(memory, child, setup);
  for (auto [from, to] : {std::pair{request.fcb1, Psp::Fcb1}, std::pair{request.fcb2, Psp::Fcb2}}) {
    if (from.IsNull()) continue;
    for (uint16_t i = 0; i < kControlBlockBytes; ++i) {
      memory.Write8(
          FarPtr{static_cast<uint16_t>(to + i), child}.Linear(),
          memory.Read8(FarPtr{static_cast<uint16_t>(from.offset + i), from.segment}.Linear()));
    }
  }

  const bool parentTerminated = terminated_;
  const uint8_t parentExitCode = exitCode_;
  terminated_ = false;
  terminationType_ = ExitType::Normal;
  currentPsp_ = child;
  uint16_t startError = DosError::None;
  uint8_t exitType = ExitType::Normal;
  uint8_t exitCode = 0;
  if (kind == ProgramKind::Native) {
    ExecContext context{child, env.segment, request.commandTail};
    exitCode = programs_[fileName](context);
  } else {
    const HostExit ended =
        RunChild(kind == ProgramKind::Interpreter, file.hostPath, request.commandTail, env.segment);
    if (ended.startError != 0) {
      startError = ended.startError == ENOENT ? DosError::FileNotFound
                   : ended.startError == ENOMEM || ended.startError == EAGAIN
                       ? DosError::InsufficientMemory
                       : DosError::BadFormat;
    } else if (ended.signalled) {
      exitType = ended.status == SIGINT ? ExitType::ControlBreak : ExitType::Normal;
      exitCode = ended.status == SIGINT ? 0 : static_cast<uint8_t>(128 + ended.status);
    } else {
      exitCode = static_cast<uint8_t>(ended.status);
    }
  }
  if (terminated_) {
    exitCode = exitCode_;
    exitType = terminationType_;
  }

  // The child's end as DOS makes it: its files closed, its memory freed,
  // the vectors it may have changed put back from its PSP.
  HandleTable childHandles(memory, child);
  for (uint16_t h = 0; h < childHandles.Count(); ++h) {
    if (const auto entry = childHandles.Lookup(h)) {
      childHandles.Free(h);
      files_.Release(*entry);
    }
  }
  for (auto [at, vector] :
       {std::pair{Psp::TerminateVector, 0x22}, std::pair{Psp::BreakVector, 0x23},
        std::pair{Psp::CriticalVector, 0x24}}) {
    const uint32_t saved = FarPtr{at, child}.Linear();
    machine_.Ints().SetVector(static_cast<uint8_t>(vector),
                              FarPtr{memory.Read16(saved), memory.Read16(saved + 2)});
  }
  arena_.FreeOwnedBy(child);
  currentPsp_ = parent;
  terminated_ = parentTerminated;
  exitCode_ = parentExitCode;
  terminationType_ = ExitType::Normal;
  if (startError != DosError::None) return startError;
  returnCode_ = static_cast<uint16_t>((exitType << 8) | exitCode);
  return DosError::None;
}

HostExit Dos::RunChild(bool interpreter, const std::string& hostPath, const std::string& tail,
                       uint16_t envSegment) {
  HostProcess process;
  process.directory = paths_.CurrentHostDirectory(CurrentDrive());
  const std::string block = EnvironmentVariables(machine_.Mem(), envSegment).value_or("");
  process.environment = HostEnvironment(ParseEnvironmentBlock(block));
  process.argv = interpreter ? InterpreterArguments(tail, process.environment)
                             : ProgramArguments(hostPath, tail);
  const std::set<FileEntry*> files = GiveStandardFiles(process);
  HostConsole& console = machine_.Console();
  const ProgramTerminal terminal = StandardOnConsole() ? console.StepAside() : ProgramTerminal{};
  GiveConsole(process, terminal);
  machine_.HostProgramStarts();
  const HostExit ended = RunHostProcess(process);
  machine_.HostProgramEnded();
  if (terminal.Given()) console.StepBack();
  // DOS's file pointers follow what the child read and wrote.
  for (FileEntry* e : files) {
    const off_t at = ::lseek(e->fd, 0, SEEK_CUR);
    if (at >= 0) e->position = static_cast<uint32_t>(at);
  }
  return ended;
}

std::vector<std::string> Dos::InterpreterArguments(
    const std::string& tail, const std::vector<std::string>& environment) const {
  const auto command = InterpreterCommand(tail);
  return command ? ShellCommand(HostCommand(*command)) : InteractiveShell(environment);
}

FileEntry* Dos::StandardEntry(uint16_t handle) {
  const auto entry = Handles().Lookup(handle);
  return entry ? files_.At(*entry) : nullptr;
}

bool Dos::StandardOnConsole() {
  for (uint16_t i = 0; i < 3; ++i) {
    const FileEntry* e = StandardEntry(i);
    if (e && e->fd < 0 && e->device == Device::Console) return true;
  }
  return false;
}

std::set<FileEntry*> Dos::GiveStandardFiles(HostProcess& process) {
  std::set<FileEntry*> files;
  for (uint16_t i = 0; i < 3; ++i) {
    FileEntry* e = StandardEntry(i);
    if (!e || e->fd < 0) continue;
    ::lseek(e->fd, static_cast<off_t>(e->position), SEEK_SET);  // at DOS's file pointer
    process.standard[i] = e->fd;
    files.insert(e);
  }
  return files;
}

void Dos::GiveConsole(HostProcess& process, const ProgramTerminal& terminal) {
  for (uint16_t i = 0; i < 3; ++i) {
    const FileEntry* e = StandardEntry(i);
    if (!e || e->device != Device::Console) continue;
    if (terminal.Given()) {
      process.standard[i] = i == 0 ? terminal.input : terminal.output;
    } else if (i > 0) {
      process.standard[i] = machine_.Config().messageFd;  // no terminal: no input either
    }
  }
}

std::vector<std::string> Dos::HostEnvironment(const EnvironmentList& dos) const {
  // The host's own variables, less those the DOS side took away, with the
  // DOS side's values: a host program still has HOME, TERM and the rest.
  std::map<std::string, std::string> host = machine_.Config().environment;
  for (const auto& [name, value] : bootEnvironment_) {
    if (!Has(dos, name)) host.erase(name);
  }
  for (const auto& [name, value] : dos) {
    // Unchanged, a variable keeps the host's form of it (PATH, TMP).
    if (host.count(name) && Has(bootEnvironment_, name) &&
        Lookup(bootEnvironment_, name) == value) {
      continue;
    }
    host[name] = name == "PATH" ? HostPathList(value) : value;
  }
  const std::string prompt = Lookup(dos, "PROMPT");
  host["PS1"] = HostPrompt(prompt.empty() ? kDefaultPrompt : prompt);
  std::vector<std::string> out;
  for (const auto& [name, value] : host) out.push_back(name + "=" + value);
  return out;
}

std::string Dos::HostPathList(const std::string& dosPath) const {
  std::string out;
  size_t pos = 0;
  while (pos <= dosPath.size()) {
    size_t semicolon = dosPath.find(';', pos);
    if (semicolon == std::string::npos) semicolon = dosPath.size();
    const auto dir = paths_.Resolve(dosPath.substr(pos, semicolon - pos));
    if (semicolon > pos && dir.Ok() && dir.value.exists && dir.value.isDirectory) {
      if (!out.empty()) out += ':';
      out += dir.value.hostPath;
    }
    pos = semicolon + 1;
  }
  return out;
}

std::string Dos::HostCommand(const std::string& command) const {
  // A DOS path at the head of the command (a batch file the door found, a
  // program with its drive) becomes the host's file; the rest is the
  // host shell's to read.
  size_t start = 0;
  while (start < command.size() && IsBlank(command[start])) ++start;
  size_t end = start;
  while (end < command.size() && !IsBlank(command[end])) ++end;
  const std::string word = command.substr(start, end - start);
  if (word.find_first_of(":\\") == std::string::npos) return command;
  const auto file = paths_.Resolve(word);
  if (!file.Ok() || !file.value.exists || file.value.isDirectory) return command;
  const bool batch = Extension(DosUpper(word)) == ".BAT";
  return (batch ? "sh " : "") + ShellQuoted(file.value.hostPath) + command.substr(end);
}

}  // namespace pc
