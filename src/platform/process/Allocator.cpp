#include "Allocator.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Fixed values also stop the C library from moving them as it goes. The compressor's
    // blocks (up to about 130 KiB) come from the heap, and up to 2 MiB freed at its top is
    // kept; larger blocks (attachments) still come from and go back to the system directly.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);
#endif
    // Other C libraries keep their own policy: these settings are glibc's.
}

} // namespace platform
