#include "VeskKit/Text/Characters.h"

#include "VeskKit/Text/IcuSupport.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <climits>
#include <memory>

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

/// Walks character boundaries of a UTF-8 text, forwards or backwards, from a
/// known boundary.
///
/// ASCII needs no tables: a boundary always falls before an ASCII character
/// that follows an ASCII character, except inside "\r\n" (no ASCII character
/// extends, prepends or joins). Only around non-ASCII bytes is ICU consulted;
/// it reads the UTF-8 directly, so its positions are byte offsets.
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
        if (isAscii(pos)) {
            std::size_t candidate = pos + 1;
            if (text_[pos] == '\r' && candidate < size && text_[candidate] == '\n') ++candidate;
            if (candidate >= size || isAscii(candidate)) return candidate;
        }
        icu::BreakIterator& it = attach();
        const int32_t found = (icuAt_ == pos) ? it.next() : it.following(static_cast<int32_t>(pos));
        return settle(found, size);
    }

    /// The boundary before `pos` (a boundary > 0).
    std::size_t previous(std::size_t pos) {
        if (isAscii(pos - 1)) {
            std::size_t candidate = pos - 1;
            if (text_[candidate] == '\n' && candidate > 0 && text_[candidate - 1] == '\r') --candidate;
            if (candidate == 0 || isAscii(candidate - 1)) return candidate;
        }
        icu::BreakIterator& it = attach();
        const int32_t found = (icuAt_ == pos) ? it.previous() : it.preceding(static_cast<int32_t>(pos));
        return settle(found, 0);
    }

private:
    bool isAscii(std::size_t i) const { return static_cast<unsigned char>(text_[i]) < 0x80; }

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
