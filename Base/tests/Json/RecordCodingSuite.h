#pragma once

// The checks of RecordCodingChecks.h as one typed test suite, for a test file
// that describes each of its records by a traits type:
//
//     struct EdgeTraits {
//         using Record = Edge;
//         static Record full();     // every optional present
//         static Record minimal();
//         static constexpr std::string_view kFullJson = ...;
//         static constexpr std::string_view kMinimalJson = ...;
//         static std::vector<KeyExpectation> keys();
//         // Optional: values the reader refuses, each with its error;
//         // records without them are covered by the key rules alone.
//         static std::vector<RejectedValue> rejected();
//         // Optional: the writer options the record is stored with
//         // (canonical when left out).
//         static constexpr WriteOptions kWriteOptions = WriteOptions::prettySorted();
//         // Optional: the full record's text written in field order.
//         static constexpr std::string_view kOrderedFullJson = ...;
//     };
//     INSTANTIATE_TYPED_TEST_SUITE_P(Graph, RecordCoding, ::testing::Types<EdgeTraits, ...>);

#include "Base/tests/Json/RecordCodingChecks.h"

#include <gtest/gtest.h>

namespace vesk::json::testing {

template <class Traits>
constexpr WriteOptions recordWriteOptions() {
    if constexpr (requires { Traits::kWriteOptions; }) {
        return Traits::kWriteOptions;
    } else {
        return WriteOptions::canonical();
    }
}

template <class Traits>
class RecordCoding : public ::testing::Test {};

TYPED_TEST_SUITE_P(RecordCoding);

TYPED_TEST_P(RecordCoding, WritesAndReadsTheExactText) {
    expectGoldenTexts(TypeParam::full(), TypeParam::kFullJson, TypeParam::minimal(), TypeParam::kMinimalJson,
                      recordWriteOptions<TypeParam>());
    if constexpr (requires { TypeParam::kOrderedFullJson; }) {
        EXPECT_EQ(write(OrderedValue(TypeParam::full()), WriteOptions::inOrder()), TypeParam::kOrderedFullJson);
    }
}

TYPED_TEST_P(RecordCoding, ReadsEveryKeyByItsRule) { expectKeyRules(TypeParam::full(), TypeParam::keys()); }

TYPED_TEST_P(RecordCoding, FieldListNamesTheKeysWithTheirRules) {
    expectFieldList<typename TypeParam::Record>(TypeParam::keys());
}

TYPED_TEST_P(RecordCoding, RejectsWhatItCannotRead) {
    if constexpr (requires { TypeParam::rejected(); }) {
        expectRejectedValues(TypeParam::full(), TypeParam::rejected());
    } else {
        GTEST_SKIP() << "no rejected values listed beyond the key rules";
    }
}

REGISTER_TYPED_TEST_SUITE_P(RecordCoding, WritesAndReadsTheExactText, ReadsEveryKeyByItsRule,
                            FieldListNamesTheKeysWithTheirRules, RejectsWhatItCannotRead);

} // namespace vesk::json::testing
