#include "VeskKit/Policies/Classifiers/RequestInteractionIntent.h"

namespace vesk::kit {

std::string_view toString(RequestInteractionIntent intent) {
    switch (intent) {
    case RequestInteractionIntent::teaching: return "teaching";
    case RequestInteractionIntent::explanation: return "explanation";
    case RequestInteractionIntent::advice: return "advice";
    case RequestInteractionIntent::textProduction: return "textProduction";
    case RequestInteractionIntent::delegated: return "delegated";
    case RequestInteractionIntent::unspecified: return "unspecified";
    }
    return "unspecified";
}

} // namespace vesk::kit
