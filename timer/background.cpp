#include "timer/background.h"

#include <sys/resource.h>
#include <unistd.h>

namespace qor {

void run_in_background() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

} // namespace qor
