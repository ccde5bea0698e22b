// A test program for EXEC that proves memory it was given is really free:
// run in-process under a DOS name, it writes a pattern over every paragraph
// of every free block and of its own blocks (its PSP aside, which DOS reads
// back when it ends), as a program that uses all memory would.
#pragma once
#include <cstdint>
#include <string>

#include "pc/dos.h"
#include "pc/machine.h"

struct ScribbleReport {
  uint32_t paragraphs = 0;  // how many it wrote over
  uint16_t psp = 0;         // its own PSP, and its parent's
  uint16_t parent = 0;
};

// What the program does, for a test program that looks around first.
inline ScribbleReport Scribble(const pc::ExecContext& context, uint8_t pattern = 0xE5) {
  ScribbleReport report;
  pc::Memory& mem = pc::TheMachine().Mem();
  pc::MemoryArena& arena = pc::TheMachine().DosServices().Arena();
  report.psp = context.psp;
  report.parent = mem.Read16(pc::FarPtr{pc::Psp::ParentPsp, context.psp}.Linear());
  arena.Walk([&](uint16_t mcb) {
    const uint16_t owner = arena.Owner(mcb);
    if (owner != 0 && owner != context.psp) return;
    uint32_t first = mcb + 1u;
    if (first == context.psp) first += pc::Psp::Size / 16;
    const uint32_t end = mcb + 1u + arena.Size(mcb);
    for (uint32_t para = first; para < end; ++para) {
      for (uint32_t i = 0; i < 16; ++i) mem.Write8(para * 16 + i, pattern);
      ++report.paragraphs;
    }
  });
  return report;
}

inline ScribbleReport& RegisterScribbler(const std::string& fileName = "SCRIBBLE.COM",
                                         uint8_t pattern = 0xE5) {
  static ScribbleReport report;
  report = ScribbleReport();
  pc::Dos& dos = pc::TheMachine().DosServices();
  dos.RegisterProgram(fileName, [pattern](const pc::ExecContext& context) {
    report = Scribble(context, pattern);
    return static_cast<uint8_t>(0);
  });
  return report;
}
