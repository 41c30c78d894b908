#pragma once

#include <string>
#include <vector>

namespace qor {

// Who keeps parallel port N from us, as the kernel tells it under <proc>: the processes that
// have <device> open (where we may look at their descriptors), else the drivers registered on
// the port (<proc>/sys/dev/parport/parportN/devices). Says what to do about it; empty when
// nothing is known.
std::string describe_holder(const std::string& proc, int index, const std::string& device);

// The devices the kernel has registered on parallel port N, by name, sorted
// (<proc>/sys/dev/parport/parportN/devices); empty where there are none or no such list.
std::vector<std::string> registered_devices(const std::string& proc, int index);

} // namespace qor
