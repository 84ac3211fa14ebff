// The raw message log's reader: records by their length headers, and a
// record cut short skipped without taking the records after it along.
#include "pager/raw_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestra {
namespace {

struct RawLogCase {
    std::string log;
    std::vector<std::string> messages;
    std::vector<RawLogGap> gaps;
};

class RawLogTest : public ::testing::TestWithParam<RawLogCase> {};

TEST_P(RawLogTest, ReadsTheWholeRecordsAndSkipsTheRest) {
    const RawLogCase& c = GetParam();
    const RawLogRecords r = read_raw_log(c.log);
    EXPECT_EQ(r.messages, c.messages);
    ASSERT_EQ(r.gaps.size(), c.gaps.size());
    for (size_t i = 0; i < c.gaps.size(); ++i) {
        EXPECT_EQ(r.gaps[i].at, c.gaps[i].at) << i;
        EXPECT_EQ(r.gaps[i].resumed_at, c.gaps[i].resumed_at) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawLogTest,
    ::testing::Values(RawLogCase{"", {}, {}}, RawLogCase{"<000>", {""}, {}},
                      RawLogCase{"<003>ab\n<001>\r", {"ab\n", "\r"}, {}},
                      // Bytes that look like a header inside a message are its bytes.
                      RawLogCase{"<010>x<003>abcy<000>", {"x<003>abcy", ""}, {}},
                      // The last record cut short.
                      RawLogCase{"<001>a<005>bc", {"a"}, {{6, 13}}},
                      // A record cut short in its bytes, then whole ones (a full disk, and
                      // space again): the next header is not taken for message bytes.
                      RawLogCase{"<001>a<005>bc<002>de<000>", {"a", "de", ""}, {{6, 13}}},
                      // A header cut short.
                      RawLogCase{"<001>a<0<001>b", {"a", "b"}, {{6, 8}}},
                      // A whole record with something else after it.
                      RawLogCase{"<003>abcX", {"abc"}, {{8, 9}}},
                      // Not a log at all.
                      RawLogCase{"hello", {}, {{0, 5}}}, RawLogCase{"<0a1>x", {}, {{0, 6}}}));

TEST(RawLog, AGapIsToldWithItsBytes) {
    EXPECT_EQ(
        raw_log_gap_text({6, 13}, 25),
        "bytes 6 to 12 hold no whole record (a record cut short): skipped to the next record");
    EXPECT_EQ(raw_log_gap_text({6, 13}, 13),
              "bytes 6 to 12 hold no whole record (a record cut short): skipped to its end");
    EXPECT_EQ(raw_log_header(7), "<007>");
}

}  // namespace
}  // namespace kestra
