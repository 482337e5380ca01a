#include "Memory/Store/MemoryStoreTypes.h"

namespace vesk::memory {

ConversationRequestSettlementError::ConversationRequestSettlementError(Case value)
    : vesk::Error(value == Case::unsupportedStore ? "unsupportedStore" : "invalidMessages",
                  value == Case::unsupportedStore ? "The memory store does not support conversation settlement."
                                                  : "The conversation messages cannot be settled."),
      case_(value) {}

} // namespace vesk::memory
