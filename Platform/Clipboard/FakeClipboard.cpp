#include "Platform/Clipboard/Clipboard.h"

namespace vesk::platform {

void FakeClipboard::clearContents() {
    std::lock_guard lock(mutex_);
    calls_.push_back("clear");
    contents_.reset();
}

bool FakeClipboard::setString(const std::string& text) {
    std::lock_guard lock(mutex_);
    calls_.push_back("set");
    if (refusesWrites_) return false;
    contents_ = text;
    return true;
}

std::optional<std::string> FakeClipboard::string() {
    std::lock_guard lock(mutex_);
    calls_.push_back("read");
    if (replacement_) {
        contents_ = *replacement_;
        replacement_.reset();
    }
    return contents_;
}

void FakeClipboard::setRefusesWrites(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesWrites_ = refuses;
}

void FakeClipboard::replaceBeforeNextRead(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    replacement_ = std::move(text);
}

std::optional<std::string> FakeClipboard::contents() const {
    std::lock_guard lock(mutex_);
    return contents_;
}

std::vector<std::string> FakeClipboard::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace vesk::platform
