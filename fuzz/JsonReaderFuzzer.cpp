// Feeds arbitrary bytes to the strict JSON reader. Any outcome but a tree or a
// JsonError is a finding, and so is a tree that does not survive the writer:
// what the reader accepts, written in every form and read again, must be the
// same tree, and from then on writing and reading must give the same bytes.
// (Only from then on: the reader takes the writer's `-0` for the integer 0, so
// the first rewrite may drop the sign of a negative zero; the trees compare
// equal all the same.) The strict decoders that records use run over what was
// read and must only ever answer with a value or a JsonError.

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vesk;

[[noreturn]] void finding(const char* what, std::string_view first, std::string_view second) {
    std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(first.size()),
                 first.data(), static_cast<int>(second.size()), second.data());
    std::abort();
}

template <class J>
void checkRoundTrip(const J& tree, const json::WriteOptions& options, J (*parse)(std::string_view)) {
    // The reader refuses NaN and infinities, so everything it gives is writable.
    const std::string written = json::write(tree, options);
    const J reread = parse(written);
    if (reread != tree) finding("Written JSON reads back as a different tree", tree.dump(), written);
    const std::string rewritten = json::write(reread, options);
    const std::string again = json::write(parse(rewritten), options);
    if (again != rewritten) finding("Written JSON is not a fixed point of the writer", rewritten, again);
}

template <class T>
void tryDecode(const json::Value& tree) {
    try {
        (void)json::decode<T>(tree);
    } catch (const json::JsonError&) {
    }
}

void decodeStrictly(const json::Value& tree) {
    tryDecode<std::int64_t>(tree);
    tryDecode<std::int32_t>(tree);
    tryDecode<std::uint64_t>(tree);
    tryDecode<std::uint8_t>(tree);
    tryDecode<double>(tree);
    tryDecode<float>(tree);
    tryDecode<bool>(tree);
    tryDecode<std::string>(tree);
    tryDecode<std::vector<std::optional<std::int16_t>>>(tree);
    tryDecode<std::vector<std::string>>(tree);
    if (!tree.is_object()) return;
    for (const auto& [key, value] : tree.items()) {
        try {
            (void)json::optionalInt64(tree, key);
        } catch (const json::JsonError&) {
        }
        try {
            (void)json::requireList<double>(tree, key);
        } catch (const json::JsonError&) {
        }
        (void)value;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const json::Value tree = json::parse(text);
        for (const auto options : {json::WriteOptions::canonical(), json::WriteOptions::prettySorted(),
                                   json::WriteOptions::canonicalUnescapedSlashes()}) {
            checkRoundTrip<json::Value>(tree, options, json::parse);
        }
        decodeStrictly(tree);
    } catch (const json::JsonError&) {
    }
    try {
        const json::OrderedValue tree = json::parseOrdered(text);
        checkRoundTrip<json::OrderedValue>(tree, json::WriteOptions::inOrder(), json::parseOrdered);
    } catch (const json::JsonError&) {
    }
    return 0;
}
