// Names of the game phases, as they appear in results files.
#include "stakka/agent/GameRecord.h"

namespace stakka {

std::string_view GameRecord::phaseName(Phase phase) {
    switch (phase) {
        case Phase::explore:
            return "explore";
        case Phase::greedy:
            return "greedy";
        case Phase::eval:
            return "eval";
    }
    return "explore";
}

}  // namespace stakka
