// The expanded memory manager (EMS 4.0 on int 67h): logical 16 KB pages in
// the process's memory, seen through a 64 KB page frame of four physical
// pages in the upper memory area. A physical page is a window: mapping
// another logical page there stores what the window holds back into the
// page it showed, then shows the new one.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "pc/regs.h"

namespace pc {

class Machine;

struct EmsAnswer {
  uint8_t status = 0;  // EmsStatus
  uint16_t value = 0;
};

class Ems {
 public:
  static constexpr uint16_t kFrameSegment = 0xE000;
  static constexpr int kPhysicalPages = 4;
  static constexpr uint16_t kHandles = 255;

  // Installs int 67h with the manager's device header; kilobytes from
  // DOORPC_EMS (16 KB a page).
  Ems(Machine& machine, uint32_t kilobytes);

  uint16_t TotalPages() const { return static_cast<uint16_t>(used_.size()); }
  uint16_t FreePages() const;
  EmsAnswer Allocate(uint16_t pages);                                // value: the handle
  uint8_t Map(uint8_t physical, uint16_t logical, uint16_t handle);  // logical FFFFh unmaps
  uint8_t Free(uint16_t handle);
  EmsAnswer HandlePages(uint16_t handle);
  uint16_t OpenHandles() const { return static_cast<uint16_t>(handles_.size()); }

 private:
  void Int67(Regs& r);
  // The logical page (an index into pages_) a physical page shows, if any.
  void StoreWindow(int physical);
  void LoadWindow(int physical);
  uint8_t* Window(int physical);

  Machine& machine_;
  // Left as the host gives them until allocated, when they are cleared: the
  // host's pages are taken only for what programs use.
  std::unique_ptr<std::array<uint8_t, 16384>[]> pages_;
  std::vector<bool> used_;
  std::map<uint16_t, std::vector<uint16_t>> handles_;  // handle -> its pages, in order
  std::array<std::optional<uint16_t>, kPhysicalPages> mapped_{};
};

}  // namespace pc
