#include "VeskKit/Records/Edge.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

template <class J>
void encode(J& j, const Edge& e) {
    j = J::object();
    j["id"] = e.id;
    j["src"] = e.src;
    j["rel"] = e.rel;
    j["dst"] = e.dst;
    json::setOptional(j, "validFrom", e.validFrom);
    json::setOptional(j, "validTo", e.validTo);
    j["observedAt"] = e.observedAt;
    j["confidence"] = e.confidence;
    json::setOptional(j, "sourceCard", e.sourceCard);
}

} // namespace

void to_json(nlohmann::json& j, const Edge& edge) { encode(j, edge); }
void to_json(nlohmann::ordered_json& j, const Edge& edge) { encode(j, edge); }

void from_json(const nlohmann::json& j, Edge& edge) {
    json::expectObject(j);
    Edge e;
    e.id = json::requireString(j, "id");
    e.src = json::requireString(j, "src");
    e.rel = json::requireString(j, "rel");
    e.dst = json::requireString(j, "dst");
    e.validFrom = json::optionalInt64(j, "validFrom");
    e.validTo = json::optionalInt64(j, "validTo");
    e.observedAt = json::requireInt64(j, "observedAt");
    e.confidence = json::requireDouble(j, "confidence");
    e.sourceCard = json::optionalString(j, "sourceCard");
    edge = std::move(e);
}

} // namespace vesk::kit
