// Start-up code: hands the entry its argument vector with wildcards expanded where the
// platform leaves that to the program.
#include <string>
#include <vector>

#include "driver.h"
#include "platform.h"

int main(int argc, char *argv[]) {
    std::vector<std::string> arguments = platform::expand_arguments(argc, argv);
    std::vector<char *> vector;
    for (auto &argument : arguments)
        vector.push_back(argument.data());
    vector.push_back(nullptr);
    return eolmorph_main(static_cast<int>(arguments.size()), vector.data());
}
