#include "Base/Concurrency/Cancellation.h"
#include "Base/Concurrency/SerialExecutor.h"
#include "Base/Core/Error.h"
#include "Base/Crypto/CryptoError.h"
#include "Base/Json/JsonError.h"
#include "Base/Text/Regex.h"
#include "Base/Text/TextError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vesk {
namespace {

// A raw table whose codes differ from the case names, so a code taken from
// the name instead of the table shows.
enum class SampleErrorCase { writeFailed, noFolder, unlisted };

constexpr std::pair<SampleErrorCase, std::string_view> kSampleErrorCaseRaw[] = {
    {SampleErrorCase::writeFailed, "write_failed"},
    {SampleErrorCase::noFolder, "no_config_folder"},
};

constexpr std::string_view toString(SampleErrorCase errorCase) { return rawCode(kSampleErrorCaseRaw, errorCase); }

class SampleError : public CaseError<SampleErrorCase> {
public:
    SampleError(Case errorCase, const std::string& message) : CaseError(errorCase, message) {}
    SampleError(Case errorCase, std::string code, const std::string& message)
        : CaseError(errorCase, std::move(code), message) {}
};

TEST(CaseError, CodeIsTheRawCodeOfTheCaseAndCatchesAsError) {
    try {
        throw SampleError(SampleError::Case::noFolder, "No folder.");
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), "no_config_folder");
        EXPECT_STREQ(error.what(), "No folder.");
        const auto* sample = dynamic_cast<const SampleError*>(&error);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->errorCase(), SampleErrorCase::noFolder);
    }
    EXPECT_EQ(SampleError(SampleError::Case::writeFailed, "x").code(), "write_failed");
}

TEST(CaseError, CarriedCodeIsKeptBesideTheCase) {
    const SampleError error(SampleError::Case::writeFailed, "peer_code", "From a peer.");
    EXPECT_EQ(error.code(), "peer_code");
    EXPECT_EQ(error.errorCase(), SampleErrorCase::writeFailed);
}

TEST(CaseError, CaseMissingFromItsTableIsAProgrammingError) {
    EXPECT_EQ(findRawCode(kSampleErrorCaseRaw, SampleErrorCase::unlisted), std::nullopt);
    EXPECT_THROW((void)SampleError(SampleError::Case::unlisted, "x"), std::logic_error);
}

// The machine codes of the house primitives' errors, as callers and stored
// diagnostics read them.
TEST(CaseError, BaseErrorCodes) {
    const std::pair<std::string_view, std::string_view> codes[] = {
        {toString(json::JsonErrorCase::malformed), "malformed"},
        {toString(json::JsonErrorCase::keyNotFound), "key_not_found"},
        {toString(json::JsonErrorCase::valueNotFound), "value_not_found"},
        {toString(json::JsonErrorCase::typeMismatch), "type_mismatch"},
        {toString(json::JsonErrorCase::dataCorrupted), "data_corrupted"},
        {toString(json::JsonErrorCase::invalidValue), "invalid_value"},
        {toString(crypto::CryptoErrorCase::authenticationFailure), "authentication_failure"},
        {toString(crypto::CryptoErrorCase::malformedInput), "malformed_input"},
        {toString(crypto::CryptoErrorCase::invalidKeySize), "invalid_key_size"},
        {toString(crypto::CryptoErrorCase::randomFailure), "random_failure"},
        {toString(crypto::CryptoErrorCase::libraryFailure), "library_failure"},
        {toString(RegexErrorCase::invalidPattern), "invalid_pattern"},
        {toString(RegexErrorCase::invalidTemplate), "invalid_template"},
        {toString(text::TextErrorCase::icuFailure), "icu_failure"},
        {toString(CancellationErrorCase::cancelled), "cancelled"},
        {toString(SerialExecutorErrorCase::executorShutDown), "executor_shut_down"},
    };
    for (const auto& [code, expected] : codes) EXPECT_EQ(code, expected);
    EXPECT_EQ(SerialExecutorError().code(), "executor_shut_down");
    EXPECT_EQ(text::TextError("x").code(), "icu_failure");
}

} // namespace
} // namespace vesk
