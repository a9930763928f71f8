// Fuzz target: the progress file. Whatever text loads must save and load again to the same values and
// the same text; whatever does not load must say what is wrong.

#include "platform/core/progress_store.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const auto values = vantor::ProgressStore::parse_file_text(text, problem);
    if (!values) {
        if (problem.empty()) {
            std::fputs("refused without a reason\n", stderr);
            std::abort();
        }
        return 0;
    }
    const std::string saved = vantor::ProgressStore::file_text(*values);
    std::string again_problem;
    const auto again = vantor::ProgressStore::parse_file_text(saved, again_problem);
    if (!again || *again != *values || vantor::ProgressStore::file_text(*again) != saved) {
        std::fprintf(stderr, "round trip changed the values: %s\n", again_problem.c_str());
        std::abort();
    }
    return 0;
}
