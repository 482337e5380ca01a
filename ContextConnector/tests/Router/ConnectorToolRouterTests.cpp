// Authorisation, the tool listing, call dispatch with its argument checks,
// and completion.

#include "ContextConnector/Router/ConnectorToolRouter.h"
#include "Base/Text/Characters.h"
#include "ContextConnector/tests/Router/RouterTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::connector {
namespace {

using testing::kNow;

const std::string kUnknownTool = "Unknown Tavren tool.";

std::vector<std::string> namesOf(const ConnectorToolListResult& listed) {
    std::vector<std::string> names;
    for (const auto& definition : listed.tools) names.emplace_back(toString(definition.name));
    return names;
}

class ToolRouterTest : public testing::RouterTest {
protected:
    /// The events and details of the audit rows so far, oldest first.
    std::vector<std::pair<std::string, nlohmann::json>> audited() const {
        std::vector<std::pair<std::string, nlohmann::json>> rows;
        for (const auto& row : auditRows()) rows.emplace_back(row.event, detailOf(row));
        return rows;
    }
};

TEST_F(ToolRouterTest, ListingShowsTheToolsOfTheGrantsAndIsAudited) {
    const auto all = pair("All", {ConnectorGrant::profile, ConnectorGrant::memory, ConnectorGrant::activity,
                                  ConnectorGrant::write});
    const auto writer = pair("Writer", {ConnectorGrant::write});
    const auto none = pair("None", {});

    EXPECT_EQ(namesOf(router->listTools(all, kNow)),
              (std::vector<std::string>{"get_profile", "search_memory", "get_person_or_project",
                                        "get_recent_activity", "save_note"}));
    EXPECT_EQ(namesOf(router->listTools(writer, kNow)), std::vector<std::string>{"save_note"});
    const auto empty = router->listTools(none, kNow);
    EXPECT_TRUE(empty.tools.empty());
    EXPECT_FALSE(empty.error);

    const auto rows = auditRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].event, "connector_access");
    EXPECT_EQ(rows[2].ts, testing::kNowMillis);
    EXPECT_EQ(rows[2].model, std::nullopt);
    EXPECT_TRUE(rows[2].dataCategories.empty());
    EXPECT_EQ(*rows[2].detail, R"({"client":"None","client_id":")" + clients[2].id +
                                   R"(","result_tokens":3,"tool":"tools\/list"})");
    EXPECT_EQ(detailOf(rows[0])["result_tokens"], 3); // "listed 5 tools": 14 characters
}

TEST_F(ToolRouterTest, AuthorisationChecksRunInOrder) {
    const auto header = pair("Client", {ConnectorGrant::profile});
    const auto refusal = [](std::string_view text) {
        return ConnectorToolListResult{{}, ConnectorCallResult{std::string(text), true}};
    };

    // No header: a bad token while on; the gate decides first while off.
    EXPECT_EQ(router->listTools(std::nullopt, kNow), refusal(ConnectorMessages::badToken));
    gate->disable();
    EXPECT_EQ(router->listTools(std::nullopt, kNow), refusal(ConnectorMessages::connectorDisabled));
    EXPECT_EQ(router->listTools(header, kNow), refusal(ConnectorMessages::connectorDisabled));
    gate->enable();

    privacy->setPrivateMode(true);
    for (int i = 0; i < 70; ++i) {
        EXPECT_EQ(call(header, "get_profile"), (ConnectorCallResult{std::string(ConnectorMessages::privateMode), true}));
    }
    privacy->setPrivateMode(false);
    // Private mode used no rate slot: 60 requests pass, the 61st does not.
    for (int i = 0; i < 60; ++i) ASSERT_FALSE(router->listTools(header, kNow).error) << i;
    EXPECT_EQ(router->listTools(header, kNow.addingTimeInterval(59.999)), refusal(ConnectorMessages::rateLimited));
    EXPECT_FALSE(router->listTools(header, kNow.addingTimeInterval(60)).error);

    const auto rows = audited();
    EXPECT_EQ(rows[0].second, (nlohmann::json{{"reason", "bad_token"}, {"tool", "tools/list"}}));
    EXPECT_EQ(rows[1].second, (nlohmann::json{{"reason", "connector_disabled"}, {"tool", "tools/list"}}));
    // The gate is checked before the caller is identified.
    EXPECT_FALSE(rows[2].second.contains("client_id"));
    EXPECT_EQ(rows[3].second, (nlohmann::json{{"client", "Client"}, {"client_id", clients[0].id},
                                              {"reason", "private_mode"}, {"tool", "get_profile"}}));
    EXPECT_EQ(rows[3 + 70 + 60].second["reason"], "rate_limited");
}

