#include "ModelClients/Streaming/ModelClientEnvironment.h"

#include "Base/Crypto/Random.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Metering/UsageLedger.h"

#include <cmath>

namespace vesk::models {

ModelClientEnvironment ModelClientEnvironment::standard() {
    ModelClientEnvironment environment;
    environment.clock = SystemClock::shared();
    environment.ledger = kit::UsageLedger::shared();
    environment.diagnostics = kit::DeveloperDiagnostics::shared();
    environment.randomFraction = [] {
        constexpr std::uint64_t kScale = std::uint64_t{1} << 53;
        return static_cast<double>(crypto::randomUInt64() % kScale) / static_cast<double>(kScale);
    };
    return environment;
}

double ModelClientEnvironment::uptimeSeconds() const {
    return std::chrono::duration<double>(clock->monotonicNow()).count();
}

std::chrono::nanoseconds ModelClientEnvironment::retryJitter() const {
    const double fraction = randomFraction ? randomFraction() : 0.0;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(fraction * 0.5 * 1e9)));
}

} // namespace vesk::models
