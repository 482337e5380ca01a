#include "Base/Text/Characters.h"

#include "Base/Text/IcuSupport.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <climits>
#include <memory>
#include <optional>

namespace vesk::text {

namespace {

/// One character iterator per thread: ICU iterators are not thread-safe, and
/// creating one per call costs far more than the segmentation itself.
icu::BreakIterator& threadIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        detail::check(status, "creating the character iterator");
        return made;
    }();
    return *iterator;
}

class Boundaries;

/// Which walker the thread's iterator is currently set to. A visitor called
/// from `forEachCharacter` may segment another text on the same thread; the
/// outer walker then sets its text again before it next asks ICU.
thread_local const Boundaries* iteratorOwner = nullptr;

/// How a scalar takes part in the cluster rules, as far as the walker can
/// decide a boundary on its own.
enum class Kind {
    control,   ///< CR, LF, other controls: a boundary on both sides (except inside CR LF)
    plain,     ///< grapheme break property Other: a boundary after it unless an attaching scalar follows
    attaching, ///< Extend, ZWJ, SpacingMark: never a boundary before it after a plain scalar
    complex,   ///< Prepend, regional indicators, Hangul jamo and syllables: ask ICU
};

Kind kindOf(char32_t c) {
    if (c < 0x80) return (c < 0x20 || c == 0x7F) ? Kind::control : Kind::plain;
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF: return Kind::control;
    case U_GCB_OTHER: return Kind::plain;
    case U_GCB_EXTEND:
    case U_GCB_ZWJ:
    case U_GCB_SPACING_MARK: return Kind::attaching;
    default: return Kind::complex;
    }
}

/// Whether a boundary falls between two adjacent scalars, when the pair alone
/// decides it; nothing when the rules need more context (ICU then answers).
/// Exact for the extended grapheme cluster rules: a plain scalar is never
/// Prepend, ZWJ, a regional indicator or Hangul, so only GB9/GB9a can join
/// it to what follows; controls break on both sides (GB3-GB5).
std::optional<bool> pairBreaks(char32_t x, char32_t y) {
    if (x == U'\r' && y == U'\n') return false;
    const Kind kx = kindOf(x);
    const Kind ky = kindOf(y);
    if (kx == Kind::control || ky == Kind::control) return true;
    if (kx == Kind::plain && ky != Kind::attaching) return true;
    return std::nullopt;
}

/// Walks character boundaries of a UTF-8 text, forwards or backwards, from a
/// known boundary.
///
/// Most boundaries follow from the two scalars around them (see pairBreaks):
/// English and Norwegian prose never needs more. Only where they do not (a
/// mark after a letter, emoji sequences, flags, Hangul) is ICU consulted; it
/// reads the UTF-8 directly, so its positions are byte offsets.
class Boundaries {
public:
    explicit Boundaries(std::string_view text) : text_(text) {}

    Boundaries(const Boundaries&) = delete;
    Boundaries& operator=(const Boundaries&) = delete;

    ~Boundaries() {
        if (iteratorOwner == this) iteratorOwner = nullptr;
        if (opened_) utext_close(&utext_);
    }

    /// The boundary after `pos` (a boundary < size).
    std::size_t next(std::size_t pos) {
        const std::size_t size = text_.size();
        // Printable ASCII followed by ASCII: the common case, decided on bytes.
        if (pos + 1 < size && isPrintableAscii(pos) && isAscii(pos + 1)) return pos + 1;
        const DecodedScalar x = decodeScalar(text_, pos);
        const std::size_t candidate = pos + x.length;
        if (candidate >= size) return size;
        // Forward decoding matches ICU's reading of ill-formed bytes, so no
        // special case is needed for them here.
        if (pairBreaks(x.scalar, decodeScalar(text_, candidate).scalar).value_or(false)) return candidate;
        if (x.scalar == U'\r' && text_[candidate] == '\n') {
            if (candidate + 1 >= size) return size;
            if (pairBreaks(U'\n', decodeScalar(text_, candidate + 1).scalar).value_or(false)) return candidate + 1;
        }
        icu::BreakIterator& it = attach();
        const int32_t found = (icuAt_ == pos) ? it.next() : it.following(static_cast<int32_t>(pos));
        return settle(found, size);
    }