TEST_F(ToolRouterTest, ChangesWhileAuthorisingAreNoticed) {
    auto header = pair("Client", {ConnectorGrant::profile});
    // Switched off while the client is marked seen: refused with the client named.
    registry = std::make_shared<ConnectorClientRegistry>(clientStore, vault, index, ConnectorClientRegistry::randomToken,
                                                         [this] { gate->disable(); gate->enable(); });
    makeRouter();
    EXPECT_EQ(router->listTools(header, kNow).error,
              (ConnectorCallResult{std::string(ConnectorMessages::connectorDisabled), true}));
    EXPECT_EQ(audited().back().second["client_id"], clients[0].id);

    // Grants changed while authorising: a bad token with no client; the next
    // request is judged by the new grants.
    registry = std::make_shared<ConnectorClientRegistry>(
        clientStore, vault, index, ConnectorClientRegistry::randomToken,
        [this] { registry->updateGrants(clients[0].id, {ConnectorGrant::profile, ConnectorGrant::memory}); });
    makeRouter();
    const auto later = kNow.addingTimeInterval(120);
    EXPECT_EQ(router->listTools(header, later).error,
              (ConnectorCallResult{std::string(ConnectorMessages::badToken), true}));
    EXPECT_FALSE(audited().back().second.contains("client_id"));
    EXPECT_EQ(namesOf(router->listTools(header, later)),
              (std::vector<std::string>{"get_profile", "search_memory", "get_person_or_project"}));
}

TEST_F(ToolRouterTest, ListingRefusedAfterItsAuditKeepsBothRecords) {
    const auto header = pair("Client", {ConnectorGrant::profile});
    afterFinalAudit = [this] { gate->disable(); gate->enable(); };
    EXPECT_EQ(router->listTools(header, kNow).error,
              (ConnectorCallResult{std::string(ConnectorMessages::connectorDisabled), true}));
    const auto rows = audited();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "connector_access");
    EXPECT_EQ(rows[1].first, "connector_denied");
    EXPECT_EQ(rows[1].second["reason"], "connector_disabled");

    afterFinalAudit = {};
    store->failAudit = true;
    EXPECT_EQ(router->listTools(header, kNow).error,
              (ConnectorCallResult{std::string(ConnectorMessages::internalError), true}));
}

TEST_F(ToolRouterTest, DispatchRefusesBeforeReadingArguments) {
    const auto header = pair("Client", {ConnectorGrant::profile, ConnectorGrant::write});
    const std::string longName(100, 'n');

    EXPECT_EQ(call("Bearer " + std::string(64, 'f'), longName), (ConnectorCallResult{std::string(ConnectorMessages::badToken), true}));
    EXPECT_EQ(call(header, longName), (ConnectorCallResult{kUnknownTool, true}));
    EXPECT_EQ(call(header, "Get_Profile", "not json"), (ConnectorCallResult{kUnknownTool, true}));
    EXPECT_EQ(call(header, "get_person_or_project", "not json"),
              (ConnectorCallResult{std::string(ConnectorMessages::noGrant), true}));

    const auto rows = audited();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].second, (nlohmann::json{{"reason", "bad_token"}, {"tool", std::string(80, 'n')}}));
    EXPECT_EQ(rows[1].first, "connector_access");
    EXPECT_EQ(rows[1].second["tool"], std::string(80, 'n'));
    EXPECT_EQ(rows[2].second["tool"], "Get_Profile");
    EXPECT_EQ(rows[3].second["reason"], "no_grant");
    EXPECT_EQ(rows[3].second["tool"], "get_person_or_project");
}

