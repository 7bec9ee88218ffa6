#include "Allocator.h"

#include <malloc.h>

namespace platform {

void keepFreedMemoryForReuse()
{
    // Fixed values also stop the C library from moving them as it goes. Blocks of 1 MiB and
    // more (large attachments) still come from and go back to the system directly; up to
    // 16 MiB freed at the top of the heap is kept.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
}

} // namespace platform
