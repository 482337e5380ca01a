#include "TaskRuntime/General/StoredGeneralTask.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Memory/SQLite/Database.h"
#include "TaskRuntime/Database/TaskPayloadColumn.h"
#include "TaskRuntime/General/GeneralTaskStoreError.h"

namespace vesk::tasks {

void to_json(nlohmann::json& j, const StoredGeneralTask& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, StoredGeneralTask& value) { json::decodeFields(j, value); }

namespace {

std::string textOf(const memory::DatabaseValue& value) {
    if (auto text = payloadText(value)) return std::move(*text);
    throw GeneralTaskStoreError(GeneralTaskStoreError::Case::corruptRecord);
}

} // namespace

std::optional<GeneralTaskRow> fetchGeneralTaskRow(memory::Database& db, const UUID& id) {
    return db.fetchOne("SELECT id, phase, revision, generation, payload FROM general_tasks WHERE id = ?",
                       {id.uuidString()}, [](const memory::Row& row) {
                           using Corrupt = GeneralTaskStoreError;
                           GeneralTaskRow out;
                           try {
                               out.id = row.text("id");
                               const auto phase = generalTaskPhaseFromString(row.text("phase"));
                               if (!phase) throw Corrupt(Corrupt::Case::corruptRecord);
                               out.phase = *phase;
                               out.revision = row.int64("revision");
                               out.generation = row.int64("generation");
                               out.task = json::decode<StoredGeneralTask>(json::parse(textOf(row.value("payload"))));
                           } catch (const GeneralTaskStoreError&) {
                               throw;
                           } catch (const std::exception&) {
                               throw Corrupt(Corrupt::Case::corruptRecord);
                           }
                           if (out.revision < 1 || out.generation < 1 ||
                               static_cast<std::uint64_t>(out.revision) != out.task.revision ||
                               static_cast<std::uint64_t>(out.generation) != out.task.generation ||
                               out.phase != out.task.phase) {
                               throw Corrupt(Corrupt::Case::corruptRecord);
                           }
                           return out;
                       });
}

std::optional<GeneralTaskStepRow> fetchGeneralTaskStepRow(memory::Database& db, const UUID& id) {
    return db.fetchOne("SELECT id, run_id, phase, current_attempt_id FROM general_task_steps WHERE id = ?",
                       {id.uuidString()}, [](const memory::Row& row) {
                           return GeneralTaskStepRow{row.text("id"), row.text("run_id"), row.text("phase"),
                                                     row.optionalText("current_attempt_id")};
                       });
}

} // namespace vesk::tasks
