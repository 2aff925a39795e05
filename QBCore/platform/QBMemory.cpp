#include "QBCore/platform/QBMemory.hpp"

#include <malloc.h>

void QBKeepLargeBuffersForReuse() {
    // Fixed values also stop glibc from moving its thresholds as it goes.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}
