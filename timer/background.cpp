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
}

void give_back_free_memory() {
    malloc_trim(0);
}

} // namespace qor
