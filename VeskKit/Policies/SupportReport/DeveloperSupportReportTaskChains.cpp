// The task-chain section of the developer support report.
#include "VeskKit/Policies/SupportReport/DeveloperSupportReportFormatter.h"

#include "VeskKit/Policies/SupportReport/SupportReportLines.h"

#include "VeskKit/Services/Diagnostics/DeveloperTaskTimeline.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace vesk::kit {

namespace {

using Formatter = DeveloperSupportReportFormatter;
using Group = Formatter::ReportGroup;
using Events = std::vector<DeveloperTaskEvent>;

constexpr std::string_view kDash = " — ";
constexpr std::string_view kBoundary = "Computer-use navigation boundary";
constexpr std::string_view kUnconfirmed = "Navigation remains unconfirmed";

struct TaskChain {
    std::string id;
    Events events;
    std::int64_t startedAt = 0;
};

std::vector<TaskChain> chainsOf(const Events& events) {
    std::map<std::string, Events> byTask;
    for (const auto& event : events) byTask[event.taskID].push_back(event);
    std::vector<TaskChain> chains;
    for (auto& [id, list] : byTask) {
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.ts < b.ts; });
        const auto accepted = std::find_if(list.begin(), list.end(), [](const DeveloperTaskEvent& e) {
            return e.stage == DeveloperTaskStage::accepted;
        });
        const std::int64_t startedAt = accepted != list.end() ? accepted->ts : list.front().ts;
        chains.push_back(TaskChain{id, std::move(list), startedAt});
    }
    std::stable_sort(chains.begin(), chains.end(), [](const TaskChain& a, const TaskChain& b) {
        return a.startedAt != b.startedAt ? a.startedAt < b.startedAt : a.id < b.id;
    });
    return chains;
}

void addAcceptedRequest(std::vector<std::string>& lines, const TaskChain& chain) {
    const auto accepted = std::find_if(chain.events.begin(), chain.events.end(), [](const DeveloperTaskEvent& e) {
        return e.stage == DeveloperTaskStage::accepted;
    });
    if (accepted == chain.events.end()) {
        lines.push_back("Missing accepted request: these events have no recorded literal acceptance.");
        return;
    }
    lines.push_back(Formatter::section("Accepted request", {Formatter::taskGroup(*accepted, 4000)}, 5120,
                                       "accepted request fields", false));
    if (!accepted->phaseLedger.empty()) {
        lines.push_back(
            "[Request phase ledger] Inclusive durations of finished spans. Model starts count logical hops.");
        for (const auto operation : kAllDeveloperTaskSpanOperations) {
            const auto found = accepted->phaseLedger.find(operation);
            if (found == accepted->phaseLedger.end()) continue;
            lines.push_back("operation=" + std::string(toString(operation)) +
                            " started=" + std::to_string(found->second.started) +
                            " finished=" + std::to_string(found->second.finished) +
                            " elapsed_ms=" + supportreport::fixed3(found->second.milliseconds));
        }
    }
    std::vector<std::pair<std::string, DeveloperTaskEvent::PhaseTotal>> lanes;
    for (const auto& [lane, total] : accepted->modelLanes) lanes.emplace_back(std::string(toString(lane)), total);
    std::sort(lanes.begin(), lanes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [lane, total] : lanes) {
        lines.push_back("model_lane=" + lane + " hops=" + std::to_string(total.started) +
                        " finished=" + std::to_string(total.finished) +
                        " elapsed_ms=" + supportreport::fixed3(total.milliseconds));
    }
    if (!accepted->detail || accepted->detail->empty()) {
        lines.push_back("Missing accepted request text: acceptance exists without a literal transcript.");
    }
}

const DeveloperTaskEvent* terminalOf(const Events& events) {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (isTerminal(it->stage)) return &*it;
    }
    return nullptr;
}

void addFailedStages(std::vector<std::string>& lines, const Events& candidates) {
    lines.push_back("\n[Task stages]\nAll retained failed-task stages, chronological; long row fields may be clipped.");
    const std::size_t n = candidates.size();
    const std::size_t rowBudget = n > 376 ? 48 : 18432 / std::max<std::size_t>(n, 1) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& event = candidates[i];
        const std::string prefix = "- " + Formatter::timestamp(event.ts) + " stage_index=" + std::to_string(i) +
                                   " [" + std::string(toString(event.stage)) + "] ";
        std::string body = event.title + " ";
        if (event.errorCode) body += "error_code=" + *event.errorCode + " ";
        body += event.detail.value_or("");
        body += " ";
        if (event.execution) body += event.execution->detail();
        const std::size_t room = rowBudget > prefix.size() ? rowBudget - prefix.size() : 0;
        lines.push_back(prefix + Formatter::clippedUTF8(body, room < 17 ? 16 : room));
    }
}

