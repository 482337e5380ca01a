#include "Base/Json/Writer.h"

#include "Base/Json/JsonError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace vesk::json {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid; on 0,
// `consumed` is the length of the longest valid prefix (at least 1), the span
// that one replacement character stands for.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i, std::size_t& consumed) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) lo = 0xA0;       // overlong
        else if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) lo = 0x90;       // overlong
        else if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        consumed = 1;
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= s.size()) {
            consumed = k;
            return 0;
        }
        const unsigned char c = byte(i + k);
        const unsigned char min = k == 1 ? lo : 0x80;
        const unsigned char max = k == 1 ? hi : 0xBF;
        if (c < min || c > max) {
            consumed = k;
            return 0;
        }
    }
    return length;
}

// What a byte needs in a string: copy it, escape it, escape it when "/" is
// escaped, or check the UTF-8 sequence it starts.
enum ByteClass : unsigned char { kCopy, kEscape, kSlash, kNonAscii };

constexpr std::array<ByteClass, 256> makeByteClasses() {
    std::array<ByteClass, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c == '"' || c == '\\') classes[c] = kEscape;
        else if (c == '/') classes[c] = kSlash;
        else if (c >= 0x80) classes[c] = kNonAscii;
        else classes[c] = kCopy;
    }
    return classes;
}
constexpr std::array<ByteClass, 256> kByteClasses = makeByteClasses();

void appendEscape(unsigned char c, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
    case '"': out.append("\\\""); break;
    case '\\': out.append("\\\\"); break;
    case '/': out.append("\\/"); break;
    case '\b': out.append("\\b"); break;
    case '\f': out.append("\\f"); break;
    case '\n': out.append("\\n"); break;
    case '\r': out.append("\\r"); break;
    case '\t': out.append("\\t"); break;
    default: {
        const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(u, sizeof u);
        break;
    }
    }
}

void writeString(std::string_view s, bool escapeSlashes, std::string& out) {
    out.push_back('"');
    std::size_t runStart = 0;  // bytes [runStart, i) are copied as they are
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        switch (kByteClasses[c]) {
        case kCopy: ++i; continue;
        case kSlash:
            if (!escapeSlashes) {
                ++i;
                continue;
            }
            [[fallthrough]];
        case kEscape:
            out.append(s.data() + runStart, i - runStart);
            appendEscape(c, out);
            runStart = ++i;
            continue;
        case kNonAscii: {
            std::size_t consumed = 0;
            const std::size_t length = utf8SequenceLength(s, i, consumed);
            if (length != 0) {
                i += length;
                continue;
            }
            out.append(s.data() + runStart, i - runStart);
            out.append(kReplacementCharacter);
            i += consumed;
            runStart = i;
            continue;
        }
        }
    }
    out.append(s.data() + runStart, s.size() - runStart);
    out.push_back('"');
}

// UTF-16 code unit order over UTF-8 text. Byte order equals code point order;
// the two orders differ only where one side has U+E000..U+FFFF (lead byte
// 0xEE/0xEF) and the other a character beyond U+FFFF (lead byte 0xF0..0xF4),
// which UTF-16 writes as a surrogate pair (0xD800..0xDFFF) and so sorts first.
// Equal prefixes mean the first differing byte is a character boundary in
// both strings or a continuation byte under the same lead in both.
bool utf16Less(std::string_view a, std::string_view b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (ia == a.end()) return ib != b.end();
    if (ib == b.end()) return false;
    const auto x = static_cast<unsigned char>(*ia);
    const auto y = static_cast<unsigned char>(*ib);
    const bool xHighBmp = x == 0xEE || x == 0xEF;
    const bool yHighBmp = y == 0xEE || y == 0xEF;
    const bool xSupplementary = x >= 0xF0;
    const bool ySupplementary = y >= 0xF0;
    if (xHighBmp && ySupplementary) return false;
    if (xSupplementary && yHighBmp) return true;
    return x < y;
}

bool needsUtf16Resort(std::string_view key) {
    return std::any_of(key.begin(), key.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0xEE; });
}

