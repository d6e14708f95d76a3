// The local date and time through localtime_r, which, unlike localtime, shares no buffer between
// threads.
#include "stakka/platform/Clock.h"

#include <array>
#include <ctime>

namespace stakka {

std::string localDateTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 128> buffer{};
    const std::size_t length =
        std::strftime(buffer.data(), buffer.size(), "%a %b %d %H:%M:%S %Z %Y", &local);
    return std::string(buffer.data(), length);
}

}  // namespace stakka
