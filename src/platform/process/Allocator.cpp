#include "Allocator.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Fixed values also stop the C library from moving them as it goes. Blocks up to 8 MiB
    // (a compressor's, an attachment's of usual size and its copies) come from the heap and,
    // once freed, serve the next package without a page fault for each of their pages; up to
    // 64 MiB freed at a heap's top is kept. Larger blocks still come from and go back to the
    // system directly: a rare large attachment does not leave the program that much larger.
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
    // Other C libraries keep their own policy: these settings are glibc's.
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace platform
