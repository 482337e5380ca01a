#include "VeskKit/Policies/Presentation/DeclarativeVisualValidator.h"

#include "Base/Json/Coding.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Policies/Classifiers/GeographyCountryCatalog.h"
#include "VeskKit/Policies/TaskAuthority/ToolArgumentIssue.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <span>
#include <vector>

namespace vesk::kit {

namespace {

using json::Value;
using Kind = PresentationArtifactKind;

constexpr std::size_t kFieldNameCharacters = 64;
constexpr double kValueMagnitudeLimit = 1e15;

/// The kinds the validator accepts, in the order the agent is told them (and
/// the schema lists them), with each kind's own spec fields and the fields
/// its spec requires.
struct VisualKind {
    Kind kind;
    std::string_view raw;
    std::vector<std::string> fields;
};

const std::vector<VisualKind>& visualKinds() {
    static const std::vector<VisualKind> kinds = {
        {Kind::chart, "chart", {"style", "points"}},
        {Kind::table, "table", {"columns", "rows"}},
        {Kind::comparisonCard, "comparison_card", {"left", "right"}},
        {Kind::code, "code", {"content"}},
        {Kind::timeline, "timeline", {"events"}},
        {Kind::diff, "diff", {"events"}},
        {Kind::mindMap, "mind_map", {"center", "branches"}},
        {Kind::processFlow, "process_flow", {"steps"}},
        {Kind::checklist, "checklist", {"items"}},
        {Kind::schedule, "schedule", {"items"}},
        {Kind::criteriaMatrix, "criteria_matrix", {"columns", "rows"}},
        {Kind::geography, "geography", {"countryCodes"}},
    };
    return kinds;
}

const std::vector<std::string> kChartStyles = {"bar", "line", "area", "pie", "donut"};
const std::vector<std::string> kLanguages = {"no", "en"};
const std::vector<std::string> kChecklistItemFields = {"title", "label", "text", "detail", "complete",
                                                       "is_complete"};
const std::vector<std::string> kScheduleItemFields = {"time", "when", "title", "label", "text", "detail"};

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    return fmt::format("{}", fmt::join(parts, separator));
}

std::string indexed(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

[[noreturn]] void reject(std::string field, std::string allowed) {
    throw ToolArgumentIssue(std::move(field), std::move(allowed));
}

/// The member `key` of `object`, or nullptr when absent (a JSON null is
/// present).
const Value* member(const Value& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isOneOf(const Value* value, std::span<const std::string> choices) {
    if (value == nullptr || !value->is_string()) return false;
    const auto& s = value->get_ref<const std::string&>();
    return std::find(choices.begin(), choices.end(), s) != choices.end();
}

// ---------------------------------------------------------------------------
// The four checks

void keys(const Value& object, std::vector<std::string> allowed, const std::string& path) {
    std::sort(allowed.begin(), allowed.end());
    // The tree keeps members in ascending order of their names already.
    for (const auto& [name, value] : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            reject(path + "." + text::prefix(name, kFieldNameCharacters), "fields: " + joined(allowed, ", "));
        }
    }
}

void text(const Value* value, const std::string& path, std::size_t max, bool optional) {
    if (value == nullptr && optional) return;
    if (value != nullptr && value->is_string()) {
        const std::string trimmed = text::trimmingWhitespaceAndNewlines(value->get_ref<const std::string&>());
        if (!trimmed.empty() && text::characterCount(trimmed) <= max) return;
    }
    reject(path, "non-empty string, at most " + std::to_string(max) + " characters after trimming");
}

bool isListOf(const Value* value, std::size_t lo, std::size_t hi, bool (Value::*is)() const noexcept) {
    if (value == nullptr || !value->is_array()) return false;
    if (value->size() < lo || value->size() > hi) return false;
    return std::all_of(value->begin(), value->end(), [&](const Value& e) { return (e.*is)(); });
}

const Value& objects(const Value* value, const std::string& path, std::size_t lo, std::size_t hi) {
    if (!isListOf(value, lo, hi, &Value::is_object)) {
        reject(path, std::to_string(lo) + "-" + std::to_string(hi) + " objects");
    }
    return *value;
}

void strings(const Value* value, const std::string& path, std::size_t lo, std::size_t hi, std::size_t max) {
    if (!isListOf(value, lo, hi, &Value::is_string)) {
        reject(path, std::to_string(lo) + "-" + std::to_string(hi) + " strings, each non-empty and at most " +
                         std::to_string(max) + " characters after trimming");
    }
    for (std::size_t i = 0; i < value->size(); ++i) text(&(*value)[i], indexed(path, i), max, false);
}

// ---------------------------------------------------------------------------
// The kinds

void checkChart(const Value& spec) {
    const Value* style = member(spec, "style");
    if (!isOneOf(style, kChartStyles)) reject("spec.style", "bar, line, area, pie, donut");
    const Value& points = objects(member(spec, "points"), "spec.points", 1, 12);
    std::vector<double> values;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::string path = indexed("spec.points", i);
        const Value& point = points[i];
        keys(point, {"label", "value"}, path);
        text(member(point, "label"), path + ".label", 40, false);
        const Value* value = member(point, "value");
        // nlohmann keeps booleans apart from numbers, so true is no number here.
        const double number = (value != nullptr && value->is_number()) ? value->get<double>() : NAN;
        if (!std::isfinite(number) || std::fabs(number) > kValueMagnitudeLimit) {
            reject(path + ".value", "finite number with absolute value <= 1e15; booleans are not numbers");
        }
        values.push_back(number);
    }
    const auto& styleName = style->get_ref<const std::string&>();
    if (styleName == "pie" || styleName == "donut") {
        double total = 0;
        bool negative = false;
        for (double v : values) {
            negative = negative || v < 0;
            total += v;
        }
        if (negative || !(total > 0)) reject("spec.points[].value", "pie/donut values >= 0 with total > 0");
    }
}

void checkGrid(const Value& spec, bool matrix) {
    const std::size_t minColumns = matrix ? 2 : 1;
    const std::size_t columnMax = matrix ? 48 : 40;
    const std::size_t cellMax = matrix ? 120 : 100;
    const Value* columns = member(spec, "columns");
    if (!isListOf(columns, minColumns, 6, &Value::is_string)) {
        reject("spec.columns", std::to_string(minColumns) + "-6 string columns");
    }
    for (std::size_t i = 0; i < columns->size(); ++i) {
        text(&(*columns)[i], indexed("spec.columns", i), columnMax, false);
    }
    const Value* rows = member(spec, "rows");
    const bool rowsOK = isListOf(rows, 1, 12, &Value::is_array) &&
                        std::all_of(rows->begin(), rows->end(), [](const Value& row) {
                            return std::all_of(row.begin(), row.end(), [](const Value& c) { return c.is_string(); });
                        });
    if (!rowsOK) reject("spec.rows", "1-12 arrays of strings");
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const Value& row = (*rows)[i];
        const std::string path = indexed("spec.rows", i);
        if (row.size() != columns->size()) {
            reject(path, "exactly " + std::to_string(columns->size()) + " string cells, matching columns");
        }
        for (std::size_t j = 0; j < row.size(); ++j) text(&row[j], indexed(path, j), cellMax, false);
    }
}

