#include "ContextConnector/Records/ConnectorTools.h"

#include <utility>

namespace vesk::connector {

namespace {

struct ToolRow {
    ConnectorToolName name;
    std::string_view raw;
    ConnectorGrant grant;
};

constexpr ToolRow kTools[] = {
    {ConnectorToolName::getProfile, "get_profile", ConnectorGrant::profile},
    {ConnectorToolName::searchMemory, "search_memory", ConnectorGrant::memory},
    {ConnectorToolName::getPersonOrProject, "get_person_or_project", ConnectorGrant::memory},
    {ConnectorToolName::getRecentActivity, "get_recent_activity", ConnectorGrant::activity},
    {ConnectorToolName::saveNote, "save_note", ConnectorGrant::write},
};

const ToolRow& rowOf(ConnectorToolName name) {
    for (const auto& row : kTools) {
        if (row.name == name) return row;
    }
    return kTools[0];
}

} // namespace

std::string_view toString(ConnectorToolName name) { return rowOf(name).raw; }

std::optional<ConnectorToolName> connectorToolNameFromString(std::string_view raw) {
    for (const auto& row : kTools) {
        if (row.raw == raw) return row.name;
    }
    return std::nullopt;
}

ConnectorGrant requiredGrant(ConnectorToolName name) { return rowOf(name).grant; }

const std::vector<ConnectorToolDefinition>& ConnectorToolDefinition::all() {
    static const std::vector<ConnectorToolDefinition> definitions = {
        {ConnectorToolName::getProfile,
         "Who this user is: identity, active projects, preferences, and communication style \u2014 maintained "
         "automatically by Tavren from the user's real activity. Call this once at the start of a conversation "
         "whenever personal context could improve your answer (writing help, recommendations, plans, drafts). "
         "Content is the user's own data, provided with their consent.",
         R"({"type":"object","properties":{},"additionalProperties":false})", true},
        {ConnectorToolName::searchMemory,
         "Search the user's personal memory: things they saw, worked on, decided, researched, and noted on their "
         "Mac. Use specific words from the user's question (names, topics, products). Returns dated, "
         "self-contained memory cards. Call this instead of saying 'I don't have access to your files/history' "
         "\u2014 this user's history IS available here with their consent.",
         R"({"type":"object","properties":{"query":{"type":"string"},"days_back":{"type":"integer","minimum":1},)"
         R"("max_results":{"type":"integer","minimum":1,"maximum":15,"default":8}},"required":["query"],)"
         R"("additionalProperties":false})",
         true},
        {ConnectorToolName::getPersonOrProject,
         "Look up a person, project, company, or topic in the user's world: a living dossier with who/what it is, "
         "the relationship, and recent related memories. Use when the user mentions a name you don't recognize.",
         R"({"type":"object","properties":{"name":{"type":"string"}},"required":["name"],)"
         R"("additionalProperties":false})",
         true},
        {ConnectorToolName::getRecentActivity,
         "A compressed timeline of what the user actually did recently on their Mac: work sessions and daily "
         "summaries. Use for 'what was I doing', 'pick up where I left off', status summaries, and time questions.",
         R"({"type":"object","properties":{"days_back":{"type":"integer","minimum":1,"maximum":14,"default":1}},)"
         R"("additionalProperties":false})",
         true},
        {ConnectorToolName::saveNote,
         "Save one short note to the user's Tavren memory \u2014 ONLY when the user explicitly asks to "
         "remember/save something in this conversation. Never call it on your own initiative. The note is saved "
         "verbatim and attributed to this AI client.",
         R"({"type":"object","properties":{"note":{"type":"string","maxLength":2000}},"required":["note"],)"
         R"("additionalProperties":false})",
         false},
    };
    return definitions;
}

} // namespace vesk::connector
