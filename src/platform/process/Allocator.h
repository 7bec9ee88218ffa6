#pragma once

namespace platform {

// Keeps memory the program frees for its next use rather than handing it back to the system
// at once. Each transfer package builds and drops a compressor of a few hundred KiB; by
// default the C library returns that memory on every free, and the next package then pays a
// page fault for each of its pages, which cost more than building the package. Call once at
// start, before other threads run. The settings are glibc's; with another C library this
// does nothing.
void keepFreedMemoryForReuse();

// Hands the memory kept for reuse back to the system: for a program that waits between bursts
// of work, such as the transfer cycles, once a burst is over.
void returnFreedMemory();

} // namespace platform
