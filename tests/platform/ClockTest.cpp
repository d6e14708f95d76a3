// Tests of the date line: its layout, and that it names the moment it was taken in the local time
// zone, checked under two fixed zones by reading the text back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <ctime>
#include <optional>
#include <regex>
#include <string>

#include "stakka/platform/Clock.h"

namespace stakka {
namespace {

// Sets the process's time zone for the life of the object and restores the previous one.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* old = ::getenv("TZ")) previous = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (previous) {
            ::setenv("TZ", previous->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::optional<std::string> previous;
};

struct ZoneCase {
    const char* name;
    const char* zone;       // POSIX TZ value
    const char* shownAs;    // abbreviation the line must show
    long secondsEastOfUtc;  // offset of the zone's local time
};

TEST(ClockTest, DateLineNamesTheMomentInTheLocalZone) {
    const std::regex layout(
        "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] ([A-Z]+) [0-9]{4}");
    const ZoneCase cases[] = {
        {"universal time", "UTC0", "UTC", 0},
        {"five hours west", "EST5", "EST", -5 * 3600},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeZone zone(c.zone);
        const std::time_t before = std::time(nullptr);
        const std::string line = localDateTimeText();
        const std::time_t after = std::time(nullptr);

        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, layout)) << line;
        EXPECT_EQ(parts[3].str(), c.shownAs) << line;

        // Read the local fields back as if they were universal time, then undo the zone's offset.
        std::tm fields{};
        const std::string withoutZone = line.substr(0, 20) + line.substr(line.size() - 4);
        ASSERT_NE(::strptime(withoutZone.c_str(), "%a %b %d %H:%M:%S %Y", &fields), nullptr)
            << line;
        const std::time_t moment = ::timegm(&fields) - c.secondsEastOfUtc;
        EXPECT_GE(moment, before) << line;
        EXPECT_LE(moment, after) << line;
    }
}

}  // namespace
}  // namespace stakka
