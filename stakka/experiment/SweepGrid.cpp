// Values are read by each setting's own descriptor, so a grid accepts exactly what the flags of
// `stakka train` accept and refuses the rest with the setting's range.
#include "stakka/experiment/SweepGrid.h"

#include <algorithm>
#include <set>

#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// Keeps empty parts, so the result always has one part more than there are separators: "a,,b"
// gives "a", "" and "b", and an empty text gives one empty part. fromFile counts the fields of a
// line on this basis.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        // For the last part at is npos; the length is then far too large and substr cuts it to
        // what is left of the text.
        parts.emplace_back(text.substr(from, at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return parts;
}

std::string trimmed(std::string_view text) {
    // A carriage return counts as blank, so a grid file with CRLF line ends reads like one with
    // plain newlines.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The value of a setting that text spells and its range allows; a refusal line otherwise.
std::optional<SettingDescriptor::Value> valueOf(const SettingDescriptor& setting,
                                                const std::string& text, std::string& problem) {
    const auto value = setting.parse(text);
    // The refusal quotes the text but not where it stood; fromAxes puts the axis in front of it
    // and fromFile the line number. On success problem is left as it was.
    if (!value || !setting.allows(*value)) {
        problem = "\"" + text + "\": " + setting.refusal();
        return std::nullopt;
    }
    return value;
}

// The one header name that is no setting; fromFile stores its column as nullptr.
constexpr const char* SEEDS = "seeds";

}  // namespace

std::string SeedRange::text() const { return std::to_string(first) + "-" + std::to_string(last); }

std::optional<SeedRange> SweepGrid::seedsOf(std::string_view text) {
    SeedRange range;
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        const auto count = parseNumber<std::uint64_t>(text);
        // Only a text without a dash is read as a count. "20" gives 1-20, because first keeps its
        // default of 1, and "0" is refused.
        if (!count || *count < 1 || *count > MAXSEEDS) return std::nullopt;
        range.last = *count;
        return range;
    }
    const auto first = parseNumber<std::uint64_t>(text.substr(0, dash));
    const auto last = parseNumber<std::uint64_t>(text.substr(dash + 1));
    // The order of the tests matters: first <= last must hold before the subtraction, or the
    // unsigned difference would wrap round. The difference is one less than the number of seeds,
    // hence >=: 1-100000 differs by 99999 and passes, 1-100001 is refused.
    if (!first || !last || *first > *last || *last - *first >= MAXSEEDS) return std::nullopt;
    return SeedRange{*first, *last};
}

const SettingDescriptor* SweepGrid::settingNamed(std::string_view name) {
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        std::string key = setting.key;
        std::replace(key.begin(), key.end(), '_', '-');
        // The flag is compared separately from the dashed key, so a setting whose flag is worded
        // differently from its key answers to both.
        if (name == setting.key || name == key || "--" + std::string(name) == setting.flag) {
            return &setting;
        }
    }
    return nullptr;
}

std::vector<std::string> SweepGrid::trainArguments(const GridPoint& point) {
    std::vector<std::string> arguments;
    for (const GridPoint::Value& value : point.values) {
        arguments.emplace_back(value.setting->flag);
        // Written by the same function as the values in the point's name, so a folder's name and
        // the arguments that train it agree.
        arguments.push_back(SettingDescriptor::text(value.value));
    }
    arguments.emplace_back("--seeds");
    arguments.push_back(point.seeds.text());
    return arguments;
}

// The last step of both fromAxes and fromFile. It takes the points by value because it writes
// their names into them, and moves them into the grid only when none was refused.
std::optional<SweepGrid> SweepGrid::named(std::vector<GridPoint> points, std::string& problem) {
    if (points.empty()) {
        problem = "the grid has no point";
        return std::nullopt;
    }
    if (points.size() > MAXPOINTS) {
        problem = "the grid has " + std::to_string(points.size()) + " points; at most " +
                  std::to_string(MAXPOINTS);
        return std::nullopt;
    }
    std::set<std::string> names;
    for (std::size_t i = 0; i < points.size(); ++i) {
        GridPoint& point = points[i];
        for (const GridPoint::Value& value : point.values) {
            // The name is empty only before the first value, so commas fall between values and not
            // in front: "gamma=0.5", then "gamma=0.5,alpha=0.1".
            if (!point.name.empty()) point.name += ',';
            point.name += value.setting->key;
            point.name += '=';
            point.name += SettingDescriptor::text(value.value);
        }
        // The seeds are no part of the name. Two points with equal values are therefore refused
        // even when their seed ranges differ, since they would share one folder.
        if (!names.insert(point.name).second) {
            problem = "grid point " + std::to_string(i + 1) + " (" + point.name +
                      ") repeats an earlier point";
            return std::nullopt;
        }
    }
    SweepGrid grid;
    grid.gridPoints = std::move(points);
    return grid;
}

