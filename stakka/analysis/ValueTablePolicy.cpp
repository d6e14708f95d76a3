// The tie rule is the player's own (ContourRLGuru::greedy), step for step, on the values in the
// merged list's order, and its constants are the player's; the merge keeps, like the player's, the
// larger value of a placement met again. A sub-well's code is cut from the whole well's code: bit
// k of a well of W columns is cell (HEIGHT - 2) x W + k, so the sub-well at column s takes bits s
// to s + C - 1 (the upper coded row) and W + s to W + s + C - 1 (the bottom row).
#include "stakka/analysis/ValueTablePolicy.h"

#include <stdexcept>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/game/BoardGeometry.h"

namespace stakka {

namespace {

constexpr int NARROWEST = 6;  // the coded widths a value table may have
constexpr int WIDEST = ContourStakka::MAXFULLWIDTH;

// The columns of a transition table's well (its codes are 4^columns), or 0 for no width of
// NARROWEST to WIDEST.
int widthOf(const TransitionTable& table) {
    for (int width = NARROWEST; width <= WIDEST; ++width) {
        // A well of C columns has 2^(2C) codes: 4096 is recognised as 6 columns, 16384 as 7.
        if (table.codes() == 1 << (2 * width)) return width;
    }
    return 0;
}

std::size_t entriesOf(int codedWidth, int types) {
    return static_cast<std::size_t>(ContourRLGuru::tableEntries(codedWidth, types));
}

}  // namespace

// The entry count, 4^C x types x 4 x C, grows with C, so at most one width matches. With 7 types,
// 6 columns take 4096 x 7 x 4 x 6 = 688128 entries.
std::optional<int> ValueTablePolicy::codedWidthOf(std::size_t length, int types) {
    for (int width = NARROWEST; width <= WIDEST; ++width) {
        if (length == entriesOf(width, types)) return width;
    }
    return std::nullopt;
}

// With a coded width given, the length must be exactly that width's. Without one, the width is
// worked out from the length and must then fit into the well. No text means the table can be used.
std::optional<std::string> ValueTablePolicy::problem(std::size_t length, int types, int wellWidth,
                                                     std::optional<int> codedWidth) {
    if (codedWidth) {
        // The player's own check of the widths comes first, so the expected size is worked out
        // only for a coded width it accepts.
        if (const auto refused =
                ContourRLGuru::tableProblem(wellWidth, *codedWidth, types, std::nullopt)) {
            return refused;
        }
        const std::size_t expected = entriesOf(*codedWidth, types);
        if (length != expected) {
            return "a value table of " + std::to_string(length) + " entries, not the " +
                   std::to_string(expected) + " of coded width " + std::to_string(*codedWidth) +
                   " (4^C board codes x " + std::to_string(types) +
                   " pieces x 4 rotations x C "
                   "columns)";
        }
        return std::nullopt;
    }
    const std::optional<int> found = codedWidthOf(length, types);
    if (!found) {
        return "a value table of " + std::to_string(length) + " entries fits no coded width of " +
               std::to_string(NARROWEST) + " to " + std::to_string(WIDEST) +
               " columns (4^C board codes x " + std::to_string(types) +
               " pieces x 4 rotations x C columns: " + std::to_string(entriesOf(NARROWEST, types)) +
               " for 6)";
    }
    if (*found > wellWidth) {
        return "a value table of coded width " + std::to_string(*found) + " (" +
               std::to_string(length) + " entries), wider than the well of " +
               std::to_string(wellWidth) + " columns";
    }
    return std::nullopt;
}

std::vector<double> ValueTablePolicy::choiceProbabilities(std::span<const double> values) {
    std::vector<double> probabilities;
    std::vector<std::size_t> ties;
    choiceProbabilities(values, probabilities, ties);
    return probabilities;
}

// One pass that restarts the tie list whenever a value exceeds the best so far, even by less than
// FLOATERR. The result therefore depends on the order: 5 followed by 5 + FLOATERR / 2 leaves only
// the second, while the reverse order ties both. Sorting the values or finding the maximum first
// would change the choice. The two vectors are the caller's, so repeated calls can reuse their
// memory.
void ValueTablePolicy::choiceProbabilities(std::span<const double> values,
                                           std::vector<double>& probabilities,
                                           std::vector<std::size_t>& ties) {
    probabilities.assign(values.size(), 0.0);
    ties.clear();
    if (values.empty()) return;
    double best = -static_cast<double>(ContourRLGuru::MASSIVE);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (v > best) {
            best = v;
            ties.assign(1, i);
        } else if (v > best - ContourRLGuru::FLOATERR && v < best + ContourRLGuru::FLOATERR) {
            ties.push_back(i);
        }
    }
    // Nothing was listed, as when all values are NaN, for which every comparison is false, or lie
    // far below -MASSIVE. The first placement is then taken for certain.
    if (ties.empty()) {
        probabilities[0] = 1.0;
        return;
    }
    // Tied placements share the chance evenly, 0.5 each for two.
    for (const std::size_t i : ties) probabilities[i] = 1.0 / static_cast<double>(ties.size());
}

