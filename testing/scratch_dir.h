// A fresh directory for one test, removed with all its content when the test ends.
#pragma once

#include <string>
#include <vector>

namespace kit_testing {

class scratch_dir {
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

    // Names of the entries, sorted, without "." and "..".
    std::vector<std::string> entries() const;

  private:
    std::string path_;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);

}  // namespace kit_testing
