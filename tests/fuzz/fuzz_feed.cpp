// The cross-promotion feed, walked as the splash walks it: the entries under apps/app and
// the text of each entry's parts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net/xml_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc =
        ardun::xml::Document::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!doc) return 0;
    for (const ardun::xml::Node& entry : doc->select("//apps/app"))
        for (const ardun::xml::Node& part : entry.childNodes()) (void)part.textContent();
    return 0;
}
