#include "timer/background.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qor {

void run_in_background() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

void share_one_heap() {
    mallopt(M_ARENA_MAX, 1);
    // Fixed, so that glibc does not raise them itself: after a large mapped block is freed it
    // lifts the trim threshold to twice that block's size, and up to 2 MB freed at the top of
    // the heap then stay resident, coming and going with what the window did last.
    mallopt(M_MMAP_THRESHOLD, kHeapThreshold);
    mallopt(M_TRIM_THRESHOLD, kHeapThreshold);
}

void give_back_free_memory() {
    malloc_trim(0);
}

} // namespace qor
