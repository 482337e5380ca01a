// The dossier synthesis record: its JSON coding, the card fingerprint, source
// eligibility, and the rules for using a stored dossier and its provenance.

#include "Memory/Knowledge/DossierSynthesis.h"

#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Knowledge/DossierMetadataKeys.h"
#include "Memory/Knowledge/MetadataObject.h"

#include <utility>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::pair<DossierSynthesis::Status, std::string_view> kStatusRaw[] = {
    {DossierSynthesis::Status::supported, "supported"},
    {DossierSynthesis::Status::hypothesis, "hypothesis"},
    {DossierSynthesis::Status::reject, "reject"},
};
constexpr json::EnumTable<DossierSynthesis::Status> kStatusTable{kDossierStatusCoder.typeName, kStatusRaw};

/// The most characters a source card's body may have.
constexpr std::size_t kMaxEligibleBodyCharacters = 1043;

/// The synthesis record of the entity's meta when it passes the readers'
/// rules: an object or array that decodes, of the current version. The
/// outer nothing: the meta has no synthesis entry to judge.
std::optional<std::optional<DossierSynthesis>> storedRecord(const Entity& entity) {
    auto object = parsedMetadataObject(entity.meta);
    if (!object) return std::nullopt;
    auto entry = object->find(std::string(DossierMetadataKeys::kSynthesis));
    if (entry == object->end()) return std::nullopt;
    if (!entry->is_object() && !entry->is_array()) return std::optional<DossierSynthesis>();
    try {
        auto record = entry->get<DossierSynthesis>();
        if (record.version != DossierSynthesis::kVersion) return std::optional<DossierSynthesis>();
        return std::optional<DossierSynthesis>(std::move(record));
    } catch (const json::JsonError&) {
        return std::optional<DossierSynthesis>();
    } catch (const nlohmann::json::exception&) {
        return std::optional<DossierSynthesis>();
    }
}

CloudContentProvenance noProvenance() { return CloudContentProvenance({}, {}, false); }

} // namespace

std::string_view toString(DossierSynthesis::Status status) { return kStatusTable.toString(status); }
std::optional<DossierSynthesis::Status> dossierStatusFromString(std::string_view raw) {
    return kStatusTable.fromString(raw);
}

void to_json(nlohmann::json& j, const DossierSynthesis& record) { json::encodeFields(j, record); }
void from_json(const nlohmann::json& j, DossierSynthesis& record) { json::decodeFields(j, record); }
void to_json(nlohmann::json& j, const DossierSynthesis::Source& source) { json::encodeFields(j, source); }
void from_json(const nlohmann::json& j, DossierSynthesis::Source& source) { json::decodeFields(j, source); }
void to_json(nlohmann::json& j, const DossierSynthesis::Conclusion& c) { json::encodeFields(j, c); }
void from_json(const nlohmann::json& j, DossierSynthesis::Conclusion& c) { json::decodeFields(j, c); }
void to_json(nlohmann::json& j, const DossierSynthesis::Assessment& a) { json::encodeFields(j, a); }
void from_json(const nlohmann::json& j, DossierSynthesis::Assessment& a) { json::decodeFields(j, a); }
void to_json(nlohmann::json& j, const DossierSynthesis::Proposal& p) { json::encodeFields(j, p); }
void from_json(const nlohmann::json& j, DossierSynthesis::Proposal& p) { json::decodeFields(j, p); }
void to_json(nlohmann::json& j, const DossierSynthesis::Verdict& v) { json::encodeFields(j, v); }
void from_json(const nlohmann::json& j, DossierSynthesis::Verdict& v) { json::decodeFields(j, v); }
void to_json(nlohmann::json& j, const DossierSynthesis::Review& r) { json::encodeFields(j, r); }
void from_json(const nlohmann::json& j, DossierSynthesis::Review& r) { json::decodeFields(j, r); }

std::string DossierSynthesis::revision(const Card& card) {
    const json::Value parts = json::Value::array({
        card.id,
        card.title,
        card.body,
        card.claimKey.value_or(""),
        card.meta.value_or(""),
        std::to_string(card.occurredAt),
        std::string(toString(card.source)),
        std::string(toString(card.type)),
    });
    return crypto::hexEncode(crypto::sha256(json::write(parts, json::WriteOptions::canonical())));
}

bool DossierSynthesis::eligible(const Card& card) {
    return !card.deletedAt && !card.supersededBy && card.source != CardSource::agent &&
           card.type != CardType::reflection && card.type != CardType::dailySummary && !text::isBlank(card.body) &&
           text::characterCount(card.body) <= kMaxEligibleBodyCharacters;
}

std::optional<std::string> DossierSynthesis::currentDossier(const Entity& entity, bool allowsAssessments) {
    if (!entity.dossier) return std::nullopt;
    auto record = storedRecord(entity);
    if (!record) return entity.dossier;
    if (!*record) return std::nullopt;
    if (!allowsAssessments && !(*record)->conclusions.empty()) return std::nullopt;
    return entity.dossier;
}

CloudContentProvenance DossierSynthesis::provenance(const Entity& entity) {
    CloudContentProvenance base = CloudContentProvenance::recorded(entity.meta).value_or(noProvenance());
    CloudContentProvenance stored = noProvenance();
    if (auto record = storedRecord(entity); record && *record) {
        stored = CloudContentProvenance::recorded((*record)->provenanceMetadata).value_or(noProvenance());
    }
    return base.merging(stored);
}

} // namespace vesk::memory
