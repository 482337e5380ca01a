#include "Base/Json/Coding.h"
#include "VeskKit/Policies/Classifiers/GeographyCountryCatalog.h"
#include "VeskKit/Policies/Presentation/DeclarativeVisualValidator.h"
#include "VeskKit/Policies/TaskAuthority/ToolArgumentIssue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::kit {
namespace {

using Kind = PresentationArtifactKind;

const std::string kTextLimit40 = "non-empty string, at most 40 characters after trimming";
const std::string kTextLimit100 = "non-empty string, at most 100 characters after trimming";
const std::string kKinds =
    "chart, table, comparison_card, code, timeline, diff, mind_map, process_flow, checklist, schedule, "
    "criteria_matrix, geography";
const std::string kCodes = "1-8 distinct bundled ISO A3 country codes, for example NOR, SWE, DNK";
const std::string kNumber = "finite number with absolute value <= 1e15; booleans are not numbers";

std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

std::string chart(const std::string& style, const std::string& points, const std::string& extra = "") {
    return R"({"kind":"chart","spec":{"style":")" + style + R"(","points":)" + points + extra + "}}";
}

std::string titled(const std::string& title) {
    return R"({"kind":"code","spec":{"content":"x","title":)" + title + "}}";
}

struct Rejected {
    std::string name;
    std::string json;
    std::string field;
    std::string allowed;
};

std::ostream& operator<<(std::ostream& os, const Rejected& r) { return os << r.name; }

class VisualValidatorRejects : public testing::TestWithParam<Rejected> {};

TEST_P(VisualValidatorRejects, NamesTheFirstBrokenFieldAndWhatItMayBe) {
    const Rejected& c = GetParam();
    try {
        const Kind kind = DeclarativeVisualValidator::validate(c.json);
        ADD_FAILURE() << "accepted as " << toString(kind);
    } catch (const ToolArgumentIssue& issue) {
        EXPECT_EQ(issue.field(), c.field);
        EXPECT_EQ(issue.allowed(), c.allowed);
        EXPECT_EQ(issue.code(), "tool_arguments_rejected");
        EXPECT_FALSE(issue.validSourceIDs().has_value());
    }
}

const std::string kObject = "JSON object with kind and spec";

INSTANTIATE_TEST_SUITE_P(
    Cases, VisualValidatorRejects,
    testing::Values(
        // The object itself
        Rejected{"TopLevelArray", R"([{"kind":"code"}])", "arguments", kObject},
        Rejected{"TopLevelNull", "null", "arguments", kObject},
        Rejected{"NotJson", R"({"kind":"code",)", "arguments", kObject},
        Rejected{"ExtraRootMemberBeforeMissingKind", R"({"zeta":1,"spec":{}})", "arguments.zeta",
                 "fields: kind, spec"},
        Rejected{"MissingKind", R"({"spec":{}})", "kind", kKinds},
        Rejected{"MapIsNoVisualKind", R"({"kind":"map","spec":{}})", "kind", kKinds},
        Rejected{"AppStateIsNoVisualKind", R"({"kind":"app_state","spec":{}})", "kind", kKinds},
        Rejected{"KindInOtherCase", R"({"kind":"Chart","spec":{}})", "kind", kKinds},
        Rejected{"KindNotAString", R"({"kind":1,"spec":{}})", "kind", kKinds},
        Rejected{"SpecAsList", R"({"kind":"code","spec":[]})", "spec", "object"},
        Rejected{"SpecMissing", R"({"kind":"code"})", "spec", "object"},
        // Members every spec shares
        Rejected{"UnknownSpecMembersInSortedOrder", R"({"kind":"code","spec":{"b":1,"a":1,"content":"x"}})",
                 "spec.a", "fields: content, language, title"},
        Rejected{"UnknownChartMember", chart("bar", R"([{"label":"a","value":1}])", R"(,"colour":"red")"),
                 "spec.colour", "fields: language, points, style, title"},
        Rejected{"LongUnknownNameCutTo64Characters",
                 R"({"kind":"code","spec":{")" + repeated("ø", 100) + R"(":1}})",
                 "spec." + repeated("ø", 64), "fields: content, language, title"},
        Rejected{"BlankTitle", titled(R"("   \n ")"), "spec.title", kTextLimit100},
        Rejected{"TitleOf101Characters", titled('"' + std::string(101, 't') + '"'), "spec.title", kTextLimit100},
        Rejected{"NullTitle", titled("null"), "spec.title", kTextLimit100},
        Rejected{"TitleNumber", titled("5"), "spec.title", kTextLimit100},
        Rejected{"OtherLanguage", R"({"kind":"code","spec":{"content":"x","language":"de"}})", "spec.language",
                 "no or en"},
        Rejected{"TitleCheckedBeforeKindRules", R"({"kind":"chart","spec":{"title":""}})", "spec.title",
                 kTextLimit100},
        // chart
        Rejected{"ChartWithoutStyle", R"({"kind":"chart","spec":{"points":[]}})", "spec.style",
                 "bar, line, area, pie, donut"},
        Rejected{"ChartUnknownStyle", chart("scatter", "[]"), "spec.style", "bar, line, area, pie, donut"},
        Rejected{"ChartNoPoints", chart("bar", "[]"), "spec.points", "1-12 objects"},
        Rejected{"ChartPointNotObject", chart("bar", "[1]"), "spec.points", "1-12 objects"},
        Rejected{"ChartThirteenPoints",
                 chart("bar", "[" + repeated(R"({"label":"a","value":1},)", 12) + R"({"label":"a","value":1}])"),
                 "spec.points", "1-12 objects"},
        Rejected{"ChartPointExtraMember", chart("bar", R"([{"label":"a","value":1,"color":"red"}])"),
                 "spec.points[0].color", "fields: label, value"},
        Rejected{"ChartLabelTooLong", chart("bar", R"([{"label":")" + std::string(41, 'l') + R"(","value":1}])"),
                 "spec.points[0].label", kTextLimit40},
        Rejected{"ChartBooleanValue", chart("bar", R"([{"label":"a","value":1},{"label":"b","value":true}])"),
                 "spec.points[1].value", kNumber},
        Rejected{"ChartStringValue", chart("bar", R"([{"label":"a","value":"3"}])"), "spec.points[0].value",
                 kNumber},
        Rejected{"ChartMissingValue", chart("bar", R"([{"label":"a"}])"), "spec.points[0].value", kNumber},
        Rejected{"ChartValueOverLimit", chart("line", R"([{"label":"a","value":1.0000001e15}])"),
                 "spec.points[0].value", kNumber},
        Rejected{"ChartValueUnderLimit", chart("line", R"([{"label":"a","value":-1.0000001e15}])"),
                 "spec.points[0].value", kNumber},
        Rejected{"PieAllZero", chart("pie", R"([{"label":"a","value":0},{"label":"b","value":0}])"),
                 "spec.points[].value", "pie/donut values >= 0 with total > 0"},
        Rejected{"DonutNegative", chart("donut", R"([{"label":"a","value":-1},{"label":"b","value":5}])"),
                 "spec.points[].value", "pie/donut values >= 0 with total > 0"},
        // table and criteria_matrix
        Rejected{"TableRowWiderThanColumns",
                 R"({"kind":"table","spec":{"columns":["a","b"],"rows":[["1","2","3"]]}})", "spec.rows[0]",
                 "exactly 2 string cells, matching columns"},
        Rejected{"TableSevenColumns",
                 R"({"kind":"table","spec":{"columns":["a","b","c","d","e","f","g"],"rows":[["1"]]}})",
                 "spec.columns", "1-6 string columns"},
        Rejected{"TableColumnNotText", R"({"kind":"table","spec":{"columns":["a",2],"rows":[["1","2"]]}})",
                 "spec.columns", "1-6 string columns"},
        Rejected{"TableBlankColumn", R"({"kind":"table","spec":{"columns":["a"," "],"rows":[["1","2"]]}})",
                 "spec.columns[1]", kTextLimit40},
        Rejected{"TableCellNotText", R"({"kind":"table","spec":{"columns":["a"],"rows":[["1"],[2]]}})",
                 "spec.rows", "1-12 arrays of strings"},
        Rejected{"TableRowsNotLists", R"({"kind":"table","spec":{"columns":["a"],"rows":["1"]}})", "spec.rows",
                 "1-12 arrays of strings"},
        Rejected{"TableCellTooLong",
                 R"({"kind":"table","spec":{"columns":["a","b"],"rows":[["1",")" + std::string(101, 'c') +
                     R"("]]}})",
                 "spec.rows[0][1]", kTextLimit100},
        Rejected{"MatrixOneColumn", R"({"kind":"criteria_matrix","spec":{"columns":["a"],"rows":[["1"]]}})",
                 "spec.columns", "2-6 string columns"},
        Rejected{"MatrixColumnOf49",
                 R"({"kind":"criteria_matrix","spec":{"columns":["a",")" + std::string(49, 'c') +
                     R"("],"rows":[["1","2"]]}})",
                 "spec.columns[1]", "non-empty string, at most 48 characters after trimming"},
        // comparison_card
        Rejected{"ComparisonWithoutLeft", R"({"kind":"comparison_card","spec":{"right":{}}})", "spec.left",
                 "object with title and points"},
        Rejected{"ComparisonRightWithoutPoints",
                 R"({"kind":"comparison_card","spec":{"left":{"title":"A","points":["x"]},"right":{"title":"B"}}})",
                 "spec.right.points", "1-6 strings, each non-empty and at most 120 characters after trimming"},
        Rejected{"ComparisonBlankPoint",
                 R"({"kind":"comparison_card","spec":{"left":{"title":"A","points":["x",""]},"right":{}}})",
                 "spec.left.points[1]", "non-empty string, at most 120 characters after trimming"},
        // code, timeline, diff
        Rejected{"CodeTooLong", R"({"kind":"code","spec":{"content":")" + std::string(4001, 'c') + R"("}})",
                 "spec.content", "non-empty string, at most 4000 characters after trimming"},
        Rejected{"TimelineEventWithoutText", R"({"kind":"timeline","spec":{"events":[{"time":"1990"}]}})",
                 "spec.events[0].text", "non-empty string, at most 160 characters after trimming"},
        Rejected{"DiffBlankTime", R"({"kind":"diff","spec":{"events":[{"text":"a","time":""}]}})",
                 "spec.events[0].time", kTextLimit40},
        // mind_map, process_flow
        Rejected{"MindMapBranchWithoutItems",
                 R"({"kind":"mind_map","spec":{"center":"c","branches":[{"title":"t","items":[]},{"title":"u"}]}})",
                 "spec.branches[1].items", "0-4 strings, each non-empty and at most 72 characters after trimming"},
        Rejected{"MindMapFiveItems",
                 R"({"kind":"mind_map","spec":{"center":"c","branches":[{"title":"t","items":["1","2","3","4","5"]}]}})",
                 "spec.branches[0].items", "0-4 strings, each non-empty and at most 72 characters after trimming"},
        Rejected{"ProcessFlowOneStep", R"({"kind":"process_flow","spec":{"steps":[{"title":"a"}]}})", "spec.steps",
                 "2-8 objects"},
        Rejected{"ProcessFlowLongDetail",
                 R"({"kind":"process_flow","spec":{"steps":[{"title":"a"},{"title":"b","detail":")" +
                     std::string(141, 'd') + R"("}]}})",
                 "spec.steps[1].detail", "non-empty string, at most 140 characters after trimming"},
        // checklist and schedule
        Rejected{"ChecklistItemWithoutText", R"({"kind":"checklist","spec":{"items":[{"detail":"d"}]}})",
                 "spec.items[0].title", kTextLimit100},
        Rejected{"ChecklistBlankLabelIsTheMainText",
                 R"({"kind":"checklist","spec":{"items":[{"label":" ","text":"fine"}]}})", "spec.items[0].label",
                 kTextLimit100},
        Rejected{"ChecklistNullTitleStillChosen",
                 R"({"kind":"checklist","spec":{"items":[{"title":null,"label":"fine"}]}})", "spec.items[0].title",
                 kTextLimit100},
        Rejected{"ChecklistCompleteAsNumber",
                 R"({"kind":"checklist","spec":{"items":[{"title":"a","complete":1}]}})", "spec.items[0].complete",
                 "boolean true or false"},
        Rejected{"ChecklistIsCompleteAsString",
                 R"({"kind":"checklist","spec":{"items":[{"title":"a","complete":true,"is_complete":"yes"}]}})",
                 "spec.items[0].is_complete", "boolean true or false"},
        Rejected{"ChecklistTimeIsNoChecklistField",
                 R"({"kind":"checklist","spec":{"items":[{"title":"a","time":"9"}]}})", "spec.items[0].time",
                 "fields: complete, detail, is_complete, label, text, title"},
        Rejected{"ScheduleWithoutTimeOrWhen", R"({"kind":"schedule","spec":{"items":[{"title":"a"}]}})",
                 "spec.items[0].when", kTextLimit40},
        Rejected{"ScheduleBlankTimeWinsOverWhen",
                 R"({"kind":"schedule","spec":{"items":[{"title":"a","time":"","when":"9"}]}})",
                 "spec.items[0].time", kTextLimit40},
        Rejected{"ScheduleCompleteIsNoScheduleField",
                 R"({"kind":"schedule","spec":{"items":[{"title":"a","when":"9","complete":true}]}})",
                 "spec.items[0].complete", "fields: detail, label, text, time, title, when"},
        // geography
        Rejected{"GeographyRepeatedCode",
                 R"({"kind":"geography","spec":{"countryCodes":["NOR","NOR"],"language":"en"}})",
                 "spec.countryCodes", kCodes},
        Rejected{"GeographyLowerCaseCode", R"({"kind":"geography","spec":{"countryCodes":["nor"],"language":"en"}})",
                 "spec.countryCodes", kCodes},
        Rejected{"GeographyUnknownCode", R"({"kind":"geography","spec":{"countryCodes":["XKX"],"language":"en"}})",
                 "spec.countryCodes", kCodes},
        Rejected{"GeographyNineCodes",
                 R"({"kind":"geography","spec":{"countryCodes":["NOR","SWE","DNK","FIN","ISL","DEU","FRA","ESP","ITA"],"language":"en"}})",
                 "spec.countryCodes", kCodes},
        Rejected{"GeographyWithoutLanguage", R"({"kind":"geography","spec":{"countryCodes":["NOR"]}})",
                 "spec.language", "no or en (required for geography)"},
        Rejected{"GeographyOtherLanguageFailsEarlier",
                 R"({"kind":"geography","spec":{"countryCodes":["nor"],"language":"de"}})", "spec.language",
                 "no or en"}),
    [](const testing::TestParamInfo<Rejected>& info) { return info.param.name; });

