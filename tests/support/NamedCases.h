// Names for the cases of parameterised tests, so that the test listing reads
// "Wells/EncodingTest.CodesTheBottomTwoRows/full_region # GetParam() = full region" rather than the
// bytes of the case. A case type has a `name` field; give it a PrintTo that prints the name, and
// pass CaseName as the name generator of INSTANTIATE_TEST_SUITE_P.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace stakka::testing {

// The case's name with every character that a test name may not hold replaced by '_'.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    }
};

}  // namespace stakka::testing
