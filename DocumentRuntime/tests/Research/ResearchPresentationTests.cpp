#include "DocumentRuntime/Research/ResearchPresentation.h"

#include "Base/Json/JsonError.h"
#include "DocumentRuntime/Pptx/DocumentAuthorResearch.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/PptxTestSupport.h"
#include "DocumentRuntime/tests/Research/ResearchFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk::documents {
namespace {

using namespace testing;
using Case = DocumentError::Case;
using Deck = ResearchPresentation;
using Reference = ResearchPresentation::ChartReference;
using Strings = std::vector<std::string>;

constexpr const char* kFrame = "Use a short title, a report and 3\u201316 slides.";
constexpr const char* kSlideText = "Each slide needs a short heading and 1\u20134 concise points.";
constexpr const char* kSingleChart =
    "A chart slide needs an attached dataset, a valid chart, at most 40 periods and one concise insight.";
constexpr const char* kCollectionChart =
    "A chart slide needs its exact canonical dataset and chart, at most 40 periods and one insight.";
constexpr const char* kSources = "Slide sources must be returned research URLs.";
constexpr const char* kDatasets = "Use at most four unique canonical datasets and four chart references.";

/// Three text slides over the shared finance dataset; slide 2 charts chart 1.
Deck singleDeck() {
    Deck deck;
    deck.title = "Finance";
    deck.report = "Report.";
    deck.slides = {slide("Cover", {"One"}), slide("Chart", {"Insight"}), slide("Close", {"Done"})};
    deck.slides[1].chartIndex = 1;
    deck.dataset = financeSheet();
    return deck;
}

TEST(ResearchPresentation, ValidationRefusesEachRule) {
    struct Row {
        const char* name;
        std::function<void(Deck&)> change;
        const char* message;
        std::optional<Strings> allowed = std::nullopt;
    };
    const auto addRows = [](Deck& d, std::size_t total) {
        while (d.dataset->rows.size() < total) {
            auto row = d.dataset->rows.front();
            row.cells[0] = SheetCell::text("Y" + std::to_string(d.dataset->rows.size()));
            d.dataset->rows.push_back(row);
        }
    };
    const std::vector<Row> rows = {
        {"valid", [](Deck&) {}, nullptr},
        {"two slides", [](Deck& d) { d.slides.pop_back(); }, kFrame},
        {"sixteen slides", [](Deck& d) { d.slides.resize(16, d.slides.back()); }, nullptr},
        {"seventeen slides", [](Deck& d) { d.slides.resize(17, d.slides.back()); }, kFrame},
        {"title of 81 characters", [](Deck& d) { d.title = std::string(81, 't'); }, kFrame},
        {"title of 80 characters", [](Deck& d) { d.title = std::string(80, 't'); }, nullptr},
        {"title of spaces", [](Deck& d) { d.title = "   "; }, kFrame},
        {"report of 30001 characters", [](Deck& d) { d.report = std::string(30'001, 'r'); }, kFrame},
        {"point of 160 characters", [](Deck& d) { d.slides[2].body = {std::string(160, 'p')}; }, nullptr},
        {"point of 161 characters", [](Deck& d) { d.slides[2].body = {std::string(161, 'p')}; }, kSlideText},
        {"point with a bell", [](Deck& d) { d.slides[2].body = {"a\u0007b"}; }, kSlideText},
        {"point with tab, line break and delete", [](Deck& d) { d.slides[2].body = {"a\tb\nc\x7f"}; }, nullptr},
        {"four URLs", [](Deck& d) { d.slides[2].sources = Strings(4, kAnnualURL); }, kSlideText},
        {"four source IDs", [](Deck& d) { d.slides[2].sourceIDs = Strings{"a", "b", "c", "d"}; }, kSlideText},
        {"source ID with a space", [](Deck& d) { d.slides[2].sourceIDs = Strings{"a b"}; }, kSlideText},
        {"two chart bindings", [](Deck& d) { d.slides[1].chartReference = Reference("x", 0); },
         "Use one explicit chart binding per slide."},
        {"chart on the first slide", [](Deck& d) { d.slides[0].chartIndex = 0; }, kSingleChart},
        {"chart slide with two points", [](Deck& d) { d.slides[1].body = {"a", "b"}; }, kSingleChart},
        {"dataset of 40 rows", [&](Deck& d) { addRows(d, 40); }, nullptr},
        {"dataset of 41 rows", [&](Deck& d) { addRows(d, 41); }, kSingleChart},
        {"category of 61 characters", [](Deck& d) { d.dataset->rows[0].cells[0] = SheetCell::text(std::string(61, 'c')); },
         kSingleChart},
        {"reference in the single form", [](Deck& d) { d.slides[2].chartReference = Reference("finance", 0); },
         kCollectionChart},
        {"model-written datasets beside the dataset",
         [](Deck& d) { d.datasets = std::vector<Deck::Dataset>{}; }, kDatasets},
        {"URL scheme in capitals", [](Deck& d) { d.slides[2].sources = {"HTTPS://example.org/annual/2023"}; }, kSources},
        {"URL without host", [](Deck& d) { d.slides[2].sources = {"https:///x"}; }, kSources},
        {"URL with a user", [](Deck& d) { d.slides[2].sources = {"https://me@example.org/"}; }, kSources},
        {"URL not allowed", [](Deck& d) { d.slides[2].sources = {kAnnualURL + "/"}; }, kSources, Strings{kAnnualURL}},
        {"URL of 2001 characters", [](Deck& d) { d.slides[2].sources = {"https://a.example/" + std::string(1983, 'x')}; },
         kSources, Strings{"https://a.example/" + std::string(1983, 'x')}},
        {"source IDs without scope", [](Deck& d) { d.slides[2].sourceIDs = Strings{"a"}; },
         "Source IDs require the trusted local/public provenance scope.", Strings{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Deck deck = singleDeck();
        for (auto& r : deck.dataset->rows) {
            r.sourceIDs.reset();
            r.sources.clear();
            if (row.allowed && !row.allowed->empty()) r.sources = {row.allowed->front()};
        }
        row.change(deck);
        if (row.message) {
            expectDocumentError([&] { deck.validate(row.allowed, std::nullopt); }, Case::validationFailed, row.message);
        } else {
            EXPECT_NO_THROW(deck.validate(row.allowed, std::nullopt));
        }
    }
}

TEST(ResearchPresentation, SingleDatasetDecodingAttachesTheSharedDataset) {
    Deck deck = singleDeck();
    const Sheet shared = *deck.dataset;
    deck.dataset.reset();
    const std::string text = deck.encoded();
    EXPECT_EQ(text.find("\"dataset\""), std::string::npos);
    EXPECT_EQ(text.find("\"datasets\""), std::string::npos);
    EXPECT_TRUE(text.starts_with(R"({"title":"Finance","report":"Report.","slides":[{"title":"Cover","body":["One"],"sources":[]})"));
    EXPECT_EQ(Deck::decode(text, std::nullopt, shared, fixtureScope()), singleDeck());

    Deck written = singleDeck();
    EXPECT_EQ(Deck::decode(written.encoded(), std::nullopt, shared, fixtureScope()), singleDeck());
    written.dataset->report = "Other.";
    expectDocumentError([&] { Deck::decode(written.encoded(), std::nullopt, shared, fixtureScope()); },
                        Case::validationFailed, "The presentation cannot replace the shared source dataset.");
    EXPECT_THROW(Deck::decode("```json\n" + text + "\n```", std::nullopt, shared, std::nullopt), json::JsonError);

    const std::string padded = text + std::string(340'000 - text.size(), ' ');
    EXPECT_NO_THROW(Deck::decode(padded, std::nullopt, shared, fixtureScope()));
    expectDocumentError([&] { Deck::decode(padded + " ", std::nullopt, shared, fixtureScope()); }, Case::resourceLimit,
                        "presentation content");
}

TEST(ResearchPresentation, CollectionDecodingBindsCanonicalDatasets) {
    const std::vector<Deck::Dataset> canonical = {{"b", financeSheet()}, {"a", financeSheet()}};
    Deck deck = financeDeck();
    deck.datasets.reset();
    deck.slides[2].chartReference = Reference("b", 0);
    deck.slides[3].chartReference = Reference("a", 1);
    const Deck decoded = Deck::decode(deck.encoded(), std::nullopt, canonical, {"b", "a"}, fixtureScope());
    ASSERT_TRUE(decoded.datasets);
    EXPECT_EQ((*decoded.datasets)[0].id, "a");
    EXPECT_EQ((*decoded.datasets)[1].id, "b");
    EXPECT_EQ(decoded.referencedChartDatasetIDs(), (Strings{"a", "b"}));

    const std::string collection =
        "A collection presentation needs unique, bounded dataset identities and explicit chart references.";
    expectDocumentError([&] { deck.attachingDatasets(canonical, {"a", "a"}); }, Case::validationFailed, collection);
    expectDocumentError([&] { deck.attachingDatasets(std::vector<Deck::Dataset>(5, canonical[0]), {"a"}); },
                        Case::validationFailed, collection);
    expectDocumentError([&] { deck.attachingDatasets(canonical, {"a", "b", "c"}); }, Case::validationFailed,
                        "The presentation references a dataset outside its declared result scope.");
    Deck changed = deck;
    changed.datasets = std::vector<Deck::Dataset>{{"a", financeSheet()}};
    EXPECT_NO_THROW(changed.attachingDatasets(canonical, {"a", "b"}));
    (*changed.datasets)[0].content.rows[0].cells[1] = SheetCell::number(1);
    expectDocumentError([&] { changed.attachingDatasets(canonical, {"a", "b"}); }, Case::validationFailed,
                        "Model content cannot add or change canonical dataset records.");
}

TEST(ResearchPresentation, ChartBindingsAreNumberedInReferenceOrder) {
    Deck deck = financeDeck();
    deck.datasets = std::vector<Deck::Dataset>{{"a", financeSheet()}, {"b", financeSheet()}};
    deck.slides.push_back(slide("More", {"x"}));
    deck.slides[1].chartReference = Reference("b", 0);
    deck.slides[2].chartReference = Reference("a", 1);
    deck.slides[3].chartReference = Reference("a", 0);
    deck.slides[4].chartReference = Reference("a", 0);
    const auto bindings = deck.resolvedChartBindings();
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0].reference, Reference("a", 0));
    EXPECT_EQ(bindings[0].partNumber, 1);
    EXPECT_EQ(bindings[2].reference, Reference("b", 0));
    EXPECT_EQ(bindings[2].partNumber, 3);

    deck.slides.push_back(slide("Five", {"x"}));
    deck.slides.push_back(slide("Six", {"x"}));
    deck.slides[5].chartReference = Reference("b", 1);
    deck.slides[6].chartReference = Reference("c", 0);
    expectDocumentError([&] { deck.resolvedChartBindings(); }, Case::resourceLimit, "presentation chart pairs");
    expectDocumentError([&] { deck.validate(std::nullopt, std::nullopt); }, Case::validationFailed, kDatasets);
    deck.slides.pop_back();
    deck.slides[5].chartReference = Reference("c", 0);
    expectDocumentError([&] { deck.resolvedChartBindings(); }, Case::validationFailed,
                        "Unknown presentation dataset or chart reference.");
}

TEST(ResearchPresentation, SourceRecordsIncludeTheChartDatasetRows) {
    const Deck deck = financeDeck();
    Strings ids;
    for (const auto& record : deck.sourceRecords(deck.slides[2], fixtureScope())) ids.push_back(record.id);
    EXPECT_EQ(ids, (Strings{"pub-1", "pub-2", "snap-1"}));
    auto orphan = deck.slides[2];
    orphan.chartReference = Reference("nowhere", 0);
    EXPECT_TRUE(deck.sourceRecords(orphan, fixtureScope()).empty());
}

TEST(ResearchDeck, AdmitsEachDeckFormOnlyUnderItsRendererVersion) {
    const ResearchSourceScope scope = fixtureScope();
    expectDocumentError([&] { DocumentAuthor::pptx(financeDeck(), 5, scope); }, Case::unsupported,
                        "presentation renderer version");
    expectDocumentError([&] { Deck::make(financeDeck(), 0, scope); }, Case::unsupported, "presentation renderer version");
    expectDocumentError([&] { DocumentAuthor::pptx(singleDeck(), 1, scope); }, Case::unsupported,
                        "chart datasets require presentation renderer 3");
    Deck indexOnly = singleDeck();
    indexOnly.dataset.reset();
    indexOnly.slides[1].chartIndex = 0;
    expectDocumentError([&] { DocumentAuthor::pptx(indexOnly, 1, scope); }, Case::unsupported,
                        "chart datasets require presentation renderer 3");
    Deck text = singleDeck();
    text.dataset.reset();
    text.slides[1].chartIndex.reset();
    text.datasets = std::vector<Deck::Dataset>{};
    expectDocumentError([&] { DocumentAuthor::pptx(text, 2, scope); }, Case::unsupported,
                        "multiple dataset charts require presentation renderer 4");
    text.datasets.reset();
    const auto parts = BoundedZIP::read(Deck::make(text, 2, std::nullopt));
    EXPECT_FALSE(std::any_of(parts.begin(), parts.end(), [](const auto& p) { return p.first.starts_with("ppt/charts/"); }));
    EXPECT_EQ(partText(parts, "[Content_Types].xml").find("xlsx"), std::string::npos);
    Deck unbound = financeDeck();
    unbound.datasets.reset();
    expectDocumentError([&] { DocumentAuthor::pptx(unbound, 4, std::nullopt); }, Case::validationFailed,
                        "Unknown presentation dataset or chart reference.");
}

TEST(ResearchDeck, NumbersChartPartsAndWritesSourceNotes) {
    const auto single = BoundedZIP::read(Deck::make(singleDeck(), 3, std::nullopt));
    EXPECT_TRUE(single.contains("ppt/charts/chart2.xml"));
    EXPECT_TRUE(single.contains("ppt/embeddings/chart-data2.xlsx"));
    EXPECT_FALSE(single.contains("ppt/charts/chart1.xml"));

    Deck deck = financeDeck();
    deck.slides[3].chartReference = Reference("finance", 0);
    deck.slides[1].sourceIDs = Strings{"pub-1", "snap-1"};
    deck.slides[1].sources.clear();
    deck.title = "Finance & \"friends\"";
    const auto parts = BoundedZIP::read(Deck::make(deck, 4, std::nullopt));
    EXPECT_FALSE(parts.contains("ppt/charts/chart2.xml"));
    const std::string types = partText(parts, "[Content_Types].xml");
    EXPECT_EQ(types.find("chart1.xml"), types.rfind("chart1.xml"));
    EXPECT_NE(partText(parts, "ppt/slides/slide2.xml").find("<p:cSld name=\"Source IDs: pub-1, snap-1\">"), std::string::npos);
    EXPECT_NE(partText(parts, "ppt/slides/slide1.xml").find("<p:cSld><p:bg>"), std::string::npos);
    EXPECT_NE(partText(parts, "ppt/slides/slide3.xml").find("Finance &amp; &quot;friends&quot;"), std::string::npos);
}

TEST(ResearchDeck, LayoutsRefuseTextThatDoesNotFit) {
    Deck deck = singleDeck();
    deck.slides.resize(12, deck.slides.back());
    const auto styled = [&](std::size_t index) { return DocumentAuthor::researchSlide(deck.slides[index], index, deck); };
    const std::string heading = "Use a shorter heading, 1\u20132 cover points and at most 3 points per slide.";
    const std::string point = "Keep each point to 100 characters and 12 words, with at most two lines.";
    deck.slides[0].title = std::string(54, 'a');
    EXPECT_NO_THROW(styled(0));
    deck.slides[0].title = std::string(55, 'a');
    expectDocumentError([&] { styled(0); }, Case::validationFailed, heading);
    deck.slides[2].title = std::string(72, 'a');
    EXPECT_NO_THROW(styled(2));
    deck.slides[2].body = {std::string(105, 'a')};
    expectDocumentError([&] { styled(2); }, Case::validationFailed, point);
    deck.slides[0].title = "Cover";
    deck.slides[0].body = {"a b c d e f g h i j k l m"};
    expectDocumentError([&] { styled(0); }, Case::validationFailed, point);
    const std::string twoLines(70, 'a');
    deck.slides[2].body = {twoLines, twoLines, twoLines};
    const std::string content = styled(2);
    EXPECT_NE(content.find("<a:spcPts val=\"2600\"/>"), std::string::npos);
    EXPECT_NE(content.find("03 / 12"), std::string::npos);
    deck.slides[2].body.push_back("four");
    expectDocumentError([&] { styled(2); }, Case::validationFailed, heading);

    deck.slides[2].body = {"one", "two", "three", "four"};
    const std::string legacy = DocumentAuthor::legacyResearchSlide(deck.slides[2], 2, deck);
    EXPECT_NE(legacy.find("Finance  \u00B7  3 / 12"), std::string::npos);
    deck.slides[2].body.push_back("five");
    expectDocumentError([&] { DocumentAuthor::legacyResearchSlide(deck.slides[2], 2, deck); }, Case::validationFailed,
                        "Slide content needs fewer words.");
    deck.slides[1].body = {"a", "b"};
    expectDocumentError([&] { DocumentAuthor::researchChartSlide(deck.slides[1], 1, deck); }, Case::validationFailed,
                        "Keep a chart slide to a short heading and one concise insight.");
}

} // namespace
} // namespace vesk::documents
