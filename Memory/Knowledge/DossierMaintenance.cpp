#include "Memory/Knowledge/DossierMaintenance.h"

#include "Base/Json/Reader.h"
#include "Memory/Knowledge/MetadataObject.h"

#include <cmath>
#include <limits>

namespace vesk::memory::DossierMaintenance {

std::int64_t value(std::string_view key, const kit::Entity& entity) {
    auto object = parsedMetadataObject(entity.meta);
    if (!object) return 0;
    auto found = object->find(std::string(key));
    if (found == object->end()) return 0;
    if (found->is_boolean()) return found->get<bool>() ? 1 : 0;
    if (found->is_number_unsigned()) {
        const auto number = found->get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(number);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    if (!found->is_number()) return 0;
    // Fractions are truncated; values beyond the range saturate.
    const double number = std::trunc(found->get<double>());
    if (std::isnan(number)) return 0;
    if (number >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (number <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(number);
}

} // namespace vesk::memory::DossierMaintenance