void addChain(std::vector<std::string>& lines, const TaskChain& chain) {
    lines.push_back("\nTask: " + Formatter::clippedUTF8(chain.id, 128));
    addAcceptedRequest(lines, chain);

    const DeveloperTaskEvent* terminal = terminalOf(chain.events);
    if (terminal) {
        lines.push_back(Formatter::section("Terminal outcome", {Formatter::taskGroup(*terminal, 4000)}, 3072,
                                           "terminal fields", false));
    } else {
        lines.push_back("Missing terminal outcome: pending or terminal receipt unavailable; success is not inferred.");
    }

    Events candidates;
    for (const auto& event : chain.events) {
        if (event.stage != DeveloperTaskStage::accepted && !isTerminal(event.stage)) candidates.push_back(event);
    }
    const Events causal = DeveloperTaskTimeline::causalEvents(candidates, 10);

    const auto guard = std::find_if(candidates.begin(), candidates.end(), [](const DeveloperTaskEvent& e) {
        return e.errorCode && (e.title == kBoundary || e.title == kUnconfirmed);
    });
    if (guard == candidates.end() && terminal && terminal->stage == DeveloperTaskStage::failed &&
        std::any_of(candidates.begin(), candidates.end(), [](const DeveloperTaskEvent& e) {
            return e.title == kBoundary || e.title == "Navigation verified";
        })) {
        lines.push_back("First blocked navigation guard unavailable in this trace.");
    }

    if (!causal.empty()) {
        std::vector<Group> groups;
        for (const auto& event : causal) {
            Group group = Formatter::taskGroup(event, 1800);
            if (guard != candidates.end() && event == *guard) {
                group.text = "[First blocked navigation guard] " + group.text;
            }
            groups.push_back(std::move(group));
        }
        lines.push_back(Formatter::section("Causal evidence", groups, 8192, "causal events", false, 10));
    }

    const bool failed = std::any_of(chain.events.begin(), chain.events.end(), [](const DeveloperTaskEvent& e) {
        return e.stage == DeveloperTaskStage::failed;
    });
    if (failed) {
        addFailedStages(lines, candidates);
        return;
    }
    std::vector<Group> groups;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (std::find(causal.begin(), causal.end(), *it) != causal.end()) continue;
        groups.push_back(Formatter::taskGroup(*it, 4000));
    }
    lines.push_back(Formatter::section("Task stages", groups, 3072, "older task stages", true, 16));
}

} // namespace

Group Formatter::taskGroup(const DeveloperTaskEvent& event, std::size_t detailBytes) {
    Group group;
    if (event.title.size() > 512 || (event.detail && event.detail->size() > detailBytes)) group.clipped = true;
    group.text = "- " + timestamp(event.ts) + " [" + std::string(toString(event.stage)) +
                 "] task=" + clippedUTF8(event.taskID, 128) + " " + clippedUTF8(event.title, 512);
    if (event.errorCode) group.text += " error_code=" + *event.errorCode;
    if (event.correlationID) group.text += " request_id=" + *event.correlationID;
    if (event.detail) group.text += std::string(kDash) + clippedUTF8(*event.detail, detailBytes);
    if (event.execution) group.text += std::string(kDash) + event.execution->detail();
    return group;
}

std::string Formatter::taskChainSection(const std::vector<DeveloperTaskEvent>& events) {
    std::vector<std::string> lines{
        "",
        "[Correlated accepted-task chains]",
        "Newest six task chains, chronological; each reserves its own accepted request and terminal outcome.",
        "Unclassified diagnostic prose is omitted; unavailable fields remain unavailable.",
    };
    if (events.empty()) {
        lines.push_back("Missing accepted request: no correlated task chain is available in this process.");
        return supportreport::joined(lines);
    }
    auto chains = chainsOf(events);
    if (chains.size() >= 7) {
        lines.push_back(std::to_string(chains.size() - 6) + " older correlated task chains omitted.");
        chains.erase(chains.begin(), chains.end() - 6);
    }
    for (const auto& chain : chains) addChain(lines, chain);
    return redactedDiagnosticText(supportreport::joined(lines));
}

} // namespace vesk::kit
