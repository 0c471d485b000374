/*
 * Makes a uniquely named directory under $TMPDIR (or /tmp when unset or empty) for one test and
 * deletes it recursively on destruction; the free helpers read, write and test paths, throwing
 * std::runtime_error when a read or write fails.
 */
#include "scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kit_testing {

scratch_dir::scratch_dir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kit-test-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so pattern must stay a writable buffer.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    // Tests may leave read-only entries behind; give them back to the owner first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> scratch_dir::entries() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so sorting makes results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checking after flush also catches buffered write failures.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string &path) {
    struct stat st;
    // lstat reports a dangling symlink as existing.
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace kit_testing
