// libFuzzer target: json::parse, then stringify and parse again (fuzz_checks.h).
#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = oxa::fuzz::checkJson({reinterpret_cast<const char*>(data), size});
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_json: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