struct Accepted {
    std::string name;
    std::string json;
    Kind kind;
};

std::ostream& operator<<(std::ostream& os, const Accepted& a) { return os << a.name; }

class VisualValidatorAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(VisualValidatorAccepts, ReturnsTheNamedKind) {
    EXPECT_EQ(DeclarativeVisualValidator::validate(GetParam().json), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VisualValidatorAccepts,
    testing::Values(
        Accepted{"BarWithNegativeValue", chart("bar", R"([{"label":"a","value":-5},{"label":"b","value":3}])"),
                 Kind::chart},
        Accepted{"ValueAtLimitAndZero",
                 chart("area", R"([{"label":"a","value":1e15},{"label":"b","value":0},{"label":"c","value":-1e15}])"),
                 Kind::chart},
        Accepted{"PieWithOneZero", chart("pie", R"([{"label":"a","value":0},{"label":"b","value":0.5}])"),
                 Kind::chart},
        Accepted{"TitleOf100CharactersAndLanguage",
                 R"({"kind":"code","spec":{"content":"x","title":")" + std::string(100, 't') +
                     R"(","language":"no"}})",
                 Kind::code},
        // 100 user-perceived characters, each a letter and a combining accent.
        Accepted{"TitleCountsCharactersNotScalars", titled('"' + repeated("e\u0301", 100) + '"'), Kind::code},
        Accepted{"TitleTrimmedBeforeCounting", titled("\"  \\n" + std::string(100, 't') + "\\t \""), Kind::code},
        Accepted{"TableWithOneColumn", R"({"kind":"table","spec":{"columns":["a"],"rows":[["1"],["2"]]}})",
                 Kind::table},
        Accepted{"MatrixWithTwoColumns",
                 R"({"kind":"criteria_matrix","spec":{"columns":["a","b"],"rows":[["1","2"]]}})",
                 Kind::criteriaMatrix},
        Accepted{"Comparison",
                 R"({"kind":"comparison_card","spec":{"left":{"title":"A","points":["x"]},"right":{"title":"B","points":["y","z"]}}})",
                 Kind::comparisonCard},
        Accepted{"TimelineWithoutTimes", R"({"kind":"timeline","spec":{"events":[{"text":"a"}]}})", Kind::timeline},
        Accepted{"Diff", R"({"kind":"diff","spec":{"events":[{"text":"a","time":"v2"}]}})", Kind::diff},
        Accepted{"MindMapEmptyItems",
                 R"({"kind":"mind_map","spec":{"center":"c","branches":[{"title":"t","items":[]}]}})",
                 Kind::mindMap},
        Accepted{"ProcessFlow", R"({"kind":"process_flow","spec":{"steps":[{"title":"a"},{"title":"b","detail":"d"}]}})",
                 Kind::processFlow},
        Accepted{"ChecklistOnlyMainTextValidated",
                 R"({"kind":"checklist","spec":{"items":[{"title":"a","label":")" + std::string(300, 'l') +
                     R"(","is_complete":false}]}})",
                 Kind::checklist},
        Accepted{"ChecklistLabelAsMainText", R"({"kind":"checklist","spec":{"items":[{"label":"a","complete":true}]}})",
                 Kind::checklist},
        Accepted{"ScheduleWithOnlyWhen", R"({"kind":"schedule","spec":{"items":[{"title":"a","when":"9:00"}]}})",
                 Kind::schedule},
        Accepted{"ScheduleTimeWinsOverLongWhen",
                 R"({"kind":"schedule","spec":{"items":[{"text":"a","time":"9","when":")" + std::string(200, 'w') +
                     R"("}]}})",
                 Kind::schedule},
        Accepted{"Geography", R"({"kind":"geography","spec":{"countryCodes":["NOR","SWE","DNK"],"language":"no"}})",
                 Kind::geography}),
    [](const testing::TestParamInfo<Accepted>& info) { return info.param.name; });

