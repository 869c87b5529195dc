// Input scripts (--input FILE).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/input/input_script.hpp"

// Treats the raw bytes as script text and parses them, then formats each reported error and reads
// the action count, so both results are used.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<ardun::InputScriptError> errors;
    const auto script = ardun::InputScript::parse(
        std::string_view(reinterpret_cast<const char*>(data), size), errors);
    for (const auto& e : errors) (void)e.text();
    (void)script.actions().size();
    return 0;
}
