// The dossier synthesis record: its exact JSON, the card fingerprint, source
// eligibility, and when a stored dossier and its provenance may be used.

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Memory/Knowledge/DossierSynthesis.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using namespace kit;

Card sourceCard(const std::string& id, std::string body = "Body") {
    Card card;
    card.id = id;
    card.title = "T";
    card.body = std::move(body);
    card.occurredAt = 5;
    return card;
}

DossierSynthesis record() {
    DossierSynthesis r;
    r.version = std::string(DossierSynthesis::kVersion);
    r.model = "m";
    r.subjectID = "e1";
    r.createdAt = 7;
    r.sources = {{"c1", std::string(64, 'a'), 5}};
    r.factIDs = {"c1"};
    return r;
}

Entity entityWith(std::optional<std::string> meta, std::optional<std::string> dossier = "Dossier") {
    Entity e;
    e.id = "e1";
    e.name = "Apollo";
    e.meta = std::move(meta);
    e.dossier = std::move(dossier);
    return e;
}

std::string metaWith(const DossierSynthesis& r) {
    json::Value meta = {{"dossierSynthesis", r}};
    return json::write(meta);
}

TEST(DossierSynthesisTest, RecordJsonIsExactAndStrict) {
    DossierSynthesis r = record();
    r.conclusions = {{"x", DossierSynthesis::Status::supported, {"c1", "c2"}, {}, "l"}};
    const std::string text = json::write(json::Value(r));
    EXPECT_EQ(text, R"({"conclusions":[{"counterevidence":[],"limitation":"l","status":"supported","supports":["c1","c2"],"text":"x"}],"createdAt":7,"factIDs":["c1"],"model":"m","sources":[{"id":"c1","occurredAt":5,"revision":")" +
                        std::string(64, 'a') + R"("}],"subjectID":"e1","version":"dossier-synthesis-v1"})");
    EXPECT_EQ(json::parse(text).get<DossierSynthesis>(), r);

    json::Value withNull = json::parse(text);
    withNull["provenanceMetadata"] = nullptr;
    EXPECT_EQ(withNull.get<DossierSynthesis>().provenanceMetadata, std::nullopt);
    json::Value badStatus = json::parse(text);
    badStatus["conclusions"][0]["status"] = "maybe";
    EXPECT_ANY_THROW(badStatus.get<DossierSynthesis>());
    json::Value missing = json::parse(text);
    missing.erase("factIDs");
    EXPECT_ANY_THROW(missing.get<DossierSynthesis>());
}

TEST(DossierSynthesisTest, RevisionHashesTheEightFieldsWithEscapedSlashes) {
    Card card = sourceCard("c1", "a/b");
    card.occurredAt = -5;
    card.source = CardSource::agent;
    card.type = CardType::dailySummary;
    const std::string revision = DossierSynthesis::revision(card);
    EXPECT_EQ(revision, "b38686f4177e5b2031e77d6afc19865cb09dbc893f3c9af33b3e7e3e3e910a58");

    Card same = card;
    same.importance = 0.9;
    same.pinned = true;
    same.createdAt = 99;
    same.claimKey = "";
    same.meta = "";
    EXPECT_EQ(DossierSynthesis::revision(same), revision);
    Card changed = card;
    changed.meta = "{}";
    EXPECT_NE(DossierSynthesis::revision(changed), revision);
    changed = card;
    changed.title = "U";
    EXPECT_NE(DossierSynthesis::revision(changed), revision);
}

TEST(DossierSynthesisTest, Eligibility) {
    EXPECT_TRUE(DossierSynthesis::eligible(sourceCard("a", std::string(1043, 'x'))));
    EXPECT_TRUE(DossierSynthesis::eligible(sourceCard("a", std::string(1040, 'x') + "e\u0301e\u0301e\u0301")));
    EXPECT_FALSE(DossierSynthesis::eligible(sourceCard("a", std::string(1044, 'x'))));
    EXPECT_FALSE(DossierSynthesis::eligible(sourceCard("a", " \n ")));
    Card agent = sourceCard("a");
    agent.pinned = true;
    agent.type = CardType::decision;
    agent.source = CardSource::agent;
    EXPECT_FALSE(DossierSynthesis::eligible(agent));
    for (auto type : {CardType::reflection, CardType::dailySummary}) {
        Card rollup = sourceCard("a");
        rollup.type = type;
        EXPECT_FALSE(DossierSynthesis::eligible(rollup));
    }
    Card superseded = sourceCard("a");
    superseded.supersededBy = "b";
    EXPECT_FALSE(DossierSynthesis::eligible(superseded));
}

TEST(DossierSynthesisTest, CurrentDossierRules) {
    DossierSynthesis withConclusion = record();
    withConclusion.conclusions = {{"x", DossierSynthesis::Status::hypothesis, {"a", "b"}, {}, "l"}};
    DossierSynthesis oldVersion = record();
    oldVersion.version = "dossier-synthesis-v0";
    struct Case {
        const char* name;
        Entity entity;
        std::optional<std::string> withAssessments;
        std::optional<std::string> withoutAssessments;
    };
    const std::vector<Case> cases{
        {"no dossier", entityWith(std::nullopt, std::nullopt), std::nullopt, std::nullopt},
        {"no meta", entityWith(std::nullopt), "Dossier", "Dossier"},
        {"meta not json", entityWith("junk"), "Dossier", "Dossier"},
        {"no synthesis", entityWith(R"({"x":1})"), "Dossier", "Dossier"},
        {"synthesis a string", entityWith(R"({"dossierSynthesis":"x"})"), std::nullopt, std::nullopt},
        {"synthesis undecodable", entityWith(R"({"dossierSynthesis":[]})"), std::nullopt, std::nullopt},
        {"other version", entityWith(metaWith(oldVersion)), std::nullopt, std::nullopt},
        {"no conclusions", entityWith(metaWith(record())), "Dossier", "Dossier"},
        {"a conclusion", entityWith(metaWith(withConclusion)), "Dossier", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DossierSynthesis::currentDossier(c.entity, true), c.withAssessments) << c.name;
        EXPECT_EQ(DossierSynthesis::currentDossier(c.entity, false), c.withoutAssessments) << c.name;
    }
}

TEST(DossierSynthesisTest, ProvenanceIsCompleteOnlyWithBothSides) {
    const CloudContentProvenance none({}, {}, false);
    EXPECT_EQ(DossierSynthesis::provenance(entityWith(std::nullopt)), none);

    DossierSynthesis r = record();
    r.provenanceMetadata = CloudContentProvenance({"com.b"}, {}, true).embedded(std::nullopt);
    json::Value meta = {{"dossierSynthesis", r}};
    meta["_vesk_cloud_provenance"] = {{"bundle_ids", {"com.a"}}, {"urls", json::Value::array()}, {"complete", true}};
    EXPECT_EQ(DossierSynthesis::provenance(entityWith(json::write(meta))),
              CloudContentProvenance({"com.a", "com.b"}, {}, true));

    r.version = "other";
    meta["dossierSynthesis"] = r;
    EXPECT_EQ(DossierSynthesis::provenance(entityWith(json::write(meta))),
              CloudContentProvenance({"com.a"}, {}, false));
}

} // namespace
} // namespace vesk::memory