std::string codeVisualOfBytes(std::size_t bytes) {
    std::string text = R"({"kind":"code","spec":{"content":"x"}})";
    text.append(bytes - text.size(), ' '); // trailing white space is still valid JSON
    return text;
}

TEST(VisualValidator, SizeLimitIsCheckedInBytesBeforeParsing) {
    EXPECT_EQ(DeclarativeVisualValidator::validate(codeVisualOfBytes(32768)), Kind::code);
    try {
        DeclarativeVisualValidator::validate(codeVisualOfBytes(32769));
        ADD_FAILURE() << "accepted";
    } catch (const ToolArgumentIssue& issue) {
        EXPECT_EQ(issue.field(), "arguments");
        EXPECT_EQ(issue.allowed(), "JSON UTF-8 payload at most 32768 bytes (32 KiB)");
    }
    try {
        DeclarativeVisualValidator::validate(std::string(32768, '{'));
        ADD_FAILURE() << "accepted";
    } catch (const ToolArgumentIssue& issue) {
        EXPECT_EQ(issue.allowed(), "JSON object with kind and spec");
    }
}

TEST(VisualValidator, IssueDescriptionIsTheJsonTheModelReads) {
    try {
        DeclarativeVisualValidator::validate(R"({"kind":"chart","spec":{"style":"pie","points":[{"label":"a","value":0}]}})");
        ADD_FAILURE() << "accepted";
    } catch (const vesk::Error& e) {
        EXPECT_STREQ(e.what(), R"({"allowed":"pie/donut values >= 0 with total > 0","code":"tool_arguments_rejected",)"
                               R"("field":"spec.points[].value"})");
    }
}

