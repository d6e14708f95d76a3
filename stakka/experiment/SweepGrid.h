// A grid of training configurations: grid points, each a value for some of the settings of
// SettingDescriptor::all() and a range of seeds, every point trained as one `stakka train` run
// into a folder of its own. A grid is given either as axes, "gamma=0.5,0.8,0.95" and
// "alpha=0.1,0.2", whose product it is (the first axis varying slowest), or as a CSV file whose
// header names settings (and optionally "seeds") and whose every other line is one point; blank
// lines and lines starting with # are skipped. A setting is named by its run-record key or its
// flag without the dashes ("explore_games", "explore-games"); a seeds value is a range "A-B" or
// a count N standing for 1-N.
//
// A point's folder is named by its values in the grid's order, "gamma=0.5,alpha=0.1", each value
// as SettingDescriptor::text writes it, so that one value written two ways ("0.50", "0.5") is one
// point, and the same grid always gives the same names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stakka/agent/SettingDescriptor.h"

namespace stakka {

struct SeedRange {
    std::uint64_t first = 1;
    std::uint64_t last = 1;
    std::uint64_t count() const { return last - first + 1; }
    // "A-B"
    std::string text() const;
    friend bool operator==(const SeedRange&, const SeedRange&) = default;
};

struct GridPoint {
    struct Value {
        const SettingDescriptor* setting = nullptr;
        SettingDescriptor::Value value;
    };
    std::vector<Value> values;  // in the grid's order of settings
    SeedRange seeds;
    std::string name;  // the point's folder name
};

class SweepGrid {
  public:
    // The most points and the most seeds of one point a grid may hold.
    static constexpr std::size_t MAXPOINTS = 10000;
    static constexpr std::uint64_t MAXSEEDS = 100000;

    // The product of the axes, every point with the given seeds. Refusals are one line naming the
    // axis and what is wrong with it.
    static std::optional<SweepGrid> fromAxes(const std::vector<std::string>& axes,
                                             const SeedRange& seeds, std::string& problem);
    // The points of a grid file's text; seeds: those of points whose file has no seeds column.
    // Refusals are one line naming the line of the file.
    static std::optional<SweepGrid> fromFile(std::string_view text, const SeedRange& seeds,
                                             std::string& problem);
    // "A-B" (A <= B) or a count "N" (1-N, N >= 1); none for any other text or a range of more
    // than MAXSEEDS seeds.
    static std::optional<SeedRange> seedsOf(std::string_view text);
    // The setting a grid names ("explore_games", "explore-games", "gamma"); nullptr for none.
    static const SettingDescriptor* settingNamed(std::string_view name);

    const std::vector<GridPoint>& points() const { return gridPoints; }

    // The flags that train a point as `stakka train` does: each of its settings' flag and value,
    // then --seeds A-B.
    static std::vector<std::string> trainArguments(const GridPoint& point);

  private:
    // Names every point and refuses a grid whose points repeat one another.
    static std::optional<SweepGrid> named(std::vector<GridPoint> points, std::string& problem);

    std::vector<GridPoint> gridPoints;
};

}  // namespace stakka
