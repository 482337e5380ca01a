#include "VeskKit/Services/Diagnostics/VeskLog.h"

namespace vesk::kit::VeskLog {
namespace {

// Each handle is made on first use through a function-local static (the
// compiler makes its initialisation thread-safe) and deliberately never
// destroyed, so code that logs while the process exits still finds it.
const platform::Logger& make(const char* category) {
    return *new platform::Logger(std::string(kSubsystem), category);
}

} // namespace

const platform::Logger& perception() {
    static const platform::Logger& logger = make("perception");
    return logger;
}

const platform::Logger& memory() {
    static const platform::Logger& logger = make("memory");
    return logger;
}

const platform::Logger& retrieval() {
    static const platform::Logger& logger = make("retrieval");
    return logger;
}

const platform::Logger& agent() {
    static const platform::Logger& logger = make("agent");
    return logger;
}

const platform::Logger& voice() {
    static const platform::Logger& logger = make("voice");
    return logger;
}

const platform::Logger& ui() {
    static const platform::Logger& logger = make("ui");
    return logger;
}

const platform::Logger& core() {
    static const platform::Logger& logger = make("core");
    return logger;
}

} // namespace vesk::kit::VeskLog
