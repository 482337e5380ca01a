#include "DocumentRuntime/Research/ResearchPackage.h"

#include "Base/Text/Unicode.h"
#include "DocumentRuntime/Package/OOXML.h"

namespace vesk::documents::researchpackage {

namespace {

void collect(const XMLNode& node, std::string_view name, std::vector<const XMLNode*>& out) {
    for (const XMLNode& child : node.children) {
        if (child.name == name) out.push_back(&child);
        collect(child, name, out);
    }
}

} // namespace

std::vector<const XMLNode*> descendants(const XMLNode& node, std::string_view name) {
    std::vector<const XMLNode*> out;
    collect(node, name, out);
    return out;
}

std::string text(crypto::ByteView bytes) {
    return vesk::text::validUTF8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string inlineStringCell(std::string_view address, std::string_view value, int style) {
    std::string xml = "<c r=\"" + std::string(address) + "\"";
    if (style >= 0) xml += " s=\"" + std::to_string(style) + "\"";
    return xml + " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + OOXML::escaped(value) + "</t></is></c>";
}

std::set<std::string> names(const BoundedZIP::Parts& parts) {
    std::set<std::string> out;
    for (const auto& [name, bytes] : parts) out.insert(name);
    return out;
}

} // namespace vesk::documents::researchpackage