void checkComparisonCard(const Value& spec) {
    for (const char* side : {"left", "right"}) {
        const std::string path = std::string("spec.") + side;
        const Value* object = member(spec, side);
        if (object == nullptr || !object->is_object()) reject(path, "object with title and points");
        keys(*object, {"title", "points"}, path);
        text(member(*object, "title"), path + ".title", 64, false);
        strings(member(*object, "points"), path + ".points", 1, 6, 120);
    }
}

void checkEvents(const Value& spec) {
    const Value& events = objects(member(spec, "events"), "spec.events", 1, 12);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string path = indexed("spec.events", i);
        keys(events[i], {"time", "text"}, path);
        text(member(events[i], "text"), path + ".text", 160, false);
        text(member(events[i], "time"), path + ".time", 40, true);
    }
}

void checkMindMap(const Value& spec) {
    text(member(spec, "center"), "spec.center", 64, false);
    const Value& branches = objects(member(spec, "branches"), "spec.branches", 1, 6);
    for (std::size_t i = 0; i < branches.size(); ++i) {
        const std::string path = indexed("spec.branches", i);
        keys(branches[i], {"title", "items"}, path);
        text(member(branches[i], "title"), path + ".title", 64, false);
        strings(member(branches[i], "items"), path + ".items", 0, 4, 72);
    }
}

