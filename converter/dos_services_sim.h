// Controls of the simulated DOS services: the tests set the system version, the device
// state of standard input and file attributes, and read back what the program asked for.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dos_services.h"

namespace dos_sim {

// Orders names as DOS compares them: without regard to the case of ASCII letters.
struct name_less {
    bool operator()(const std::string &a, const std::string &b) const;
};

extern dos::version_number version;
extern bool stdin_is_device;
extern std::vector<int> binary_handles;                        // handles switched to binary mode
extern std::map<std::string, unsigned, name_less> attributes;  // by path

extern std::set<std::string, name_less> undeletable;  // paths whose deletion is refused

// Back to a DOS 6.22 machine with no attributes set.
void reset();

}  // namespace dos_sim
