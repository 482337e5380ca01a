#include "AppKnowledge/Playbook/AppKnowledgeParser.h"

#include "Base/Text/Whitespace.h"

#include <charconv>
#include <map>
#include <string>
#include <vector>

namespace vesk::appknowledge {

namespace {

constexpr std::string_view kDelimiter = "---";

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string_view trimmingCharacters(std::string_view text, std::string_view set) {
    const std::size_t first = text.find_first_not_of(set);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

/// A bracketed ("[a, "b"]") or bare ("a, b") list of identifiers.
std::vector<std::string> listValue(std::string_view value) {
    std::vector<std::string> items;
    const std::string_view inner = trimmingCharacters(value, "[]");
    std::size_t start = 0;
    while (start <= inner.size()) {
        std::size_t comma = inner.find(',', start);
        if (comma == std::string_view::npos) comma = inner.size();
        const std::string_view piece = trimmingCharacters(inner.substr(start, comma - start), " \"'");
        if (!piece.empty()) items.emplace_back(piece);
        start = comma + 1;
    }
    return items;
}

/// A base-10 signed integer with an optional sign and digits only.
std::optional<std::int64_t> integerValue(std::string_view value) {
    if (value.starts_with('+')) {
        value.remove_prefix(1);
        if (value.starts_with('-')) return std::nullopt;
    }
    if (value.empty()) return std::nullopt;
    std::int64_t result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return result;
}

std::optional<std::string> lookup(const std::map<std::string, std::string, std::less<>>& values, std::string_view key) {
    if (auto it = values.find(key); it != values.end()) return it->second;
    return std::nullopt;
}

/// Collects the overview and the sections of the Markdown body.
class BodyReader {
public:
    explicit BodyReader(AppKnowledgeFile& file) : file_(file) {}

    void read(std::string_view line) {
        const std::string trimmed = text::trimmingWhitespace(line);
        if (trimmed.starts_with("## ")) {
            close();
            sectionName_ = text::trimmingWhitespace(std::string_view(trimmed).substr(3));
            inOverview_ = false;
        } else if (trimmed.starts_with("# ")) {
            close();
            inOverview_ = true;
            sectionName_.reset();
        } else if (sectionName_ || inOverview_) {
            buffer_.emplace_back(line);
        }
    }

    void close() {
        std::string joined;
        for (std::size_t i = 0; i < buffer_.size(); ++i) {
            if (i > 0) joined += '\n';
            joined += buffer_[i];
        }
        std::string body = text::trimmingWhitespaceAndNewlines(joined);
        if (sectionName_) {
            file_.sections.push_back({*sectionName_, std::move(body)});
        } else if (inOverview_) {
            file_.overview = std::move(body);
        }
        buffer_.clear();
    }

private:
    AppKnowledgeFile& file_;
    std::optional<std::string> sectionName_;
    bool inOverview_ = false;
    std::vector<std::string_view> buffer_;
};

} // namespace

AppKnowledgeParseError::AppKnowledgeParseError(Case errorCase)
    : CaseError(errorCase, errorCase == Case::missingFrontmatter ? "missingFrontmatter" : "missingBundleIds") {}

AppKnowledgeFile AppKnowledgeParser::parse(std::string_view text) {
    const std::vector<std::string_view> lines = splitLines(text);
    if (text::trimmingWhitespace(lines.front()) != kDelimiter) throw ParseError(ParseError::Case::missingFrontmatter);
    std::size_t closing = 1;
    while (closing < lines.size() && text::trimmingWhitespace(lines[closing]) != kDelimiter) ++closing;
    if (closing == lines.size()) throw ParseError(ParseError::Case::missingFrontmatter);

    std::map<std::string, std::string, std::less<>> values;
    for (std::size_t i = 1; i < closing; ++i) {
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos) continue;
        std::string key = text::trimmingWhitespace(lines[i].substr(0, colon));
        if (key.empty()) continue;
        values[std::move(key)] = text::trimmingWhitespace(lines[i].substr(colon + 1));
    }

    AppKnowledgeFile file;
    file.bundleIds = listValue(lookup(values, "bundle_ids").value_or(""));
    file.siteHosts = listValue(lookup(values, "site_hosts").value_or(""));
    if (file.bundleIds.empty() && file.siteHosts.empty()) throw ParseError(ParseError::Case::missingBundleIds);

    BodyReader body(file);
    for (std::size_t i = closing + 1; i < lines.size(); ++i) body.read(lines[i]);
    body.close();

    if (auto name = lookup(values, "site_name")) {
        file.appName = std::move(*name);
    } else if (auto app = lookup(values, "app_name")) {
        file.appName = std::move(*app);
    } else {
        file.appName = file.bundleIds.empty() ? file.siteHosts.front() : file.bundleIds.front();
    }
    if (auto range = lookup(values, "app_version_range")) {
        file.appVersionRange = std::string(trimmingCharacters(*range, "\"'"));
    }
    if (auto version = lookup(values, "knowledge_version")) file.knowledgeVersion = integerValue(*version).value_or(1);
    file.updated = lookup(values, "updated");
    file.source = lookup(values, "source").value_or("curated");
    return file;
}

} // namespace vesk::appknowledge