void checkProcessFlow(const Value& spec) {
    const Value& steps = objects(member(spec, "steps"), "spec.steps", 2, 8);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string path = indexed("spec.steps", i);
        keys(steps[i], {"title", "detail"}, path);
        text(member(steps[i], "title"), path + ".title", 72, false);
        text(member(steps[i], "detail"), path + ".detail", 140, true);
    }
}

void checkItems(const Value& spec, bool schedule) {
    const Value& items = objects(member(spec, "items"), "spec.items", 1, 12);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string path = indexed("spec.items", i);
        const Value& item = items[i];
        keys(item, schedule ? kScheduleItemFields : kChecklistItemFields, path);
        // Only the first of the three present is the item's text; the others
        // are not looked at.
        std::string mainName = "title";
        for (const char* name : {"title", "label", "text"}) {
            if (member(item, name) != nullptr) {
                mainName = name;
                break;
            }
        }
        text(member(item, mainName), path + "." + mainName, 100, false);
        text(member(item, "detail"), path + ".detail", 160, true);
        if (schedule) {
            const std::string timeName = member(item, "time") != nullptr ? "time" : "when";
            text(member(item, timeName), path + "." + timeName, 40, false);
        } else {
            for (const char* name : {"complete", "is_complete"}) {
                const Value* flag = member(item, name);
                if (flag != nullptr && !flag->is_boolean()) reject(path + "." + name, "boolean true or false");
            }
        }
    }
}

