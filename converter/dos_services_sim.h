// Controls of the simulated DOS services: the tests set the system version, the device
// state of standard input and file attributes, and read back what the program asked for.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dos_services.h"

namespace dos_sim {

extern dos::version_number version;
extern bool stdin_is_device;
extern std::vector<int> binary_handles;             // handles switched to binary mode
extern std::map<std::string, unsigned> attributes;  // by path, compared without case

// Back to a DOS 6.22 machine with no attributes set.
void reset();

}  // namespace dos_sim