TEST_F(ToolRouterTest, ArgumentErrorsHaveTheirExactTexts) {
    const auto header = pair("Client", {ConnectorGrant::profile, ConnectorGrant::memory, ConnectorGrant::activity,
                                        ConnectorGrant::write});
    const std::string invalidArguments = "Invalid value for field: arguments.";
    struct Case {
        std::string tool;
        std::string input;
        std::string expected; // empty: accepted
    };
    const std::string spaces(5, ' ');
    const Case cases[] = {
        {"get_profile", "[]", invalidArguments},
        {"get_profile", "not json", invalidArguments},
        {"get_profile", R"({"ignored":1})", ""},
        {"search_memory", "{}", "Missing required field: query."},
        {"search_memory", R"({"query":5})", "Missing required field: query."},
        {"search_memory", R"({"query":"   "})", "Invalid value for field: query."},
        {"search_memory", R"({"query":")" + std::string(2001, 'q') + R"("})", "Invalid value for field: query."},
        {"search_memory", R"({"query":")" + spaces + std::string(2000, 'q') + spaces + R"("})", ""},
        {"search_memory", R"({"query":"x","max_results":16})", "Invalid value for field: max_results."},
        {"search_memory", R"({"query":"x","max_results":0})", "Invalid value for field: max_results."},
        {"search_memory", R"({"query":"x","max_results":2.5})", "Invalid value for field: max_results."},
        {"search_memory", R"({"query":"x","max_results":"8"})", "Invalid value for field: max_results."},
        {"search_memory", R"({"query":"x","max_results":true})", "Invalid value for field: max_results."},
        {"search_memory", R"({"query":"x","max_results":null})", "Invalid value for field: max_results."},
        {"search_memory", R"({"query":"x","max_results":15})", ""},
        {"search_memory", R"({"query":"x","max_results":15.0})", ""},
        {"search_memory", R"({"query":"x","days_back":36500})", ""},
        {"search_memory", R"({"query":"x","days_back":36501})", "Invalid value for field: days_back."},
        // The first failing field in table order decides.
        {"search_memory", R"({"days_back":0,"max_results":0})", "Missing required field: query."},
        {"search_memory", R"({"query":"x","days_back":0,"max_results":0})", "Invalid value for field: days_back."},
        {"get_recent_activity", R"({"days_back":14})", ""},
        {"get_recent_activity", R"({"days_back":15})", "Invalid value for field: days_back."},
        {"get_recent_activity", R"({"days_back":-1})", "Invalid value for field: days_back."},
        {"get_person_or_project", R"({"name":")" + spaces + std::string(200, 'n') + spaces + R"("})", ""},
        {"get_person_or_project", R"({"name":")" + std::string(201, 'n') + R"("})", "Invalid value for field: name."},
        {"get_person_or_project", R"({"name":["Ada"]})", "Missing required field: name."},
        {"save_note", R"({"note":"\n\n"})", "Invalid value for field: note."},
        {"save_note", R"({"note":")" + std::string(2001, 'z') + R"("})", "Invalid value for field: note."},
        {"save_note", R"({})", "Missing required field: note."},
    };
    int minute = 0;
    for (const auto& c : cases) {
        const auto result = call(header, c.tool, c.input, kNow.addingTimeInterval(60.0 * minute++));
        if (c.expected.empty()) {
            EXPECT_FALSE(result.isError) << c.tool << " " << c.input.substr(0, 60) << ": " << result.text;
        } else {
            EXPECT_EQ(result, (ConnectorCallResult{c.expected, true})) << c.tool << " " << c.input.substr(0, 60);
        }
    }
    // An argument error is audited as an access without a query.
    const auto rows = auditRows();
    EXPECT_EQ(rows[0].event, "connector_access");
    EXPECT_EQ(*rows[0].detail, R"({"client":"Client","client_id":")" + clients[0].id +
                                   R"(","result_tokens":8,"tool":"get_profile"})");
}

TEST_F(ToolRouterTest, PolicySnapshotGuardsTheReadToolsButNotNoteSaving) {
    const auto header = pair("Client", {ConnectorGrant::profile, ConnectorGrant::write});
    sqlite->setSetting(std::string(kit::CloudContentPolicy::kSettingKey), "[1,2");
    EXPECT_EQ(call(header, "get_profile"),
              (ConnectorCallResult{std::string(ConnectorMessages::cloudPolicyUnavailable), true}));
    EXPECT_EQ(audited().back().second["reason"], "cloud_policy_unavailable");
    EXPECT_EQ(call(header, "save_note", R"({"note":"Buy oat milk"})"),
              (ConnectorCallResult{"Saved to Tavren memory via Client.", false}));

    // Changed while the answer was being written: the access row stays and a
    // denial follows it.
    setPolicy(kit::CloudContentPolicy());
    afterFinalAudit = [this] { blockApp(); };
    EXPECT_EQ(call(header, "get_profile"),
              (ConnectorCallResult{std::string(ConnectorMessages::cloudPolicyChanged), true}));
    const auto rows = audited();
    EXPECT_EQ(rows[rows.size() - 2].first, "connector_access");
    EXPECT_EQ(rows.back().second["reason"], "cloud_policy_changed");
}

