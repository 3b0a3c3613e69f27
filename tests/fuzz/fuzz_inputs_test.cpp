// Every seed and every input that once failed a fuzz target passes its check.

#include "fuzz_checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace oxa {
namespace {

// Replays every stored input of each fuzz target through the check that target uses and expects an
// empty problem text for each file. inputsOf lists the files in the corpus and regressions folders
// under OXA_FUZZ_DIR, contentOf reads one file's bytes whole, and replay ties the two to a check.
std::vector<std::filesystem::path> inputsOf(const std::string& target) {
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const std::filesystem::path folder = std::filesystem::path(OXA_FUZZ_DIR) / kind / target;
        // A missing folder is skipped; the emptiness check in replay catches a target that has
        // neither folder.
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename() != ".keep") files.push_back(entry.path());
    }
    return files;
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void replay(const std::string& target, const std::function<std::string(std::string_view)>& check) {
    const auto files = inputsOf(target);
    EXPECT_FALSE(files.empty()) << "no seeds for " << target;
    for (const auto& file : files) EXPECT_EQ(check(contentOf(file)), "") << file;
}

TEST(FuzzInputs, Json) { replay("fuzz_json", fuzz::checkJson); }

TEST(FuzzInputs, Project) {
    replay("fuzz_project", [](std::string_view bytes) {
        const std::string problem = fuzz::checkProjectDocument(bytes);
        // A project input reaches the file check only when the document check reports no problem.
        return problem.empty() ? fuzz::checkProjectFile(bytes) : problem;
    });
}

TEST(FuzzInputs, Wav) { replay("fuzz_wav", fuzz::checkWav); }

} // namespace
} // namespace oxa
