#pragma once

// The JSON document tree of the system: nlohmann's, declared only.
//
// `Value` keeps object keys sorted (bytewise, which for ASCII keys is the order
// the writer's sorted-keys option gives); `OrderedValue` keeps insertion order
// for documents whose key order is part of their contract. Include this header
// in record headers to declare `to_json` / `from_json`; include
// "Base/Json/Reader.h" (the full nlohmann header) in the .cpp files.

#include <nlohmann/json_fwd.hpp>

namespace vesk::json {

using Value = nlohmann::json;
using OrderedValue = nlohmann::ordered_json;

} // namespace vesk::json