void checkGeography(const Value& spec) {
    const Value* codes = member(spec, "countryCodes");
    bool ok = isListOf(codes, 1, 8, &Value::is_string);
    if (ok) {
        std::set<std::string, std::less<>> seen;
        for (const Value& code : *codes) {
            const auto& s = code.get_ref<const std::string&>();
            if (!GeographyCountryCatalog::contains(s) || !seen.insert(s).second) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) reject("spec.countryCodes", "1-8 distinct bundled ISO A3 country codes, for example NOR, SWE, DNK");
    if (!isOneOf(member(spec, "language"), kLanguages)) {
        reject("spec.language", "no or en (required for geography)");
    }
}

void checkKind(Kind kind, const Value& spec) {
    switch (kind) {
    case Kind::chart: return checkChart(spec);
    case Kind::table: return checkGrid(spec, false);
    case Kind::criteriaMatrix: return checkGrid(spec, true);
    case Kind::comparisonCard: return checkComparisonCard(spec);
    case Kind::code: return text(member(spec, "content"), "spec.content", 4000, false);
    case Kind::timeline:
    case Kind::diff: return checkEvents(spec);
    case Kind::mindMap: return checkMindMap(spec);
    case Kind::processFlow: return checkProcessFlow(spec);
    case Kind::checklist: return checkItems(spec, false);
    case Kind::schedule: return checkItems(spec, true);
    case Kind::geography: return checkGeography(spec);
    case Kind::map:
    case Kind::appState: break; // never accepted: refused at the kind check
    }
}

// ---------------------------------------------------------------------------
// The input schema

Value textField(int maxLength) {
    return Value{{"type", "string"}, {"minLength", 1}, {"maxLength", maxLength}};
}

Value arrayOf(Value items, int lo, int hi) {
    return Value{{"type", "array"}, {"items", std::move(items)}, {"minItems", lo}, {"maxItems", hi}};
}

Value stringEnum(const std::vector<std::string>& values) {
    return Value{{"type", "string"}, {"enum", values}};
}

Value closedObject(Value properties, const std::vector<std::string>& required) {
    return Value{{"type", "object"},
                 {"properties", std::move(properties)},
                 {"required", required},
                 {"additionalProperties", false}};
}

Value requiredOneOf(std::initializer_list<const char*> names) {
    Value list = Value::array();
    for (const char* name : names) list.push_back(Value{{"required", {name}}});
    return Value{{"anyOf", std::move(list)}};
}

Value specProperties(Kind kind) {
    switch (kind) {
    case Kind::chart: {
        Value point = closedObject(
            {{"label", textField(40)},
             {"value", {{"type", "number"}, {"minimum", -kValueMagnitudeLimit}, {"maximum", kValueMagnitudeLimit}}}},
            {"label", "value"});
        return {{"style", stringEnum(kChartStyles)}, {"points", arrayOf(std::move(point), 1, 12)}};
    }
    case Kind::table:
        return {{"columns", arrayOf(textField(40), 1, 6)},
                {"rows", arrayOf(arrayOf(textField(100), 1, 6), 1, 12)}};
    case Kind::criteriaMatrix:
        return {{"columns", arrayOf(textField(48), 2, 6)},
                {"rows", arrayOf(arrayOf(textField(120), 2, 6), 1, 12)}};
    case Kind::comparisonCard: {
        Value side = closedObject({{"title", textField(64)}, {"points", arrayOf(textField(120), 1, 6)}},
                                  {"title", "points"});
        return {{"left", side}, {"right", side}};
    }
    case Kind::code: return {{"content", textField(4000)}};
    case Kind::timeline:
    case Kind::diff:
        return {{"events", arrayOf(closedObject({{"time", textField(40)}, {"text", textField(160)}}, {"text"}),
                                   1, 12)}};
    case Kind::mindMap: {
        Value branch = closedObject({{"title", textField(64)}, {"items", arrayOf(textField(72), 0, 4)}},
                                    {"title", "items"});
        return {{"center", textField(64)}, {"branches", arrayOf(std::move(branch), 1, 6)}};
    }
    case Kind::processFlow:
        return {{"steps", arrayOf(closedObject({{"title", textField(72)}, {"detail", textField(140)}}, {"title"}),
                                  2, 8)}};
    case Kind::checklist: {
        Value item = closedObject({{"title", textField(100)},
                                   {"label", textField(100)},
                                   {"text", textField(100)},
                                   {"detail", textField(160)},
                                   {"complete", {{"type", "boolean"}}},
                                   {"is_complete", {{"type", "boolean"}}}},
                                  {});
        item["anyOf"] = requiredOneOf({"title", "label", "text"})["anyOf"];
        return {{"items", arrayOf(std::move(item), 1, 12)}};
    }
    case Kind::schedule: {
        Value item = closedObject({{"title", textField(100)},
                                   {"label", textField(100)},
                                   {"text", textField(100)},
                                   {"detail", textField(160)},
                                   {"time", textField(40)},
                                   {"when", textField(40)}},
                                  {});
        item["allOf"] = Value::array({requiredOneOf({"title", "label", "text"}), requiredOneOf({"time", "when"})});
        return {{"items", arrayOf(std::move(item), 1, 12)}};
    }
    case Kind::geography: {
        const auto& codes = GeographyCountryCatalog::codes();
        Value items{{"type", "string"}, {"enum", std::vector<std::string>(codes.begin(), codes.end())}};
        return {{"countryCodes",
                 {{"type", "array"}, {"items", std::move(items)}, {"minItems", 1}, {"maxItems", 8},
                  {"uniqueItems", true}}}};
    }
    case Kind::map:
    case Kind::appState: break;
    }
    return Value::object();
}

std::vector<std::string> specRequired(const VisualKind& kind) {
    std::vector<std::string> required = kind.fields;
    if (kind.kind == Kind::geography) required.push_back("language");
    return required;
}

std::string buildSchema() {
    Value variants = Value::array();
    for (const VisualKind& kind : visualKinds()) {
        Value properties = specProperties(kind.kind);
        properties["title"] = textField(100);
        properties["language"] = stringEnum(kLanguages);
        Value spec = closedObject(std::move(properties), specRequired(kind));
        variants.push_back(closedObject(
            {{"kind", stringEnum({std::string(kind.raw)})}, {"spec", std::move(spec)}}, {"kind", "spec"}));
    }
    const Value schema{
        {"type", "object"},
        {"anyOf", std::move(variants)},
        {"description",
         "At most 32768 UTF-8 bytes. Text must be non-empty after trimming white space, and character "
         "limits count user-perceived characters. Table/matrix rows must match columns. Pie/donut values "
         "must be non-negative with a positive total. Geography codes must exist in the bundled country "
         "catalog."}};
    return json::write(schema, json::WriteOptions::canonical());
}

} // namespace

