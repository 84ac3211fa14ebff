#include "core/iso_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestra {
namespace {

// 2026-12-31 08:00:00 GMT, in ms since 1970 (the demo's moved feed ends there).
constexpr int64_t kMorning = 1798704000000;

IsoTimeForm exact() {
    return IsoTimeForm{};  // YYYY-MM-DDTHH:MM:SSZ
}
IsoTimeForm selection() {
    return kSelectionTimeForm;
}
IsoTimeForm feed() {
    return kFeedTimeForm;
}

struct Case {
    const char* text;
    IsoTimeForm (*form)();
    std::optional<int64_t> ms;
};

class IsoTimes : public ::testing::TestWithParam<Case> {};

TEST_P(IsoTimes, ReadAsTheFormSays) {
    EXPECT_EQ(read_iso_time_ms(GetParam().text, GetParam().form()), GetParam().ms)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsoTimes,
    ::testing::Values(Case{"2026-12-31T08:00:00Z", exact, kMorning},
                      Case{"2026-12-31T08:00:00", exact, std::nullopt},       // the Z is wanted
                      Case{"2026-12-31 08:00:00Z", exact, std::nullopt},      // no blank for the T
                      Case{"2026-12-31T08:00:60Z", exact, std::nullopt},      // no leap second
                      Case{"2026-12-31T08:00:00Zx", exact, std::nullopt},     // nothing after
                      Case{"2024-02-29T00:00:00Z", exact, 1709164800000},     // a leap day
                      Case{"2023-02-29T00:00:00Z", exact, std::nullopt},      // no such day
                      Case{"2026-12-31", selection, kMorning - 8 * 3600000},  // its midnight
                      Case{"2026-12-31z", selection, kMorning - 8 * 3600000},
                      Case{"2026-12-31t08:00:00", selection, kMorning},
                      Case{"2026-12-31 08:00:00z", selection, kMorning},
                      Case{"0999-12-31", selection, std::nullopt},  // before the earliest year
                      Case{"2026-12-31T08:00:00.25Z", feed, kMorning + 250},
                      Case{"2026-12-31 08:00:00", feed, kMorning},
                      Case{"2026-12-31T10:30:00+02:30", feed, kMorning},
                      Case{"2026-12-31T05:00:00-03:00", feed, kMorning},
                      Case{"2026-12-31T08:00:00.Z", feed, std::nullopt},  // a point and no digit
                      Case{"2026-12-31T08:00:00+2:30", feed, std::nullopt},
                      Case{"2026-12-31T08:00:00z", feed, std::nullopt},   // upper case only
                      Case{"2016-12-31T23:59:60Z", feed, 1483228800000},  // a leap second
                      Case{"2026-12-31", feed, std::nullopt}));

}  // namespace
}  // namespace kestra
