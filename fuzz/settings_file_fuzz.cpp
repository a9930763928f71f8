// Fuzz target: the settings file. Whatever text gives settings must write and read again to the same
// settings and the same text, with no problem left; whatever does not must say what is wrong.

#include "core/settings_file.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = vantor::settings_file::parse(text);
    if (!parsed.settings) {
        if (parsed.problems.empty()) {
            std::fputs("refused without a reason\n", stderr);
            std::abort();
        }
        return 0;
    }
    const std::string saved = vantor::settings_file::to_text(*parsed.settings);
    const auto again = vantor::settings_file::parse(saved);
    if (!again.settings || *again.settings != *parsed.settings || !again.problems.empty() ||
        vantor::settings_file::to_text(*again.settings) != saved) {
        std::fprintf(stderr, "round trip changed the settings: %s\n", saved.c_str());
        std::abort();
    }
    return 0;
}