TEST_F(ToolRouterTest, CompletionRechecksTheCallerAfterTheToolRan) {
    const auto header = pair("Client", {ConnectorGrant::profile, ConnectorGrant::memory});
    const std::string id = clients[0].id;
    const auto lastDenial = [this] { return audited().back(); };
    std::int64_t second = 0;
    const auto next = [&] { return kNow.addingTimeInterval(static_cast<double>(++second)); };

    // Each change is made while the tool reads memory.
    store->beforeEntityRead = [&](const std::string&) { gate->disable(); gate->enable(); };
    sqlite->insertEntity(entity("e", "Ada", kit::EntityKind::person));
    EXPECT_EQ(call(header, "get_person_or_project", R"({"name":"Ada"})", next()).text, ConnectorMessages::connectorDisabled);
    EXPECT_EQ(lastDenial().second["reason"], "connector_disabled");
    EXPECT_EQ(lastDenial().second["client_id"], id);

    store->beforeEntityRead = [&](const std::string&) { privacy->setPrivateMode(true); };
    EXPECT_EQ(call(header, "get_person_or_project", R"({"name":"Ada"})", next()).text, ConnectorMessages::privateMode);
    EXPECT_EQ(lastDenial().second["reason"], "private_mode");
    privacy->setPrivateMode(false);

    // The record lost the grant: no_grant with the current record.
    store->beforeEntityRead = [&](const std::string&) { registry->updateGrants(id, {ConnectorGrant::profile}); };
    EXPECT_EQ(call(header, "get_person_or_project", R"({"name":"Ada"})", next()).text, ConnectorMessages::noGrant);
    EXPECT_EQ(lastDenial().second["reason"], "no_grant");
    EXPECT_EQ(lastDenial().second["client"], "Client");

    // The record keeps the tool's grant but its index entry changed: refused
    // at the end, after the access row, with no denial row.
    registry->updateGrants(id, {ConnectorGrant::profile, ConnectorGrant::memory});
    store->beforeEntityRead = [&](const std::string&) {
        registry->updateGrants(id, {ConnectorGrant::profile, ConnectorGrant::memory, ConnectorGrant::activity});
    };
    EXPECT_EQ(call(header, "get_person_or_project", R"({"name":"Ada"})", next()).text, ConnectorMessages::noGrant);
    EXPECT_EQ(lastDenial().first, "connector_access");

    // Revoked: bad_token without client keys.
    store->beforeEntityRead = [&](const std::string&) { registry->revoke(id, kNow); };
    EXPECT_EQ(call(header, "get_person_or_project", R"({"name":"Ada"})", next()).text, ConnectorMessages::badToken);
    EXPECT_EQ(lastDenial().second, (nlohmann::json{{"reason", "bad_token"}, {"tool", "get_person_or_project"}}));
}

TEST_F(ToolRouterTest, AnswersAreRedactedFittedAndAuditedWithTheirCategories) {
    const auto header = pair("Client", {ConnectorGrant::memory});
    add(card("c1", "Router login", "The router password: hunter2 " + std::string(8000, 'w')));
    const auto result = call(header, "search_memory", R"({"query":"router login password"})");
    ASSERT_FALSE(result.isError) << result.text;
    EXPECT_EQ(result.text.find("hunter2"), std::string::npos);
    EXPECT_NE(result.text.find("\u27E8PASSWORD"), std::string::npos);
    EXPECT_TRUE(result.text.ends_with("\n[\u2026trimmed\u2026]"));
    EXPECT_EQ(text::characterCount(result.text), std::size_t{(1800 - 24) * 4});

    const auto row = auditRows().back();
    EXPECT_EQ(row.dataCategories, std::vector<std::string>{"PASSWORD"});
    EXPECT_EQ(detailOf(row)["result_tokens"], 1776);
    EXPECT_EQ(detailOf(row)["query_preview"], "router login password");
    EXPECT_EQ(detailOf(row)["tool"], "search_memory");

    // The developer trace keeps a content-free event with the duration.
    const auto events = diagnostics->snapshot(kit::DeveloperTraceStage::connector, 10);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().metrics().contains("duration_ms"));

    store->failAudit = true;
    EXPECT_EQ(call(header, "search_memory", R"({"query":"router"})", kNow.addingTimeInterval(1)),
              (ConnectorCallResult{std::string(ConnectorMessages::internalError), true}));
}

TEST_F(ToolRouterTest, QueryPreviewIsRedactedAndCutTo80Characters) {
    const auto header = pair("Client", {ConnectorGrant::memory});
    const std::string query = "password: swordfish " + std::string(180, 'q');
    call(header, "search_memory", R"({"query":")" + query + R"("})");
    const std::string preview = detailOf(auditRows().back())["query_preview"];
    EXPECT_EQ(preview.find("swordfish"), std::string::npos);
    EXPECT_EQ(text::characterCount(preview), 80u);
}

} // namespace
} // namespace vesk::connector
