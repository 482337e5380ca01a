#include "VeskKit/Policies/Presentation/AppStateVisual.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskAuthorityManifest.h"
#include "VeskKit/Policies/TaskAuthority/GeneralWorkPlanRevision.h"
#include "VeskKit/Services/Config/AppChangelog.h"
#include "VeskKit/Services/Config/VeskConfig.h"
#include "VeskKit/Services/Hosted/FeatureRequestClient.h"
#include "VeskKit/Services/Hosted/ModelAccess.h"
#include "VeskKit/Services/Metering/AcceptanceRunLedger.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"
#include "VeskKit/Services/Secrets/KeychainStore.h"
#include "VeskKit/Services/Secrets/SecretsStore.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::kit {
namespace {

// The machine codes of the kit's errors, as diagnostics, the task records and
// the callers that map them to their own failures read them. Some are the
// case name, some snake case: each is written out here so a changed byte
// shows.
TEST(KitErrorCodes, EveryCaseKeepsItsCode) {
    using Failure = AcceptanceRunLedger::Failure;
    using Enrollment = ModelAccess::HostedEnrollmentError;
    using Client = FeatureRequestClient::ClientError;
    using Plan = GeneralTaskPlanError;
    using Authority = GeneralTaskAuthorityError;
    const std::vector<std::pair<std::string, std::string_view>> codes = {
        {SecretsStore::AccessError().code(), "providerKeysUnavailableInRelease"},
        {KeychainStore::KeychainError(-25300).code(), "unexpectedStatus"},
        {Enrollment::rejected(403).code(), "rejected"},
        {Enrollment::notConfigured().code(), "notConfigured"},
        {Enrollment::invalidResponse().code(), "invalidResponse"},
        {Client::http(500).code(), "http"},
        {Client::notConfigured().code(), "notConfigured"},
        {Client::invalidRequest().code(), "invalidRequest"},
        {Client::malformedResponse().code(), "malformedResponse"},
        {Client::responseTooLarge().code(), "responseTooLarge"},
        {AppChangelogError(AppChangelogError::Case::fileNotFound, "m").code(), "file_not_found"},
        {AppChangelogError(AppChangelogError::Case::readFailed, "m").code(), "read_failed"},
        {VeskConfigError(VeskConfigError::Case::noDataFolder, "m").code(), "no_data_folder"},
        {PrivateFilesError(PrivateFilesError::Case::createDirectoryFailed, "m", 13).code(), "create_directory_failed"},
        {PrivateFilesError(PrivateFilesError::Case::writeFailed, "m", 28).code(), "write_failed"},
        {Failure(Failure::Case::invalidLimit).code(), "invalidLimit"},
        {Failure(Failure::Case::changedApproval).code(), "changedApproval"},
        {Failure(Failure::Case::exhausted).code(), "exhausted"},
        {Failure(Failure::Case::invalidUsage).code(), "invalidUsage"},
        {Failure(Failure::Case::unsafeLedger).code(), "unsafeLedger"},
        {AppStateVisualEnvelopeError::unexpectedKind("chart").code(), "unexpectedKind"},
        {AppStateVisualEnvelopeError::invalidUTF8().code(), "invalidUTF8"},
        {Plan(Plan::Case::invalidRevision).code(), "invalidRevision"},
        {Plan(Plan::Case::duplicateStep).code(), "duplicateStep"},
        {Plan(Plan::Case::missingDependency).code(), "missingDependency"},
        {Plan(Plan::Case::cycle).code(), "cycle"},
        {Authority(Authority::Case::unsupportedVersion).code(), "unsupportedVersion"},
        {Authority(Authority::Case::invalidIdentity).code(), "invalidIdentity"},
        {Authority(Authority::Case::invalidResource).code(), "invalidResource"},
        {Authority(Authority::Case::invalidRule).code(), "invalidRule"},
        {Authority(Authority::Case::invalidBudget).code(), "invalidBudget"},
        {Authority(Authority::Case::invalidPresentation).code(), "invalidPresentation"},
        {Authority(Authority::Case::expired).code(), "expired"},
        {Authority(Authority::Case::notYetValid).code(), "notYetValid"},
        {Authority(Authority::Case::duplicateIdentity).code(), "duplicateIdentity"},
    };
    for (const auto& [code, expected] : codes) EXPECT_EQ(code, expected);
}

TEST(KitErrorCodes, MessagesNameTheCase) {
    EXPECT_STREQ(AcceptanceRunLedger::Failure(AcceptanceRunLedger::Failure::Case::exhausted).what(), "exhausted");
    EXPECT_STREQ(GeneralTaskPlanError(GeneralTaskPlanError::Case::cycle).what(), "general task plan rejected: cycle");
    EXPECT_STREQ(GeneralTaskAuthorityError(GeneralTaskAuthorityError::Case::notYetValid).what(),
                 "general task authority rejected: notYetValid");
    EXPECT_STREQ(ModelAccess::HostedEnrollmentError::rejected(403).what(),
                 "The hosted relay refused the enrolment with status 403.");
    EXPECT_STREQ(FeatureRequestClient::ClientError::http(500).what(),
                 "The feature-request service answered with status 500.");
}

} // namespace
} // namespace vesk::kit