ValueTablePolicy::ValueTablePolicy(int wellWidth, const TransitionTable& coded,
                                   std::span<const double> table)
    : columns(wellWidth), codedColumns(widthOf(coded)), codedTable(coded), values(table) {
    // The width limit also bounds the shift by 2 * columns in rate.
    if (codedColumns == 0 || codedColumns > columns || columns > WIDEST) {
        throw std::invalid_argument("the coded transition table is no well of 6 to " +
                                    std::to_string(columns) + " columns");
    }
    // Passing the coded width demands the exact length for it, which keeps the index computed in
    // rate inside the table.
    if (const auto refused = problem(values.size(), coded.types(), columns, codedColumns)) {
        throw std::invalid_argument(*refused);
    }
}

// Rates each placement of the whole well through the sub-wells that contain it, keeping the
// largest value. slots needs an entry for every rotation at every column, all zero on entry, and
// is handed back all zero. An unknown code or type leaves out empty.
void ValueTablePolicy::rate(std::uint32_t code, int type, std::vector<Rated>& out,
                            std::vector<int>& slots) const {
    out.clear();
    const std::uint32_t wellCodes = 1U << (2 * columns);
    if (code >= wellCodes || type < 0 || type >= codedTable.types()) return;
    const auto codes = static_cast<std::size_t>(codedTable.codes());
    const auto types = static_cast<std::size_t>(codedTable.types());
    const BoardGeometry subWell(codedColumns);
    const BoardGeometry wholeWell(columns);
    const std::uint32_t mask = (1U << codedColumns) - 1;
    for (int well = 0; well + codedColumns <= columns; ++well) {
        // In a well of 10 columns with 6 coded, the sub-well at column 2 takes bits 2 to 7 as its
        // bits 0 to 5, and bits 12 to 17 as its bits 6 to 11.
        const std::uint32_t subCode =
            ((code >> well) & mask) | (((code >> (columns + well)) & mask) << codedColumns);
        for (const Placement& placement : codedTable.candidates(static_cast<int>(subCode), type)) {
            // The value table is laid out for the coded width, so the action comes from the
            // sub-well's geometry. The whole well's geometry serves only for slots.
            const auto action =
                static_cast<std::size_t>(subWell.action(placement.rot, placement.mov));
            // The code after the landing varies fastest, then the type, then the action. With 4096
            // codes and 7 types, next 5, type 2 and action 3 give 5 + 4096 x (2 + 7 x 3) = 94213.
            const double value =
                values[placement.next + codes * (static_cast<std::size_t>(type) + types * action)];
            // Columns in the coded table count from the sub-well's left edge: 3 in the sub-well at
            // 2 is column 5 of the well.
            const int column = well + placement.mov;
            int& slot = slots[static_cast<std::size_t>(wholeWell.action(placement.rot, column))];
            // A slot holds the placement's position in out plus one, so 0 means not met yet. A
            // larger value met later replaces the old one in place, which keeps the order of first
            // meeting that the tie rule depends on.
            if (slot == 0) {
                out.push_back({.rot = placement.rot, .column = column, .value = value});
                slot = static_cast<int>(out.size());
            } else if (value > out[static_cast<std::size_t>(slot - 1)].value) {
                out[static_cast<std::size_t>(slot - 1)].value = value;
            }
        }
    }
    // Only the entries used are reset, which costs less than clearing the whole array for every
    // code and type.
    for (const Rated& entry : out)
        slots[static_cast<std::size_t>(wholeWell.action(entry.rot, entry.column))] = 0;
}

std::vector<ValueTablePolicy::Rated> ValueTablePolicy::rated(std::uint32_t code, int type) const {
    std::vector<Rated> out;
    std::vector<int> slots(static_cast<std::size_t>(ContourRLGuru::ORIENTATIONS * columns), 0);
    rate(code, type, out, slots);
    return out;
}