    /// The boundary before `pos` (a boundary > 0).
    std::size_t previous(std::size_t pos) {
        if (pos >= 2 && isPrintableAscii(pos - 1) && isAscii(pos - 2)) return pos - 1;
        if (const auto y = cleanScalarBefore(pos)) {
            std::size_t candidate = y->start;
            if (candidate == 0) return 0;
            char32_t ys = y->scalar;
            if (ys == U'\n' && text_[candidate - 1] == '\r') {
                --candidate;
                ys = U'\r';
                if (candidate == 0) return 0;
            }
            if (const auto x = cleanScalarBefore(candidate)) {
                if (pairBreaks(x->scalar, ys).value_or(false)) return candidate;
            }
        }
        icu::BreakIterator& it = attach();
        const int32_t found = (icuAt_ == pos) ? it.previous() : it.preceding(static_cast<int32_t>(pos));
        return settle(found, 0);
    }

private:
    bool isAscii(std::size_t i) const { return static_cast<unsigned char>(text_[i]) < 0x80; }
    bool isPrintableAscii(std::size_t i) const {
        const auto b = static_cast<unsigned char>(text_[i]);
        return b >= 0x20 && b < 0x7F;
    }

    struct Located {
        char32_t scalar;
        std::size_t start;
    };

    /// The scalar that ends at `end`, when reading backwards is unambiguous
    /// (well-formed bytes); ill-formed stretches are left to ICU, whose forward
    /// reading is the reference.
    std::optional<Located> cleanScalarBefore(std::size_t end) const {
        const auto last = static_cast<unsigned char>(text_[end - 1]);
        if (last < 0x80) return Located{last, end - 1};
        const std::size_t start = previousScalarStart(text_, end);
        const DecodedScalar d = decodeScalar(text_, start);
        if (d.length != end - start) return std::nullopt;
        if (d.scalar == 0xFFFD && text_.substr(start, end - start) != "\xEF\xBF\xBD") return std::nullopt;
        return Located{d.scalar, start};
    }

    icu::BreakIterator& attach() {
        icu::BreakIterator& it = threadIterator();
        if (iteratorOwner != this) {
            UErrorCode status = U_ZERO_ERROR;
            if (!opened_) {
                // ICU's iterator positions are 32-bit.
                if (text_.size() > static_cast<std::size_t>(INT32_MAX))
                    throw TextError("text too long to segment into characters");
                utext_openUTF8(&utext_, text_.data(), static_cast<int64_t>(text_.size()), &status);
                detail::check(status, "opening text for segmentation");
                opened_ = true;
            }
            it.setText(&utext_, status);
            detail::check(status, "segmenting text");
            iteratorOwner = this;
            icuAt_ = kNowhere;
        }
        return it;
    }

    std::size_t settle(int32_t found, std::size_t atDone) {
        const std::size_t result = found == icu::BreakIterator::DONE ? atDone : static_cast<std::size_t>(found);
        icuAt_ = result;
        return result;
    }

    static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

    std::string_view text_;
    UText utext_ = UTEXT_INITIALIZER;
    bool opened_ = false;
    std::size_t icuAt_ = kNowhere;
};

} // namespace

std::size_t characterCount(std::string_view text) {
    Boundaries b(text);
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos = b.next(pos)) ++count;
    return count;
}

std::size_t characterOffset(std::string_view text, std::size_t n) {
    Boundaries b(text);
    std::size_t pos = 0;
    for (std::size_t k = 0; k < n && pos < text.size(); ++k) pos = b.next(pos);
    return pos;
}

std::size_t characterOffsetFromEnd(std::string_view text, std::size_t n) {
    Boundaries b(text);
    std::size_t pos = text.size();
    for (std::size_t k = 0; k < n && pos > 0; ++k) pos = b.previous(pos);
    return pos;
}

std::string prefix(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, characterOffset(text, n)));
}

std::string suffix(std::string_view text, std::size_t n) {
    return std::string(text.substr(characterOffsetFromEnd(text, n)));
}

std::string dropFirst(std::string_view text, std::size_t n) {
    return std::string(text.substr(characterOffset(text, n)));
}

std::string dropLast(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, characterOffsetFromEnd(text, n)));
}

std::string slice(std::string_view text, std::size_t start, std::size_t count) {
    Boundaries b(text);
    std::size_t begin = 0;
    for (std::size_t k = 0; k < start && begin < text.size(); ++k) begin = b.next(begin);
    std::size_t end = begin;
    for (std::size_t k = 0; k < count && end < text.size(); ++k) end = b.next(end);
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    forEachCharacter(text, [&out](std::string_view c) {
        out.push_back(c);
        return true;
    });
    return out;
}

void forEachCharacter(std::string_view text, const std::function<bool(std::string_view)>& visit) {
    Boundaries b(text);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t next = b.next(pos);
        if (!visit(text.substr(pos, next - pos))) return;
        pos = next;
    }
}

std::string prefixFittingBytes(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    Boundaries b(text);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t next = b.next(pos);
        if (next > maxBytes) break;
        pos = next;
    }
    return std::string(text.substr(0, pos));
}

} // namespace vesk::text