TEST(VisualValidator, ToolOutputCarriesTheUnchangedInputAfterItsPrefix) {
    const std::string input = R"({ "spec" : {"content":"x"}, "kind":"code" })";
    const std::string output = DeclarativeVisualValidator::toolOutput(input);
    EXPECT_EQ(output, "VISUAL_SPEC:" + input);
    const auto visual = DeclarativeVisualValidator::visualInToolOutput(output);
    ASSERT_TRUE(visual.has_value());
    EXPECT_EQ(visual->kind, Kind::code);
    EXPECT_EQ(visual->specJSON, input);

    EXPECT_THROW(DeclarativeVisualValidator::toolOutput(R"({"kind":"map","spec":{}})"), ToolArgumentIssue);
    EXPECT_FALSE(DeclarativeVisualValidator::visualInToolOutput(input).has_value());
    EXPECT_FALSE(DeclarativeVisualValidator::visualInToolOutput(R"(VISUAL_SPEC:{"kind":"map","spec":{}})").has_value());
    EXPECT_FALSE(DeclarativeVisualValidator::visualInToolOutput("visual_spec:" + input).has_value());
}

TEST(VisualValidator, SchemaIsOneCachedCompactSortedDocument) {
    const std::string& schema = DeclarativeVisualValidator::inputSchemaJSON();
    EXPECT_EQ(&schema, &DeclarativeVisualValidator::inputSchemaJSON());
    EXPECT_TRUE(schema.starts_with(R"({"anyOf":[{"additionalProperties":false,"properties":{"kind":{"enum":["chart"],"type":"string"},"spec":)"));
    EXPECT_EQ(schema.find('\n'), std::string::npos);

    const auto doc = json::parseOrdered(schema);
    std::vector<std::string> topKeys;
    for (const auto& [key, value] : doc.items()) topKeys.push_back(key);
    EXPECT_EQ(topKeys, (std::vector<std::string>{"anyOf", "description", "type"}));
    EXPECT_EQ(doc["type"], "object");
    EXPECT_TRUE(doc["description"].get<std::string>().starts_with("At most 32768 UTF-8 bytes. "));
    EXPECT_TRUE(doc["description"].get<std::string>().ends_with(
        "Table/matrix rows must match columns. Pie/donut values must be non-negative with a positive total. "
        "Geography codes must exist in the bundled country catalog."));

    std::vector<std::string> kinds;
    for (const auto& variant : doc["anyOf"]) {
        kinds.push_back(variant["properties"]["kind"]["enum"][0].get<std::string>());
        EXPECT_EQ(variant["required"], json::OrderedValue({"kind", "spec"}));
        const auto& spec = variant["properties"]["spec"];
        EXPECT_EQ(spec["additionalProperties"], false);
        EXPECT_EQ(spec["properties"]["language"]["enum"], json::OrderedValue({"no", "en"}));
        EXPECT_EQ(spec["properties"]["title"]["maxLength"], 100);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"chart", "table", "comparison_card", "code", "timeline", "diff",
                                               "mind_map", "process_flow", "checklist", "schedule",
                                               "criteria_matrix", "geography"}));
}

