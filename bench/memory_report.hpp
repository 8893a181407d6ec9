// What a load and a save hold in memory, at two heights of the largest
// image: the blocks the codec takes from the kernel (the fake kernel's peak
// of live bytes), and the peak resident size of a fresh process that runs one
// load or save on real files.
#pragma once

#include <string>

namespace bench {

// Empty when a load and a save take the same peak of kernel blocks at both
// heights, otherwise what grew.
std::string checkMemoryFlat();

void printMemoryReport();

// The child's side of the resident-size measurement: "load:<file>:<height>"
// or "save:<file>:<height>". Prints the peak resident size in KiB before and
// after the operation.
int runMemoryProbe(const char *what);

} // namespace bench