// Positional text of a finite double: the shortest round-trip digits in
// scientific form ("-1.2345e+02"), with the decimal point moved to where the
// exponent puts it.
void appendDouble(double value, std::string& out) {
    if (std::isnan(value)) {
        throw JsonError(JsonError::Case::invalidValue, "Unable to encode Double.nan directly in JSON.");
    }
    if (std::isinf(value)) {
        throw JsonError(JsonError::Case::invalidValue,
                        value > 0 ? "Unable to encode Double.infinity directly in JSON."
                                  : "Unable to encode -Double.infinity directly in JSON.");
    }
    if (value == 0) {
        out.append(std::signbit(value) ? "-0" : "0");
        return;
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const auto e = sci.find('e');
    char digits[24];
    std::size_t count = 0;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits[count++] = c;
    }
    int exponent = 0;
    std::string_view expText = sci.substr(e + 1);
    if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

    const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
    const long n = static_cast<long>(count);
    if (point <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits, count);
    } else if (point >= n) {
        out.append(digits, count);
        out.append(static_cast<std::size_t>(point - n), '0');
    } else {
        out.append(digits, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits + point, static_cast<std::size_t>(n - point));
    }
}

template <class J>
class Writer {
public:
    Writer(const WriteOptions& options, std::string& out) : options_(options), out_(out) {}

    void value(const J& v, int depth) {
        switch (v.type()) {
        case nlohmann::json::value_t::object: object(v, depth); break;
        case nlohmann::json::value_t::array: array(v, depth); break;
        case nlohmann::json::value_t::string:
            writeString(v.template get_ref<const std::string&>(), options_.escapeSlashes, out_);
            break;
        case nlohmann::json::value_t::boolean: out_.append(v.template get<bool>() ? "true" : "false"); break;
        case nlohmann::json::value_t::null: out_.append("null"); break;
        case nlohmann::json::value_t::number_integer: integer(v.template get<std::int64_t>()); break;
        case nlohmann::json::value_t::number_unsigned: integer(v.template get<std::uint64_t>()); break;
        case nlohmann::json::value_t::number_float: appendDouble(v.template get<double>(), out_); break;
        case nlohmann::json::value_t::binary:
        case nlohmann::json::value_t::discarded:
            throw JsonError(JsonError::Case::invalidValue, "Unable to encode a binary or discarded value in JSON.");
        }
    }

private:
    template <class I>
    void integer(I i) {
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, i);
        out_.append(buf, res.ptr);
    }

    void newline(int depth) {
        out_.push_back('\n');
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    void member(const std::string& key, const J& child, int depth, bool first) {
        if (!first) out_.push_back(',');
        if (options_.pretty) newline(depth + 1);
        writeString(key, options_.escapeSlashes, out_);
        out_.append(options_.pretty ? " : " : ":");
        try {
            value(child, depth + 1);
        } catch (const JsonError& e) {
            throw e.prefixed(key);
        }
    }

    void object(const J& v, int depth) {
        if (v.empty()) {
            out_.append("{}");
            return;
        }
        out_.push_back('{');
        bool resort = options_.sortedKeys;
        if constexpr (std::is_same_v<J, Value>) {
            // Its map is already in byte order; only keys with characters at
            // or beyond U+E000 can sort differently in UTF-16 order.
            resort = resort && std::any_of(v.items().begin(), v.items().end(),
                                           [](const auto& item) { return needsUtf16Resort(item.key()); });
        }
        bool first = true;
        if (resort) {
            std::vector<std::pair<const std::string*, const J*>> members;
            members.reserve(v.size());
            for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(&it.key(), &it.value());
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& l, const auto& r) { return utf16Less(*l.first, *r.first); });
            for (const auto& [key, child] : members) {
                member(*key, *child, depth, first);
                first = false;
            }
        } else {
            for (auto it = v.begin(); it != v.end(); ++it) {
                member(it.key(), it.value(), depth, first);
                first = false;
            }
        }
        if (options_.pretty) newline(depth);
        out_.push_back('}');
    }

    void array(const J& v, int depth) {
        if (v.empty()) {
            out_.append("[]");
            return;
        }
        out_.push_back('[');
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out_.push_back(',');
            if (options_.pretty) newline(depth + 1);
            try {
                value(v[i], depth + 1);
            } catch (const JsonError& e) {
                throw e.prefixed(i);
            }
        }
        if (options_.pretty) newline(depth);
        out_.push_back(']');
    }

    const WriteOptions& options_;
    std::string& out_;
};

template <class J>
std::string writeDocument(const J& value, const WriteOptions& options) {
    std::string out;
    Writer<J>(options, out).value(value, 0);
    return out;
}

} // namespace

std::string write(const Value& value, const WriteOptions& options) { return writeDocument(value, options); }

std::string write(const OrderedValue& value, const WriteOptions& options) {
    return writeDocument(value, options);
}

std::string formatDouble(double value) {
    std::string out;
    appendDouble(value, out);
    return out;
}

} // namespace vesk::json