TEST(VisualValidator, SchemaCarriesTheLimitsTheValidatorEnforces) {
    const auto doc = json::parse(DeclarativeVisualValidator::inputSchemaJSON());
    const auto spec = [&](std::size_t i) { return doc["anyOf"][i]["properties"]["spec"]; };

    const auto chartSpec = spec(0);
    EXPECT_EQ(chartSpec["required"], json::Value({"style", "points"}));
    EXPECT_EQ(chartSpec["properties"]["style"]["enum"], json::Value({"bar", "line", "area", "pie", "donut"}));
    const auto value = chartSpec["properties"]["points"]["items"]["properties"]["value"];
    EXPECT_EQ(value["minimum"].get<double>(), -1e15);
    EXPECT_EQ(value["maximum"].get<double>(), 1e15);

    EXPECT_EQ(spec(10)["properties"]["rows"]["items"]["minItems"], 2); // criteria_matrix cells
    EXPECT_EQ(spec(7)["properties"]["steps"]["minItems"], 2);

    const auto checklistItem = spec(8)["properties"]["items"]["items"];
    EXPECT_EQ(checklistItem["required"], json::Value::array());
    EXPECT_EQ(checklistItem["anyOf"], json::parse(R"([{"required":["title"]},{"required":["label"]},{"required":["text"]}])"));
    const auto scheduleItem = spec(9)["properties"]["items"]["items"];
    EXPECT_EQ(scheduleItem["allOf"][1], json::parse(R"({"anyOf":[{"required":["time"]},{"required":["when"]}]})"));

    const auto geography = spec(11);
    EXPECT_EQ(geography["required"], json::Value({"countryCodes", "language"}));
    const auto codes = geography["properties"]["countryCodes"];
    EXPECT_EQ(codes["uniqueItems"], true);
    const auto& catalogue = GeographyCountryCatalog::codes();
    EXPECT_EQ(codes["items"]["enum"], json::Value(std::vector<std::string>(catalogue.begin(), catalogue.end())));
}

} // namespace
} // namespace vesk::kit
