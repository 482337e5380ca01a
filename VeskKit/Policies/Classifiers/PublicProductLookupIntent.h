#pragma once

#include <string_view>

namespace vesk::kit {

/// Questions that ask for public facts about a named product or app (is it
/// available here, when does it roll out, how to download or install it).
/// They need fresh public evidence rather than the user's memory; the model
/// router gives them a stronger model, tool selection offers the web tools.
namespace PublicProductLookupIntent {

/// True for a public product lookup question, English or Norwegian. Pure.
bool matches(std::string_view utterance);

} // namespace PublicProductLookupIntent

} // namespace vesk::kit
