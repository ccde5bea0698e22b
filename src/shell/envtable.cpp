#include "shell/envtable.h"

#include <cstring>
#include <vector>

#include "rtl/dataseg.h"
#include "rtl/environ.h"
#include "rtl/heap.h"

namespace shell {

namespace {

EnvTableState table;

uint16_t OffsetOf(const void* block) {
  return rtl::FarOf(block).offset;
}

uint16_t* ListWords() {
  return reinterpret_cast<uint16_t*>(rtl::DataAt(table.list));
}

rtl::PString EntryAt(uint16_t index) {
  const uint16_t at = ListWords()[index];
  if (at == 0) return rtl::PString();
  rtl::PString text;
  const uint8_t* stored = rtl::DataAt(at);
  text.Append(std::string_view(reinterpret_cast<const char*>(stored + 1), stored[0]));
  return text;
}

uint16_t StoredSize(const rtl::PString& text) {
  return static_cast<uint16_t>(text.Length() + 1);
}

// An entry of exactly its length; 0 when the heap has no room.
uint16_t StoreEntry(const rtl::PString& text) {
  void* block = rtl::GetMem(StoredSize(text));
  if (!block) return 0;
  std::memcpy(block, text.Raw(), StoredSize(text));
  return OffsetOf(block);
}

void FreeEntry(uint16_t index) {
  uint16_t& at = ListWords()[index];
  if (at == 0) return;
  rtl::FreeMem(rtl::DataAt(at), rtl::DataAt(at)[0] + 1u);
  at = 0;
}

// The list grows by one word; false when the heap has no room for it.
bool GrowList(uint16_t entry) {
  const auto bytes = static_cast<uint16_t>((table.count + 1) * sizeof(uint16_t));
  void* grown = rtl::GetMem(bytes);
  if (!grown) return false;
  if (table.count > 0) {
    std::memcpy(grown, ListWords(), table.count * sizeof(uint16_t));
    rtl::FreeMem(ListWords(), static_cast<uint16_t>(table.count * sizeof(uint16_t)));
  }
  table.list = OffsetOf(grown);
  ListWords()[table.count++] = entry;
  return true;
}

// Adds an entry; one that finds no room is left out.
void AddEntry(const rtl::PString& text) {
  const uint16_t at = StoreEntry(text);
  if (at == 0) return;
  if (!GrowList(at)) rtl::FreeMem(rtl::DataAt(at), StoredSize(text));
}

uint32_t HeapCost(size_t bytes) {
  return (static_cast<uint32_t>(bytes) + rtl::kHeapGranule - 1) / rtl::kHeapGranule *
         rtl::kHeapGranule;
}

// The copy of the DOS environment, in its order. A host environment can be
// far larger than the heap: the copy takes at most half of what is free
// beside the assignment being put, so that the block built from it for a
// program still finds room, and entries past that are left out.
void CreateTable(const rtl::PString& assignment) {
  table = EnvTableState();
  table.exists = true;
  const uint32_t reserve = HeapCost(StoredSize(assignment)) + HeapCost(sizeof(uint16_t));
  const uint32_t free = rtl::MemAvail();
  const uint32_t budget = free > reserve ? (free - reserve) / 2 : 0;
  uint32_t used = 0;
  for (const std::string& entry : rtl::EnvStrings()) {
    const rtl::PString text(entry);
    const uint32_t cost = HeapCost(StoredSize(text)) + HeapCost(sizeof(uint16_t));
    if (used + cost > budget) continue;
    used += cost;
    AddEntry(text);
  }
}

uint8_t Upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// The entry begins with name and "=", without regard to case.
bool Sets(std::string_view entry, std::string_view name) {
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (Upper(static_cast<uint8_t>(entry[i])) != Upper(static_cast<uint8_t>(name[i]))) {
      return false;
    }
  }
  return true;
}

// The index of the first entry that sets name, or -1.
int FindEntry(std::string_view name) {
  for (uint16_t i = 0; i < table.count; ++i) {
    if (Sets(EntryAt(i).View(), name)) return i;
  }
  return -1;
}

}  // namespace

EnvTableState& EnvTable() {
  return table;
}

void StartEnvTable() {
  table = EnvTableState();
}

void PutEnv(const rtl::PString& assignment) {
  if (!table.exists) CreateTable(assignment);
  const size_t eq = assignment.Find('=');
  if (eq == rtl::PString::npos) return;
  rtl::PString text = assignment;
  for (size_t i = 0; i < eq; ++i) text[i] = Upper(text[i]);
  const bool empty = eq + 1 == assignment.Length();
  const int index = FindEntry(text.View().substr(0, eq));
  if (index >= 0) {
    FreeEntry(static_cast<uint16_t>(index));
    if (!empty) ListWords()[index] = StoreEntry(text);
    return;
  }
  if (!empty) AddEntry(text);
}

rtl::PString GetEnvValue(const rtl::PString& name) {
  if (!table.exists) {
    for (const std::string& entry : rtl::EnvStrings()) {
      if (Sets(entry, name.View()))
        return rtl::PString(std::string_view(entry).substr(name.Length() + 1));
    }
    return rtl::PString();
  }
  const int index = FindEntry(name.View());
  if (index < 0) return rtl::PString();
  const rtl::PString entry = EntryAt(static_cast<uint16_t>(index));
  return entry.Copy(entry.Find('=') + 1, rtl::PString::kMax);
}

std::string EnvTableBlock() {
  std::string block;
  if (!table.exists) return block;
  for (uint16_t i = 0; i < table.count; ++i) {
    const rtl::PString entry = EntryAt(i);
    if (entry.Empty()) continue;
    block += entry.View();
    block += '\0';
  }
  if (!block.empty()) block += '\0';
  return block;
}

}  // namespace shell
