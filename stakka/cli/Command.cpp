// The two ways a subcommand reports a failure after parsing, both on one line of standard error.
#include "stakka/cli/Command.h"

#include <cmath>
#include <iostream>

namespace stakka {

CLI::Validator Command::positiveFinite() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0.0;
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
            if (!CLI::detail::lexical_cast(text, value) || !(value > 0.0 && value < 1.0)) {
                return "value " + text + " is not a number strictly between 0 and 1";
            }
            return {};
        },
        "LEVEL");
}

int Command::usageError(const std::string& message) const {
    std::cerr << "stakka " << name() << ": " << message << "\n";
    return 2;
}

int Command::failure(const std::string& message) const {
    std::cerr << "stakka " << name() << ": " << message << "\n";
    return 1;
}

}  // namespace stakka
