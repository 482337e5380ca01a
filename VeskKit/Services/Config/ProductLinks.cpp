#include "VeskKit/Services/Config/ProductLinks.h"

#include "Base/Text/Whitespace.h"
#include "VeskKit/Services/Config/ProductInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <iterator>
#include <optional>

namespace vesk::kit::ProductLinks {

namespace {

/// Percent-encodes everything but the unreserved characters of RFC 3986, so
/// no character of a value can end the query item or the URL early.
std::string percentEncoded(std::string_view value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 0xF]);
        }
    }
    return out;
}

/// The value of `key` in os-release text: KEY=value lines, the value
/// optionally in single or double quotes (with backslash escapes inside
/// double quotes).
std::optional<std::string> osReleaseValue(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string_view raw = line.substr(key.size() + 1);
        if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
            const bool escapes = raw.front() == '"';
            raw = raw.substr(1, raw.size() - 2);
            std::string value;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (escapes && raw[i] == '\\' && i + 1 < raw.size()) ++i;
                value.push_back(raw[i]);
            }
            return value;
        }
        return std::string(raw);
    }
    return std::nullopt;
}

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::string supportMailto(std::string_view version, std::string_view build) {
    return supportMailto(version, build, systemVersionLine());
}

std::string supportMailto(std::string_view version, std::string_view build, std::string_view systemLine) {
    const std::string subject = std::string(ProductInfo::kName) + " support";
    const std::string body = "\n\n---\n" + std::string(ProductInfo::kName) + " " + std::string(version) + " (" +
                             std::string(build) + ")\n" + std::string(systemLine);
    return "mailto:" + std::string(kSupportEmail) + "?subject=" + percentEncoded(subject) +
           "&body=" + percentEncoded(body);
}

std::string systemVersionLine(std::string_view osRelease, std::string_view kernelRelease) {
    std::string line = "Linux";
    const std::string kernel = text::trimmingWhitespaceAndNewlines(kernelRelease);
    if (!kernel.empty()) line += " " + kernel;
    if (auto name = osReleaseValue(osRelease, "PRETTY_NAME")) {
        const std::string pretty = text::trimmingWhitespaceAndNewlines(*name);
        if (!pretty.empty()) return pretty + ", " + line;
    }
    return line;
}

std::string systemVersionLine() {
    std::string osRelease = readFile("/etc/os-release");
    if (osRelease.empty()) osRelease = readFile("/usr/lib/os-release");
    struct utsname names {};
    const std::string kernel = ::uname(&names) == 0 ? std::string(names.release) : std::string();
    return systemVersionLine(osRelease, kernel);
}

} // namespace vesk::kit::ProductLinks
