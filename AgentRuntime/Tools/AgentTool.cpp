#include "AgentRuntime/Tools/AgentTool.h"

#include "AgentRuntime/Tools/ToolCatalogue.h"

#include <stdexcept>

namespace vesk::agent {

CatalogueTool::CatalogueTool(std::string_view name) : entry_(ToolCatalogue::entry(name)) {
    if (!entry_) throw std::logic_error("no catalogue entry for tool " + std::string(name));
}

const std::string& CatalogueTool::name() const { return entry_->name; }
const std::string& CatalogueTool::description() const { return entry_->description; }
const std::string& CatalogueTool::inputSchemaJSON() const { return entry_->inputSchemaJSON; }
RiskTier CatalogueTool::tier() const { return entry_->tier; }

} // namespace vesk::agent
