#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A directory of its own under the system's temporary directory, removed
// with everything in it when the test is done.
class TempDirectory {
public:
    TempDirectory()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("halvoric-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory &) = delete;
    TempDirectory &operator=(const TempDirectory &) = delete;

    const std::filesystem::path &Path() const { return path_; }

private:
    std::filesystem::path path_;
};
