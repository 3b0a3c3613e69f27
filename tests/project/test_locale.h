#pragma once
// Test helper: switches the whole process to a locale with a decimal comma,
// the way the window toolkit adopts a German user's locale at start-up.
//
//   DecimalCommaLocale locale;
//   if (!locale.active()) GTEST_SKIP() << locale.whyNot();
//   ... both the C locale (setlocale) and the C++ global locale now write 0.5 as "0,5" ...
//
// An installed German locale is used when there is one; otherwise one is built
// with `localedef` into a temporary folder that LOCPATH points at. The
// destructor restores the previous C and C++ locales and LOCPATH and removes
// the folder. Only glibc-style systems are supported; elsewhere active() is
// false and the test should skip.

#include <clocale>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OXA_TEST_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OXA_TEST_LSAN 1
#endif
#ifdef OXA_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace oxa::test {

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
#if defined(__GLIBC__)
        const char* current = std::setlocale(LC_ALL, nullptr);
        previousCLocale_ = current ? current : "C";
        previousCppLocale_ = std::locale();
        if (const char* path = std::getenv("LOCPATH")) previousLocPath_ = path;

        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (tryActivate(name)) return;
        }
        if (!buildLocale()) return;
        ::setenv("LOCPATH", folder_.c_str(), 1);
        if (!tryActivate("de_DE.UTF-8")) {
            why_ = "the locale built by localedef gives no decimal comma";
        }
#else
        why_ = "decimal-comma locale test needs a glibc system";
#endif
    }

    ~DecimalCommaLocale() {
#if defined(__GLIBC__)
        std::locale::global(previousCppLocale_);
        std::setlocale(LC_ALL, previousCLocale_.c_str());
        if (previousLocPath_) {
            ::setenv("LOCPATH", previousLocPath_->c_str(), 1);
        } else {
            ::unsetenv("LOCPATH");
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
#endif
    }

    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool active() const { return active_; }
    const std::string& whyNot() const { return why_; }

private:
#if defined(__GLIBC__)
    // Makes `name` the C and C++ global locale and keeps it only if both
    // really write a decimal comma.
    bool tryActivate(const char* name) {
        if (!std::setlocale(LC_ALL, name)) return false;
        try {
#ifdef OXA_TEST_LSAN
            // glibc's newlocale keeps a few bytes of a locale loaded through LOCPATH
            // for good; that is not ours to report.
            __lsan::ScopedDisabler glibcKeepsLocaleNames;
#endif
            std::locale::global(std::locale(name));
        } catch (const std::runtime_error&) {
            std::setlocale(LC_ALL, previousCLocale_.c_str());
            return false;
        }
        char cText[32];
        std::snprintf(cText, sizeof cText, "%g", 0.5);
        std::ostringstream cppText; // takes the new global locale
        cppText << 0.5;
        if (std::string(cText) == "0,5" && cppText.str() == "0,5") {
            active_ = true;
            return true;
        }
        std::locale::global(previousCppLocale_);
        std::setlocale(LC_ALL, previousCLocale_.c_str());
        return false;
    }

    bool buildLocale() {
        std::error_code ec;
        const auto tmp = std::filesystem::temp_directory_path(ec);
        if (ec) {
            why_ = "no temporary folder";
            return false;
        }
        std::random_device random;
        folder_ = tmp / ("oxa-locale-" + std::to_string(random()) + std::to_string(random()));
        if (!std::filesystem::create_directories(folder_, ec) || ec) {
            folder_.clear();
            why_ = "cannot create a temporary locale folder";
            return false;
        }
        // localedef may exit non-zero for mere warnings; the result is judged
        // by whether the locale then works.
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() +
                                    "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        if (!std::filesystem::exists(folder_ / "de_DE.UTF-8" / "LC_NUMERIC", ec)) {
            why_ = "localedef or the de_DE locale source is not available";
            return false;
        }
        return true;
    }
#endif

    bool active_ = false;
    std::string why_ = "no decimal-comma locale";
    std::string previousCLocale_;
    std::locale previousCppLocale_;
    std::optional<std::string> previousLocPath_;
    std::filesystem::path folder_;
};

} // namespace oxa::test
