// Conventional memory and the far heap in it.
//
// The arena's offset is the physical address. DOS and the program's image take
// the bottom; the heap runs from there to the end. Blocks are whole paragraphs
// with a one-paragraph header in front, as the run-time library's far heap has
// them, so that sizes and free space behave as a DOS program expects.
// Under AddressSanitizer everything but the live blocks is poisoned, so that an
// overrun of a heap block or a DMA into freed memory is reported.
#include "platform/machine/memory.h"

#include <cstring>
#include <map>
#include <memory_resource>
#include <vector>

#include "platform/pc.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TK_POISON(p, n) ((void)(p), (void)(n))
#define TK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace machine {

namespace {

constexpr uint32_t kParagraph = 16;
constexpr uint32_t kProgramImageBytes = 96 * 1024;  // DOS, drivers and the program itself

uint8_t* arena = nullptr;
uint32_t arena_size = 0;
uint32_t heap_base = 0;
uint32_t heap_top = 0;                    // end of the highest block in use
// The bookkeeping's nodes come from a pool that keeps what is freed: after the
// first few, a farmalloc or farfree takes nothing from the host's heap. Under
// AddressSanitizer each host allocation would otherwise keep its call stack for
// good, and the parser's, called at every depth, has ever new ones.
std::pmr::unsynchronized_pool_resource bookkeeping;
std::pmr::map<uint32_t, uint32_t> used{&bookkeeping};   // block start (header) -> block bytes
std::pmr::map<uint32_t, uint32_t> holes{&bookkeeping};  // free blocks below heap_top

void Coalesce() {
  // Merge neighbouring holes and give the topmost back to the free space above.
  for (auto it = holes.begin(); it != holes.end();) {
    auto next = std::next(it);
    if (next != holes.end() && it->first + it->second == next->first) {
      it->second += next->second;
      holes.erase(next);
      continue;
    }
    ++it;
  }
  while (!holes.empty()) {
    auto last = std::prev(holes.end());
    if (last->first + last->second != heap_top) break;
    heap_top = last->first;
    holes.erase(last);
  }
}

}  // namespace

void MemoryInit(unsigned size_kb, long free_bytes_at_start) {
  if (size_kb < 128) size_kb = 128;
  if (size_kb > 640) size_kb = 640;
  if (arena) {
    TK_UNPOISON(arena, arena_size);
    delete[] arena;
  }
  arena_size = size_kb * 1024u;
  arena = new uint8_t[arena_size];
  std::memset(arena, 0, arena_size);
  heap_base = kProgramImageBytes;
  if (free_bytes_at_start >= 0) {
    // The program is as large as it takes to leave exactly this much free.
    const uint64_t want = static_cast<uint64_t>(free_bytes_at_start);
    heap_base = want >= arena_size ? 0 : arena_size - static_cast<uint32_t>(want);
  }
  heap_top = heap_base;
  used.clear();
  holes.clear();
  TK_POISON(arena + heap_base, arena_size - heap_base);
  // The interrupt vectors and the BIOS's data live at the bottom (our vectors
  // are kept elsewhere): nothing may read or write them through memory. A
  // buffer outside conventional memory has the far address 0:0, so a DMA set
  // up for one lands here, and the sanitizers say so.
  TK_POISON(arena, 0x500);
}

uint32_t MemorySizeBytes() { return arena_size; }

uint8_t* PhysToHost(uint32_t physical) {
  if (!arena || physical >= arena_size) return nullptr;
  return arena + physical;
}

bool HostToPhys(const void* p, uint32_t* physical) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  if (!arena || b < arena || b >= arena + arena_size) return false;
  *physical = static_cast<uint32_t>(b - arena);
  return true;
}

}  // namespace machine

using namespace machine;

void* farmalloc(unsigned long size_bytes) {
  if (!arena || size_bytes == 0 || size_bytes > 0xFFFFFul) return nullptr;
  const uint32_t need = static_cast<uint32_t>((size_bytes + kParagraph - 1) / kParagraph * kParagraph) + kParagraph;
  uint32_t at = 0;
  bool found = false;
  for (auto it = holes.begin(); it != holes.end(); ++it) {
    if (it->second >= need) {
      at = it->first;
      const uint32_t rest = it->second - need;
      holes.erase(it);
      if (rest) holes[at + need] = rest;
      found = true;
      break;
    }
  }
  if (!found) {
    if (arena_size - heap_top < need) return nullptr;
    at = heap_top;
    heap_top += need;
  }
  used[at] = need;
  uint8_t* user = arena + at + kParagraph;
  TK_UNPOISON(user, size_bytes);
  return user;
}

void* farcalloc(unsigned long count, unsigned long size_bytes) {
  if (size_bytes && count > 0xFFFFFul / size_bytes) return nullptr;
  void* p = farmalloc(count * size_bytes);
  if (p) std::memset(p, 0, count * size_bytes);
  return p;
}

void farfree(void* block) {
  if (!block) return;
  uint32_t phys;
  if (!HostToPhys(block, &phys) || phys < kParagraph) return;
  auto it = used.find(phys - kParagraph);
  if (it == used.end()) return;  // not a block of ours: the far heap ignores it too
  const uint32_t at = it->first, bytes = it->second;
  used.erase(it);
  TK_POISON(arena + at, bytes);
  holes[at] = bytes;
  Coalesce();
}

unsigned long coreleft() { return arena ? arena_size - heap_top : 0; }
unsigned long farcoreleft() { return coreleft(); }

unsigned FP_SEG(const void* p) {
  uint32_t phys;
  return HostToPhys(p, &phys) ? phys >> 4 : 0;
}

unsigned FP_OFF(const void* p) {
  uint32_t phys;
  return HostToPhys(p, &phys) ? phys & 15 : 0;
}
