// The option word of RunProgram and its result word.
#pragma once
#include <cstdint>

namespace shell {

namespace SwapMask {
constexpr uint16_t Ems = 0x0001;
constexpr uint16_t Xms = 0x0002;
constexpr uint16_t File = 0x0004;
constexpr uint16_t XmsFirst = 0x0010;
constexpr uint16_t HiddenFile = 0x0040;
constexpr uint16_t UniqueName = 0x0080;       // set by RunProgram: DOS makes up the name
constexpr uint16_t NoReserve = 0x0100;        // the file's size is not reserved in advance
constexpr uint16_t NoNetReserve = 0x0200;     // nor on a network drive
constexpr uint16_t KeepEnvironment = 0x4000;  // set by RunProgram: the program inherits it
constexpr uint16_t Stores = Ems | Xms | File;
}  // namespace SwapMask

// The mode SwapExec runs in: a positive mask swaps, 0 runs the program
// beside the door, chain mode lets it replace the door.
constexpr int32_t kNoSwap = 0;
constexpr int32_t kChainMode = -1;

namespace RunResult {
constexpr uint16_t NoStore = 0x0101;
constexpr uint16_t NoLoaderRoom = 0x0102;
constexpr uint16_t NotFound = 0x0200;
constexpr uint16_t NoInterpreter = 0x0207;
constexpr uint16_t ExecFailed = 0x0300;  // + the DOS error code
constexpr uint16_t NoEnvironmentRoom = 0x0400;
constexpr uint16_t StoreNotPrepared = 0x0500;
constexpr uint16_t BlockLost = 0x0501;
constexpr uint16_t StoreWriteFailed = 0x0502;
constexpr uint16_t BadRedirection = 0x0600;  // + the DOS error code of the open
}  // namespace RunResult

}  // namespace shell
