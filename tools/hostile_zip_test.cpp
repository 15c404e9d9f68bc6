// The builder never carries a ZIP that the extractor would refuse or could
// not decode to its declared sizes and CRCs: every hostile archive of the
// extractor's tests is refused, and --test reports it.
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/hostile_archives.h"
#include "testing/tool_test_support.h"

using namespace mksfxtest;

namespace {

const std::string kMksfx = MKSFX_PATH;

TEST(MksfxHostile, EveryZipTheExtractorRefusesIsRefused) {
    for (const sfxtest::HostileArchive& c : sfxtest::HostileArchives()) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        WriteFile(t / "stub", "stub");
        Sh("mkdir " + Q(t / "out"));
        ASSERT_TRUE(WriteFile(t / "hostile.zip", sfxtest::BuildArchive(c.archive).zip));
        Result r =
            Sh(Q(kMksfx) + " --stub " + Q(t / "stub") + " -o " + Q(t / "out/built") + " " + Q(t / "hostile.zip"));
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.builderMessage), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_TRUE(Listing(t / "out").empty()) << "something was left behind";

        Result test = Sh(Q(kMksfx) + " --test " + Q(t / "hostile.zip"));
        EXPECT_EQ(test.status, 2) << test.output;
        EXPECT_NE(test.output.find(c.builderMessage), std::string::npos) << test.output;
    }
}

}  // namespace
