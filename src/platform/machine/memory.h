// Conventional memory: one arena whose bytes have 20-bit physical addresses
// (arena offset = physical address). The DOS and the program's image take the
// bottom; farmalloc's heap the rest.
#pragma once
#include <cstddef>
#include <cstdint>

namespace machine {

void MemoryInit(unsigned size_kb, long free_bytes_at_start);
uint32_t MemorySizeBytes();
// Host pointer for a physical address, or nullptr when outside the arena.
uint8_t* PhysToHost(uint32_t physical);
// Physical address of a host pointer into the arena; false when outside it.
bool HostToPhys(const void* p, uint32_t* physical);

}  // namespace machine
