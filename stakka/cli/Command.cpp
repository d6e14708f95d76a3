// The two ways a subcommand reports a failure after parsing, both on one line of standard error.
#include "stakka/cli/Command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>

#include "stakka/game/ContourStakka.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

// Holds the option checks, option registrations and error messages that subcommands share. A
// validator runs while the parser reads the command line and returns an empty string to accept a
// text or a message to reject it. The add functions bind an option to a variable the caller passes
// by reference, so that variable must still exist when parsing happens. The text of --jobs is
// bound with no check attached here; jobsOf turns it into a number afterwards, and gives none when
// the text is not acceptable.
CLI::Validator Command::positiveFinite() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0.0;
            // The isfinite test also turns away NaN, which would slip past the last test because
            // NaN <= 0.0 is false.
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value <= 0.0) {
                return "value " + text + " is not a finite number greater than 0";
            }
            return {};
        },
        "POSITIVE");
}

CLI::Validator Command::openFraction() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0.0;
            // Written as a negated conjunction so that NaN, for which both comparisons are false,
            // is rejected along with 0 and 1 themselves.
            if (!CLI::detail::lexical_cast(text, value) || !(value > 0.0 && value < 1.0)) {
                return "value " + text + " is not a number strictly between 0 and 1";
            }
            return {};
        },
        "LEVEL");
}

CLI::Validator Command::integerIn(long long low, long long high) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](std::string& text) -> std::string {
            const std::optional<long long> value = parseNumber<long long>(text);
            // True for an optional minus sign followed by at least one digit and nothing else. It
            // separates whole-number text that yielded no value, which gets the range message,
            // from text such as "6.5", "-" or an empty one, which is not an integer.
            const bool digits =
                text.find_first_not_of("0123456789", text.starts_with('-') ? 1 : 0) ==
                    std::string::npos &&
                text.size() > (text.starts_with('-') ? 1u : 0u);
            if (!value && !digits) {
                return "Value " + text + " is not an integer (" + range + ")";
            }
            if (!value || *value < low || *value > high) {
                return "Value " + text + " not in range " + range;
            }
            return {};
        },
        "[" + range + "]");
}

int Command::processors() {
    // The library may report 0 when the count is unknown, hence the floor of 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::optional<int> Command::jobsOf(const std::string& text) {
    if (text.empty()) return processors();
    const auto value = parseNumber<int>(text);
    if (!value || *value < 1 || *value > MAXJOBS) return std::nullopt;
    return value;
}

CLI::Option* Command::addJobs(std::string& jobs, const std::string& what) {
    return options()
        .add_option("--jobs", jobs,
                    what + ", 1 to " + std::to_string(MAXJOBS) + " [default: the machine's cores]")
        ->type_name("J");
}

CLI::Option* Command::addRuns(std::vector<std::string>& inputs, const std::string& help) {
    return options().add_option("RUN", inputs, help)->required();
}

// tolerance must hold its default on entry, because capture_default_str reads it during this call
// for the help text. The same goes for width, level and method below.
CLI::Option* Command::addTolerance(double& tolerance, const std::string& help) {
    return options()
        .add_option("--tolerance", tolerance, help)
        ->capture_default_str()
        ->check(positiveFinite());
}

CLI::Option* Command::addWidth(int& width, const std::string& what, const std::string& more) {
    return options()
        .add_option("--width", width,
                    what + ", " + std::to_string(ContourStakka::MINFULLWIDTH) + " to " +
                        std::to_string(ContourStakka::MAXFULLWIDTH) + more)
        ->capture_default_str()
        ->check(integerIn(ContourStakka::MINFULLWIDTH, ContourStakka::MAXFULLWIDTH));
}

CLI::Option* Command::addLevel(double& level, const std::string& help) {
    return options()
        .add_option("--level", level, help)
        ->capture_default_str()
        ->check(openFraction());
}

CLI::Option* Command::addInterval(std::string& method) {
    return options()
        .add_option("--interval", method,
                    "How the interval of a mean over seeds is made: t (Student's t) or bca (the "
                    "bias-corrected and accelerated bootstrap)")
        ->capture_default_str()
        ->check(CLI::IsMember({"t", "bca"}));
}

int Command::usageError(const std::string& message) const {
    std::cerr << "stakka " << name() << ": " << message << "\n";
    return 2;
}

int Command::failure(const std::string& message) const {
    note(message);
    return 1;
}

void Command::note(const std::string& message) const {
    std::cerr << "stakka " << name() << ": " << message << "\n";
}

}  // namespace stakka
