#include "Automation/Actions/ActionBindings.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/Case.h"
#include "Base/Text/Whitespace.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vesk::automation {

namespace {

using Disposition = NativeTextEditReceipt::Disposition;
constexpr std::pair<Disposition, std::string_view> kDispositionRaw[] = {
    {Disposition::changed, "changed"},
    {Disposition::alreadySatisfied, "alreadySatisfied"},
};
constexpr json::EnumTable<Disposition> kDispositionTable{"NativeTextEditReceipt.Disposition", kDispositionRaw};

/// The path with "." and ".." dropped and symbolic links resolved as far as
/// the path exists; without a trailing separator.
std::string normalizedApplicationPath(std::string_view path) {
    namespace fs = std::filesystem;
    fs::path standardized = fs::path(std::string(path)).lexically_normal();
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(standardized, error);
    std::string out = (error ? standardized : resolved).string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

} // namespace

InstalledApplicationIdentity::InstalledApplicationIdentity(std::string bundleIdentifier,
                                                           std::string_view applicationPath,
                                                           const std::vector<std::string>& names,
                                                           const std::vector<std::string>& handledURLSchemes)
    : bundleIdentifier(std::move(bundleIdentifier)), applicationPath(normalizedApplicationPath(applicationPath)) {
    for (const std::string& name : names) {
        if (!text::isBlank(name)) this->names.push_back(name);
    }
    std::sort(this->names.begin(), this->names.end());
    this->names.erase(std::unique(this->names.begin(), this->names.end()), this->names.end());
    for (const std::string& scheme : handledURLSchemes) this->handledURLSchemes.push_back(text::lowercased(scheme));
}

std::string InstalledApplicationIdentity::displayName() const {
    return std::filesystem::path(applicationPath).stem().string();
}

std::string_view toString(Disposition value) { return kDispositionTable.toString(value); }
std::optional<Disposition> textEditDispositionFromString(std::string_view raw) {
    return kDispositionTable.fromString(raw);
}

void to_json(nlohmann::json& j, const ObservationElementReference& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ObservationElementReference& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const SmallTextEdit& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, SmallTextEdit& value) { json::decodeFields(j, value); }

} // namespace vesk::automation
