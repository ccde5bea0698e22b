// The swap store: expanded memory, extended memory or a swap file, chosen
// and allocated by PrepareSwap, and the stream that writes the door's
// memory into it and reads it back in the same order and sizes.
#pragma once
#include <cstdint>

#include "pc/memory.h"
#include "pc/regs.h"
#include "rtl/pstring.h"
#include "shell/resident.h"

namespace shell {

namespace PrepareAnswer {
constexpr int16_t NoStore = -1;
constexpr int16_t NoLoaderRoom = -2;
}  // namespace PrepareAnswer

// The control data PrepareSwap fills; SwapExec hands it to the loader.
SwapControl& PreparedSwap();
// The first MCB from DOS's list of lists; fallback when DOS names none.
uint16_t FirstMcb(uint16_t fallback);
// The door's program block, environment and further blocks as they are now
// (no store): the start of the walks is the first further block.
void ReadLayout(SwapControl& control, uint16_t mode);
// The resident area fits into the door's own block.
bool LoaderFits(uint16_t psp);
// The paragraphs the store must hold for the layout in control.
uint32_t StoreParagraphs(const SwapControl& control);

// mode: the SwapMask bits; swapFileName: the directory for a name DOS makes
// up (with SwapMask::UniqueName), else the whole name. Answers the method
// (1, 2, 4) or a PrepareAnswer.
int16_t PrepareSwap(uint16_t mode, const rtl::PString& swapFileName);

// Sequential access to the store of control. The extended-memory moves use
// the move structure at moveArea.
class StoreStream {
 public:
  // The file's name is passed to DOS where it lies at nameAt (the loader's
  // control data), or from the door's data when that is null.
  StoreStream(const SwapControl& control, pc::FarPtr moveArea, pc::FarPtr nameAt = {})
      : control_(control), moveArea_(moveArea), nameAt_(nameAt) {}
  // Moves paragraphs from memory into the store (in the file's pieces).
  bool WriteParagraphs(pc::FarPtr from, uint32_t paragraphs);
  bool ReadParagraphs(pc::FarPtr to, uint32_t paragraphs);
  bool WriteBytes(pc::FarPtr from, uint16_t bytes) { return Transfer(from, bytes, true); }
  bool ReadBytes(pc::FarPtr to, uint16_t bytes) { return Transfer(to, bytes, false); }
  // The file opened again by its name for the reading back; a link at the
  // name is refused.
  bool Reopen();
  // After the last write: the file closed, the page unmapped.
  bool FinishWriting();
  // The store is given up: the handle freed, or the file closed and deleted.
  void Release();

 private:
  bool Transfer(pc::FarPtr at, uint32_t bytes, bool writing);
  bool EmsTransfer(pc::FarPtr at, uint32_t bytes, bool writing);
  bool XmsTransfer(pc::FarPtr at, uint32_t bytes, bool writing);
  bool FileTransfer(pc::FarPtr at, uint32_t bytes, bool writing);
  bool Pieces(pc::FarPtr at, uint32_t paragraphs, bool writing);
  pc::Regs WithSwapName() const;

  SwapControl control_;
  pc::FarPtr moveArea_;
  pc::FarPtr nameAt_;
  uint32_t position_ = 0;  // bytes into the store
  int mappedPage_ = -1;
};

// The expanded and extended memory services as the store calls them.
bool EmsMap(uint16_t handle, uint16_t logicalPage);
void EmsFree(uint16_t handle);
void XmsFree(pc::FarPtr entry, uint16_t handle);

}  // namespace shell
