// What a component header needs to declare its field list: the builder, the codec and enum-name
// templates, and the JSON type by name only. The codecs themselves and the registry are in
// types.hpp, which only the sources that write a field list or read scene files include, so the
// JSON library is parsed by those and not by every file that sees a component.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace ardun {

using Json = nlohmann::json;

class FieldContext;

template <class T>
class TypeBuilder;

// Describes enum values by name for scene files: specialise with a `names` array.
template <class E>
struct EnumNames;

template <class V, class = void>
struct FieldCodec;

}  // namespace ardun
