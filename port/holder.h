#pragma once

#include <string>

namespace qor {

// Who keeps parallel port N from us, as the kernel tells it under <proc>: the processes that
// have <device> open (where we may look at their descriptors), else the drivers registered on
// the port (<proc>/sys/dev/parport/parportN/devices). Says what to do about it; empty when
// nothing is known.
std::string describe_holder(const std::string& proc, int index, const std::string& device);

} // namespace qor