// Carries the chances from the order of the rated list over to the order of candidates. The tie
// rule must run on the rated list, since its outcome depends on order. If only rotation 1 at
// column 4 is chosen and the candidates are (0, 3) and (1, 4), out becomes 0, 1. Candidates that
// were not rated keep 0.
void ValueTablePolicy::choose(const std::vector<Rated>& list, std::span<const Placement> candidates,
                              std::vector<int>& slots, Scratch& scratch,
                              std::vector<double>& out) const {
    scratch.values.clear();
    for (const Rated& entry : list) scratch.values.push_back(entry.value);
    choiceProbabilities(scratch.values, scratch.chosen, scratch.ties);
    const std::vector<double>& chosen = scratch.chosen;
    out.assign(candidates.size(), 0.0);
    // Placements outside the well give null, so they are neither written nor read as an index.
    const auto slotOf = [&](int rot, int column) -> int* {
        if (rot < 0 || rot >= ContourRLGuru::ORIENTATIONS || column < 0 || column >= columns)
            return nullptr;
        return &slots[static_cast<std::size_t>(BoardGeometry(columns).action(rot, column))];
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (int* const slot = slotOf(candidates[i].rot, candidates[i].mov))
            *slot = static_cast<int>(i) + 1;
    }
    // The error is only noted here and thrown after the slots are cleared, so the caller's array
    // is all zero again even when the exception leaves.
    const Rated* unlisted = nullptr;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int* const slot = slotOf(list[i].rot, list[i].column);
        if (slot == nullptr || *slot == 0) {
            unlisted = &list[i];
            break;
        }
        out[static_cast<std::size_t>(*slot - 1)] = chosen[i];
    }
    for (const Placement& candidate : candidates) {
        if (int* const slot = slotOf(candidate.rot, candidate.mov)) *slot = 0;
    }
    if (unlisted != nullptr) {
        throw std::logic_error("the player rates rotation " + std::to_string(unlisted->rot) +
                               " at column " + std::to_string(unlisted->column) +
                               ", which the whole well does not list");
    }
}

std::vector<double> ValueTablePolicy::probabilities(std::uint32_t code, int type,
                                                    std::span<const Placement> candidates) const {
    std::vector<Rated> list;
    // One array serves both calls below, since rate returns it all zero and choose expects it so.
    std::vector<int> slots(static_cast<std::size_t>(ContourRLGuru::ORIENTATIONS * columns), 0);
    Scratch scratch;
    std::vector<double> out;
    rate(code, type, list, slots);
    choose(list, candidates, slots, scratch, out);
    return out;
}

// Walks the codes the player itself can reach from start and records its choice for each type
// there. Placements with no chance are not followed, so codes reached only through them stay
// undecided, as does the whole policy for a start outside the table.
Policy ValueTablePolicy::policy(const TransitionTable& well, int start) const {
    if (widthOf(well) != columns || well.types() != codedTable.types()) {
        throw std::invalid_argument("the transition table is not the one of the well of " +
                                    std::to_string(columns) + " columns");
    }
    Policy decided = Policy::undecided(well);
    std::vector<bool> seen(static_cast<std::size_t>(well.codes()), false);
    std::vector<int> pending;
    if (start >= 0 && start < well.codes()) {
        pending.push_back(start);
        seen[static_cast<std::size_t>(start)] = true;
    }
    std::vector<Rated> list;
    // These buffers are allocated once and reused for every code and type of the walk.
    std::vector<int> slots(static_cast<std::size_t>(ContourRLGuru::ORIENTATIONS * columns), 0);
    Scratch scratch;
    std::vector<double> chances;
    while (!pending.empty()) {
        const int code = pending.back();
        pending.pop_back();
        for (int type = 0; type < well.types(); ++type) {
            const std::span<const Placement> candidates = well.candidates(code, type);
            if (candidates.empty()) continue;  // the solver names such a code
            rate(static_cast<std::uint32_t>(code), type, list, slots);
            choose(list, candidates, slots, scratch, chances);
            std::size_t open = 0;
            std::size_t only = 0;
            for (std::size_t i = 0; i < chances.size(); ++i) {
                if (chances[i] <= 0.0) continue;
                ++open;
                only = i;
                const std::uint32_t next = candidates[i].next;
                if (!seen[next]) {
                    // A code is marked when it is put on the stack, not when it is taken off, so
                    // it is stacked only once however many placements lead to it.
                    seen[next] = true;
                    pending.push_back(static_cast<int>(next));
                }
            }
            // A single open placement is stored as its index in the well's candidate list, and a
            // tie as the chances of the full list.
            if (open == 1) {
                decided.setChoice(code, type, static_cast<int>(only));
            } else {
                decided.setProbabilities(code, type, chances);
            }
        }
    }
    return decided;
}

}  // namespace stakka
