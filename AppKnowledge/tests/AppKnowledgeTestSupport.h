#pragma once

// Shared by the app-knowledge tests: a curated-pack bundle in a temporary
// folder, knowledge file texts and a store over a fresh folder.

#include "AppKnowledge/Store/AppKnowledgeStore.h"
#include "Base/Time/ManualClock.h"
#include "Base/tests/TestSupport.h"
#include "Platform/Bundle/Bundle.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vesk::appknowledge::testing {

namespace fs = std::filesystem;
using vesk::testing::readFile;
using vesk::testing::TemporaryFolder;
using vesk::testing::writeFile;

/// A knowledge file's text with the given front matter lines and body.
inline std::string knowledgeText(const std::string& frontMatter, const std::string& body = "# Overview\nText.\n") {
    return "---\n" + frontMatter + "\n---\n" + body;
}

/// 2025-01-31T09:15:00Z.
inline Date fixedDate() { return Date::fromUnixSeconds(1738314900); }

/// A bundle folder "Orvane_AppKnowledge" whose packs the test writes, and a
/// store over "app-knowledge" beside it.
class StoreFixture {
public:
    StoreFixture()
        : bundles_(std::make_shared<platform::FakeResourceBundles>()),
          clock_(std::make_shared<ManualClock>(fixedDate())) {
        fs::create_directories(packs());
        bundles_->add("Orvane_AppKnowledge", root_.path() / "bundle");
    }

    fs::path packs() const { return root_.path() / "bundle" / "CuratedPacks"; }
    fs::path directory() const { return root_.path() / "app-knowledge"; }
    void addPack(const std::string& fileName, const std::string& text) const { writeFile(packs() / fileName, text); }
    std::unique_ptr<AppKnowledgeStore> makeStore() const {
        return std::make_unique<AppKnowledgeStore>(directory(), bundles_, clock_);
    }
    void writeKnowledge(const std::string& layer, const std::string& folder, const std::string& text) const {
        fs::create_directories(directory() / layer / folder);
        writeFile(directory() / layer / folder / "app.md", text);
    }
    ManualClock& clock() const { return *clock_; }

private:
    TemporaryFolder root_{"appknowledge"};
    std::shared_ptr<platform::FakeResourceBundles> bundles_;
    std::shared_ptr<ManualClock> clock_;
};

} // namespace vesk::appknowledge::testing
