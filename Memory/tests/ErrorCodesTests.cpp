#include "Memory/Export/FileError.h"
#include "Memory/Frames/FrameStore.h"
#include "Memory/Knowledge/Embedder.h"
#include "Memory/SQLite/SQLiteError.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::memory {
namespace {

// The machine codes of the memory layers' errors, as the store's callers and
// diagnostics read them; each written out so a changed byte shows.
TEST(MemoryErrorCodes, EveryCaseKeepsItsCode) {
    const std::vector<std::pair<std::string, std::string_view>> codes = {
        {RecordNotFoundError("cards", "id = 1").code(), "record_not_found"},
        {DatabaseDecodingError("kind", "unknown value").code(), "decoding_failed"},
        {FrameStoreError(FrameStoreError::Case::masterKeyUnavailable).code(), "masterKeyUnavailable"},
        {FrameStoreError(FrameStoreError::Case::corruptFile).code(), "corruptFile"},
        {FrameStoreError(FrameStoreError::Case::invalidPath).code(), "invalidPath"},
        {EmbeddingUnavailable(EmbeddingUnavailable::Case::modelUnavailable).code(), "modelUnavailable"},
        {EmbeddingUnavailable(EmbeddingUnavailable::Case::unsupportedInput).code(), "unsupportedInput"},
        {EmbeddingUnavailable(EmbeddingUnavailable::Case::invalidVector).code(), "invalidVector"},
        {FileError(FileError::Case::fileWriteFileExists, "f").code(), "fileWriteFileExists"},
        {FileError(FileError::Case::fileWriteInvalidFileName, "f").code(), "fileWriteInvalidFileName"},
        {FileError(FileError::Case::fileWriteUnknown, "f").code(), "fileWriteUnknown"},
        {FileError(FileError::Case::fileReadInvalidFileName, "f").code(), "fileReadInvalidFileName"},
        {FileError(FileError::Case::fileReadUnsupportedScheme, "f").code(), "fileReadUnsupportedScheme"},
        {FileError(FileError::Case::fileReadCorruptFile, "f").code(), "fileReadCorruptFile"},
    };
    for (const auto& [code, expected] : codes) EXPECT_EQ(code, expected);
    EXPECT_STREQ(RecordNotFoundError("cards", "id = 1").what(), "Key not found in table cards: id = 1");
    EXPECT_STREQ(EmbeddingUnavailable(EmbeddingUnavailable::Case::invalidVector).what(),
                 "No embedding is available: invalidVector.");
}

TEST(MemoryErrorCodes, SQLiteErrorCaseIsThePrimaryCodeNamedInSnakeCase) {
    const std::pair<int, std::string_view> codes[] = {
        {SQLITE_ERROR, "error"},       {SQLITE_INTERNAL, "internal"},   {SQLITE_PERM, "perm"},
        {SQLITE_ABORT, "abort"},       {SQLITE_BUSY, "busy"},           {SQLITE_LOCKED, "locked"},
        {SQLITE_NOMEM, "nomem"},       {SQLITE_READONLY, "readonly"},   {SQLITE_INTERRUPT, "interrupt"},
        {SQLITE_IOERR, "ioerr"},       {SQLITE_CORRUPT, "corrupt"},     {SQLITE_NOTFOUND, "notfound"},
        {SQLITE_FULL, "full"},         {SQLITE_CANTOPEN, "cantopen"},   {SQLITE_PROTOCOL, "protocol"},
        {SQLITE_SCHEMA, "schema"},     {SQLITE_TOOBIG, "toobig"},       {SQLITE_CONSTRAINT, "constraint"},
        {SQLITE_MISMATCH, "mismatch"}, {SQLITE_MISUSE, "misuse"},       {SQLITE_AUTH, "auth"},
        {SQLITE_RANGE, "range"},       {SQLITE_NOTADB, "notadb"},
        // Primary codes this layer does not name keep their number.
        {SQLITE_NOTICE, "sqlite_27"},  {SQLITE_WARNING, "sqlite_28"},
    };
    for (const auto& [resultCode, code] : codes) {
        const SQLiteError error(resultCode, "m");
        EXPECT_EQ(error.code(), code) << resultCode;
        EXPECT_EQ(static_cast<int>(error.errorCase()), resultCode);
    }
    const SQLiteError extended(SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed", "DELETE FROM t");
    EXPECT_EQ(extended.code(), "constraint");
    EXPECT_EQ(extended.errorCase(), SQLiteError::Case::constraint);
    EXPECT_EQ(extended.resultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    EXPECT_STREQ(extended.what(), "SQLite error 787: FOREIGN KEY constraint failed - while executing `DELETE FROM t`");
}

} // namespace
} // namespace vesk::memory