const std::string& DeclarativeVisualValidator::inputSchemaJSON() {
    static const std::string schema = buildSchema();
    return schema;
}

PresentationArtifactKind DeclarativeVisualValidator::validate(std::string_view input) {
    if (input.size() > kMaximumPayloadBytes) {
        reject("arguments", "JSON UTF-8 payload at most " + std::to_string(kMaximumPayloadBytes) + " bytes (32 KiB)");
    }
    Value root;
    try {
        root = json::parse(input);
    } catch (const json::JsonError&) {
        reject("arguments", "JSON object with kind and spec");
    }
    if (!root.is_object()) reject("arguments", "JSON object with kind and spec");
    keys(root, {"kind", "spec"}, "arguments");

    const Value* kindValue = member(root, "kind");
    const VisualKind* kind = nullptr;
    if (kindValue != nullptr && kindValue->is_string()) {
        const auto& raw = kindValue->get_ref<const std::string&>();
        for (const VisualKind& candidate : visualKinds()) {
            if (candidate.raw == raw) kind = &candidate;
        }
    }
    if (kind == nullptr) {
        std::vector<std::string> names;
        for (const VisualKind& k : visualKinds()) names.emplace_back(k.raw);
        reject("kind", joined(names, ", "));
    }

    const Value* spec = member(root, "spec");
    if (spec == nullptr || !spec->is_object()) reject("spec", "object");
    std::vector<std::string> allowed = kind->fields;
    allowed.insert(allowed.end(), {"title", "language"});
    keys(*spec, std::move(allowed), "spec");
    text(member(*spec, "title"), "spec.title", 100, true);
    if (const Value* language = member(*spec, "language"); language != nullptr && !isOneOf(language, kLanguages)) {
        reject("spec.language", "no or en");
    }
    checkKind(kind->kind, *spec);
    return kind->kind;
}

std::string DeclarativeVisualValidator::toolOutput(std::string_view input) {
    validate(input);
    return std::string(kToolOutputPrefix) + std::string(input);
}

std::optional<DeclarativeVisualValidator::ToolVisual> DeclarativeVisualValidator::visualInToolOutput(
    std::string_view output) {
    if (!output.starts_with(kToolOutputPrefix)) return std::nullopt;
    const std::string_view spec = output.substr(kToolOutputPrefix.size());
    try {
        return ToolVisual{validate(spec), std::string(spec)};
    } catch (const ToolArgumentIssue&) {
        return std::nullopt;
    }
}

} // namespace vesk::kit
