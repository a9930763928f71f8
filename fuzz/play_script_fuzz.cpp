// Fuzz target: the play-script parser and the helpers the runner uses on its words. Every line it keeps
// has a command; a refused script names the line and what is wrong.

#include "app/script_parser.hpp"
#include "app/script_runner.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fputs(what, stderr);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const vantor::ParsedScript script = vantor::parse_script(text, vantor::script_grammar());
    if (script.error && (script.error->empty() || script.error_line < 1))
        fail("an error without line or reason\n");
    int previous = 0;
    for (const auto& line : script.lines) {
        if (line.words.empty()) fail("a kept line without words\n");
        if (line.number <= previous) fail("line numbers out of order\n");
        previous = line.number;
        for (const std::string& word : line.words) {
            const std::string quoted = vantor::quote_word(word);
            if (quoted.size() > 4 * vantor::max_quoted_bytes + 40) fail("a quoted word too long\n");
            for (const char c : quoted)
                if (static_cast<unsigned char>(c) < 0x20) fail("a control byte in a quoted word\n");
            if (const auto seconds = vantor::parse_duration(word))
                if (!(*seconds >= 0 && *seconds <= vantor::max_script_seconds))
                    fail("a duration out of range\n");
        }
    }
    return 0;
}
