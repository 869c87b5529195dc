/*
 * Converts one reminder between its JSON object and the struct. Reading checks the keys and both
 * values before it stores anything, so a refused entry leaves the target unchanged.
 */
#include "services/notification.hpp"

#include <limits>

#include "platform/core/types.hpp"

namespace ardun {

std::string FieldCodec<Notification>::read(Notification& v, const Json& j, FieldContext&) {
    if (!j.is_object()) return "expected {\"Message\": \"...\", \"Delay\": hours}";
    for (auto& [k, _] : j.items())
        if (k != "Message" && k != "Delay") return "unknown reminder key \"" + k + "\"";
    auto message = j.find("Message");
    if (message == j.end() || !message->is_string()) return "a reminder needs a \"Message\" text";
    auto delay = j.find("Delay");
    // A fraction such as 1.5 is refused. The range is tested as long long, so the later conversion
    // to int cannot overflow.
    if (delay == j.end() || !delay->is_number_integer() || delay->get<long long>() < 0 ||
        delay->get<long long>() > std::numeric_limits<int>::max())
        return "a reminder needs a \"Delay\" in whole hours, 0 or more";
    v.Message = message->get<std::string>();
    v.Delay = delay->get<int>();
    return "";
}

Json FieldCodec<Notification>::write(const Notification& v) {
    return Json{{"Message", v.Message}, {"Delay", v.Delay}};
}

}  // namespace ardun
