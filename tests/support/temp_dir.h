#pragma once
// A fresh temporary folder per test, removed with everything in it afterwards.
// Its name carries the test's name and a random part, so the same test can run
// at once from two build folders.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace oxa::test {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        std::string name = "oxa_";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
            name += info->test_suite_name();
            name += '_';
            name += info->name();
        }
        for (char& c : name)
            if (c == '/' || c == '\\') c = '_';
        name += '_' + std::to_string(std::random_device{}()) + '_' + std::to_string(counter++);
        dir_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path operator/(const std::string& file) const { return dir_ / file; }

private:
    std::filesystem::path dir_;
};

} // namespace oxa::test
