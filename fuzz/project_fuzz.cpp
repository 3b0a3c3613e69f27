// libFuzzer target: projectFromJson on whatever parses, and loadProjectFile on the raw
// bytes; every project read must save, load and save to the same bytes.
#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string problem = oxa::fuzz::checkProjectDocument(bytes);
    if (problem.empty()) problem = oxa::fuzz::checkProjectFile(bytes);
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_project: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