std::optional<SweepGrid> SweepGrid::fromAxes(const std::vector<std::string>& axes,
                                             const SeedRange& seeds, std::string& problem) {
    // One point without values is the start that each axis multiplies: an axis of 3 values makes 3
    // points of it, a second axis of 2 values makes 6. Starting from an empty list would leave
    // every product empty.
    std::vector<GridPoint> points{GridPoint{{}, seeds, {}}};
    std::set<const SettingDescriptor*> seen;
    for (const std::string& axis : axes) {
        const std::size_t equals = axis.find('=');
        const SettingDescriptor* setting =
            settingNamed(trimmed(std::string_view(axis).substr(0, equals)));
        const std::string where = "--grid \"" + axis + "\": ";
        if (equals == std::string::npos || setting == nullptr) {
            problem = where + "an axis is SETTING=VALUE[,VALUE...] of a setting of stakka train " +
                      "(e.g. gamma=0.5,0.8)";
            return std::nullopt;
        }
        // The set holds descriptors and not spellings, so "explore_games" on one axis and
        // "explore-games" on another are caught as the same setting.
        if (!seen.insert(setting).second) {
            problem = where + setting->key + " has an axis already";
            return std::nullopt;
        }
        std::vector<SettingDescriptor::Value> values;
        for (const std::string& text : split(std::string_view(axis).substr(equals + 1), ',')) {
            const auto value = valueOf(*setting, trimmed(text), problem);
            if (!value) {
                problem = where + problem;
                return std::nullopt;
            }
            values.push_back(*value);
        }
        // Checked before the product is built, so an oversized grid is refused without first
        // filling memory: 200 points times an axis of 51 values is 10200, over the limit of 10000.
        if (values.size() * points.size() > MAXPOINTS) {
            problem =
                where + "the grid would have more than " + std::to_string(MAXPOINTS) + " points";
            return std::nullopt;
        }
        std::vector<GridPoint> product;
        for (const GridPoint& point : points) {
            // The new axis varies within each point made so far, which keeps the first axis the
            // slowest: gamma=0.5,0.8 and alpha=0.1,0.2 give 0.5/0.1, 0.5/0.2, 0.8/0.1, 0.8/0.2.
            for (const SettingDescriptor::Value& value : values) {
                GridPoint next = point;
                next.values.push_back({setting, value});
                product.push_back(std::move(next));
            }
        }
        points = std::move(product);
    }
    if (axes.empty()) {
        problem = "--grid: give at least one axis, SETTING=VALUE[,VALUE...]";
        return std::nullopt;
    }
    return named(std::move(points), problem);
}

std::optional<SweepGrid> SweepGrid::fromFile(std::string_view text, const SeedRange& seeds,
                                             std::string& problem) {
    std::vector<const SettingDescriptor*> columns;  // nullptr: the seeds column
    std::vector<GridPoint> points;
    bool header = true;
    const std::vector<std::string> lines = split(text, '\n');
    // Counts from 1 and includes the lines skipped below, so a refusal names the line as an editor
    // numbers it.
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        const std::string line = trimmed(lines[number - 1]);
        if (line.empty() || line.front() == '#') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        std::vector<std::string> fields = split(line, ',');
        for (std::string& field : fields) field = trimmed(field);
        // The first line that is neither blank nor a comment is taken as the header, wherever it
        // stands in the file.
        if (header) {
            header = false;
            std::set<std::string> seen;
            for (const std::string& name : fields) {
                const SettingDescriptor* setting = name == SEEDS ? nullptr : settingNamed(name);
                if (name != SEEDS && setting == nullptr) {
                    problem = where + "\"" + name + "\" is no setting of stakka train (nor " +
                              SEEDS + ")";
                    return std::nullopt;
                }
                // The setting's key goes into the set, not the name as written, so two spellings
                // of one setting count as a repeat.
                if (!seen.insert(setting == nullptr ? SEEDS : setting->key).second) {
                    problem = where + "\"" + name + "\" is named twice";
                    return std::nullopt;
                }
                columns.push_back(setting);
            }
            // With seeds as the only column the points would have no values, and so no folder
            // name.
            if (std::count(columns.begin(), columns.end(), nullptr) == 1 && columns.size() == 1) {
                problem = where + "the grid names no setting";
                return std::nullopt;
            }
            continue;
        }
        if (fields.size() != columns.size()) {
            problem = where + std::to_string(fields.size()) + " fields where the header names " +
                      std::to_string(columns.size());
            return std::nullopt;
        }
        // Starts with the caller's seeds, which a seeds column replaces below.
        GridPoint point{{}, seeds, {}};
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c] == nullptr) {
                const auto range = seedsOf(fields[c]);
                if (!range) {
                    problem = where + "seeds \"" + fields[c] + "\": a range A-B (A <= B) or a " +
                              "count N of at most " + std::to_string(MAXSEEDS) + " seeds";
                    return std::nullopt;
                }
                point.seeds = *range;
                continue;
            }
            const auto value = valueOf(*columns[c], fields[c], problem);
            if (!value) {
                problem = where + problem;
                return std::nullopt;
            }
            point.values.push_back({columns[c], *value});
        }
        points.push_back(std::move(point));
        // One point over the limit is enough for named to refuse the grid, so the rest of a huge
        // file is not read as points.
        if (points.size() > MAXPOINTS) break;
    }
    // Still set when the text held nothing but blank lines and comments.
    if (header) {
        problem = "the grid file has no header line naming its settings";
        return std::nullopt;
    }
    return named(std::move(points), problem);
}

}  // namespace stakka
