#include "DocumentRuntime/XML/XMLEvents.h"

namespace vesk::documents {

std::string_view localNameView(std::string_view qualifiedName) {
    // The last non-empty piece between colons.
    std::size_t end = qualifiedName.size();
    while (end > 0) {
        const std::size_t colon = qualifiedName.rfind(':', end - 1);
        const std::size_t begin = colon == std::string_view::npos ? 0 : colon + 1;
        if (begin < end) return qualifiedName.substr(begin, end - begin);
        if (colon == std::string_view::npos) break;
        end = colon;
    }
    return qualifiedName;
}

const XMLAttribute* findAttribute(std::span<const XMLAttribute> attributes, std::string_view qualifiedName) {
    // Names are a few characters long: compared here rather than by a call
    // to memcmp each.
    for (const XMLAttribute& attribute : attributes) {
        if (attribute.name.size() != qualifiedName.size()) continue;
        std::size_t i = 0;
        while (i < qualifiedName.size() && attribute.name[i] == qualifiedName[i]) ++i;
        if (i == qualifiedName.size()) return &attribute;
    }
    return nullptr;
}

void XMLContentText::begin(std::string& out) {
    out_ = &out;
    depth_ = 0;
    if (levels_.empty()) levels_.emplace_back();
    levels_[0].children.clear();
}

void XMLContentText::start() {
    ++depth_;
    if (levels_.size() <= depth_) levels_.resize(depth_ + 1);
    levels_[depth_].text.clear();
    levels_[depth_].children.clear();
}

void XMLContentText::characters(std::string_view text) {
    if (depth_ == 0) {
        out_->append(text);
    } else {
        levels_[depth_].text.append(text);
    }
}

bool XMLContentText::end() {
    if (depth_ == 0) {
        out_->append(levels_[0].children);
        out_ = nullptr;
        return true;
    }
    const Level& closed = levels_[depth_];
    std::string& parent = levels_[depth_ - 1].children;
    parent += closed.text;
    parent += closed.children;
    --depth_;
    return false;
}

} // namespace vesk::documents
