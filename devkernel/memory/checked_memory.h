// The checking mode of the development kernel (ZRDEV_CHECKED=1 at boot).
// Memory the kernel gives back is then filled with a poison pattern and held
// out of reuse for a while, so that a caller still using a freed block or a
// released pool reads 0xDD bytes (or jumps through poisoned slots) instead of
// quietly seeing its old data or somebody else's new data.
#pragma once

#include <cstddef>

namespace zrdev {

constexpr unsigned char poisonByte = 0xDD;

void setCheckedMode(bool on);
bool checkedMode();

// Gives back memory that came from malloc: at once, or, in checking mode,
// poisoned and parked in a quarantine of bounded size whose oldest entries
// are freed as new ones arrive.
void releaseMemory(void* base, size_t bytes);

}  // namespace zrdev
