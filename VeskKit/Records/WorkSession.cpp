#include "VeskKit/Records/WorkSession.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

template <class J>
void encode(J& j, const WorkSession& s) {
    j = J::object();
    j["id"] = s.id;
    j["startedAt"] = s.startedAt;
    json::setOptional(j, "endedAt", s.endedAt);
    json::setOptional(j, "title", s.title);
    json::setOptional(j, "summary", s.summary);
    j["apps"] = s.apps;
    json::setOptional(j, "keyFrame", s.keyFrame);
}

} // namespace

void to_json(nlohmann::json& j, const WorkSession& session) { encode(j, session); }
void to_json(nlohmann::ordered_json& j, const WorkSession& session) { encode(j, session); }

void from_json(const nlohmann::json& j, WorkSession& session) {
    json::expectObject(j);
    WorkSession s;
    s.id = json::requireString(j, "id");
    s.startedAt = json::requireInt64(j, "startedAt");
    s.endedAt = json::optionalInt64(j, "endedAt");
    s.title = json::optionalString(j, "title");
    s.summary = json::optionalString(j, "summary");
    s.apps = json::requireList<std::string>(j, "apps");
    s.keyFrame = json::optionalString(j, "keyFrame");
    session = std::move(s);
}

} // namespace vesk::kit
