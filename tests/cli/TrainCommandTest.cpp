// `stakka train` as a user runs it, a few short games at a time: the files it leaves (scores.csv,
// the score log, run.json) agree and read back, each setting reaches the player, a loaded table
// is where training starts, and every bad command line is refused with one line, its exit status
// and nothing written.
#include <pty.h>

#include <algorithm>
#include <map>
#include <regex>

#include "cli/TrainTestSupport.h"
#include "stakka/agent/SettingDescriptor.h"
#include "stakka/agent/TrainingRun.h"

namespace stakka::testing {
namespace {

// Drives the program's train command, mostly through the fixture's run(), whose result is compared
// with an exit status, and then judges what it left: out(), err() and the files under the scratch
// folder. The checks lean on each other: scores.csv supplies the numbers expected in the score
// log, and a saved table is compared byte for byte with that of a second run. Seeds are fixed
// wherever results are compared, since a repeated seed must give the same bytes. The terminal test
// starts the program itself, because it needs a real terminal on its output. Refusals are a table
// of cases run in one shared folder, so no case may leave anything behind.
class TrainCommandTest : public TrainTest {};

TEST_F(TrainCommandTest, GamesCountThroughEveryPhaseAndTheFilesAgree) {
    const fs::path run = directory / "run";
    // The local path hides the fixture's run(), hence this->. The phases are kept to 2 + 1 + 1
    // games so that each one shows up in the files.
    ASSERT_EQ(this->run({"train", "--seed", "5", "--jobs", "1", "--explore-games", "2",
                         "--greedy-games", "1", "--eval-games", "1", "--out", run.string()}),
              0)
        << err();
    EXPECT_EQ(err(), "") << "nothing on standard error when it is not a terminal";

    const std::vector<ScoreLine> lines = scores(run / "scores.csv");
    // Fatal, because the loop below indexes four lines without another check.
    ASSERT_EQ(lines.size(), 4u);
    const char* phases[] = {"explore", "explore", "greedy", "eval"};
    std::string logLines;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].seed, "5");
        // Game numbers run on across phases: the greedy game is 3 and the evaluation game is 4,
        // not 1 again.
        EXPECT_EQ(lines[i].game, i + 1);
        EXPECT_EQ(lines[i].phase, phases[i]);
        EXPECT_GT(lines[i].score, 0);
        // Collects the log's expected rows from the scores just read, so the two files are held to
        // the same figures without fixing any score here.
        logLines += std::to_string(i + 1) + "\t\t" + std::to_string(lines[i].score) + "\n";
    }
    // The score log is the trainer's own format, with the same games.
    const std::string log = read(run / "seed-5" / "ExtendableContourZanthSarsaPlayerscores.log");
    // One unbroken text is sought, so the heading must be followed directly by the four games in
    // order. Whatever stands before the heading is left open.
    EXPECT_NE(log.find("\nExtendableContour\nZanthSarsaPlayer\nALPHA\t0.2\nGAMMA\t0.8\n"
                       "Game\t\tHeight\n\n" +
                       logLines),
              std::string::npos)
        << log;

    // The raw text is kept beside the parsed record for the fields checked by pattern below, and
    // to show in failure messages.
    const std::string json = read(run / "seed-5" / "run.json");
    const auto record = this->record(run / "seed-5");
    ASSERT_TRUE(record) << json;
    EXPECT_EQ(record->seed, 5u);
    EXPECT_EQ(record->exploreGames, 2);
    EXPECT_EQ(record->greedyGames, 1);
    EXPECT_EQ(record->evalGames, 1);
    EXPECT_EQ(record->games, 4);
    EXPECT_TRUE(record->complete);
    // Compared as a whole map, so a missing key fails and so does an additional one. A new
    // recorded setting of the built player has to be added here.
    const std::map<std::string, std::string> settings{
        {"alpha", "0.2"},       {"coded_width", "6"},    {"eval_games", "1"}, {"eval_width", "0"},
        {"explore_games", "2"}, {"explore_odds", "16"},  {"gamma", "0.8"},    {"greedy_games", "1"},
        {"load_table", "none"}, {"selection", "greedy"}, {"width", "6"}};
    EXPECT_EQ(record->settings, settings);
    // The fields that only a person reads.
    EXPECT_NE(json.find("\"program\": \"stakka\""), std::string::npos) << json;
    // STAKKA_VERSION must be a string literal: the compiler joins it with the pieces on either
    // side.
    EXPECT_NE(json.find("\"version\": \"" STAKKA_VERSION "\""), std::string::npos) << json;
    EXPECT_TRUE(
        std::regex_search(json, std::regex(R"("start_time": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")")))
        << json;
    // The match keeps iterators into json, which therefore has to outlive it; a temporary string
    // would not do.
    std::smatch wall;
    ASSERT_TRUE(std::regex_search(json, wall, std::regex(R"("wall_seconds": ([0-9.e-]+))")))
        << json;
    // The time varies by machine, so it is just required to parse as a number and be above zero.
    EXPECT_GT(std::stod(wall[1]), 0.0);
    EXPECT_NE(out().find("seed 5"), std::string::npos) << out();
}

TEST_F(TrainCommandTest, ATerminalSeesTheProgressLineAndThenTheSummary) {
    // Standard output and error both on a terminal, long enough a run for a few progress ticks
    // (one every 200 ms): 200 games take over half a second on a fast machine, where 60 games no
    // longer reach the first tick.
    int terminal = -1;
    // Built before the fork, so that the child has nothing left to prepare and goes straight to
    // exec. The name hides the fixture's out(), which this test does not use.
    const std::string out = (directory / "run").string();
    // forkpty gives the child one terminal as its input, output and error, so whatever it prints
    // on either stream arrives here mixed, in the order written.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    // The child must never return into the test framework, or a second copy of the tests would go
    // on running. If exec fails, _exit(127) ends it at once, and the status check in the parent
    // reports it.
    if (child == 0) {
        ::execl(STAKKA_PROGRAM, STAKKA_PROGRAM, "train", "--seed", "2", "--jobs", "1",
                "--explore-games", "200", "--greedy-games", "0", "--out", out.c_str(), nullptr);
        ::_exit(127);
    }
    std::string screen;
    char buffer[4096];
    // Drains the terminal before waiting for the child, which could otherwise block on a full
    // terminal buffer and never exit. Once the child has closed its side, read gives 0 or, on
    // Linux, the error EIO, so both 0 and a negative result end the loop.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(terminal);
    ASSERT_EQ(wait(child), 0) << screen;
    // The carriage return in front shows that the line is drawn over itself instead of scrolling.
    const std::size_t progress = screen.find("\rseeds 0/1, games ");
    ASSERT_NE(progress, std::string::npos) << screen;
    // Searching from the progress position makes sure the total of 200 is found in the progress
    // output and not in something printed earlier.
    EXPECT_NE(screen.find("/200, about ", progress), std::string::npos) << screen;
    // The line is wiped before the summary, which starts a clean line.
    const std::size_t summary = screen.find("\r\x1b[KTrained seed 2 in ");
    // "\r" goes back to the first column and "\x1b[K" erases to the end of the line. Without the
    // erasing, the tail of a longer progress line would stay behind the summary.
    EXPECT_NE(summary, std::string::npos) << screen;
    // A summary that was not found is npos, the largest value, and would pass this comparison; the
    // check before it covers that.
    EXPECT_LT(progress, summary);
}

TEST_F(TrainCommandTest, ARandomSeedIsPrintedAndRecorded) {
    const fs::path run = directory / "run";
    // No --seed is given, so the seed must be learnt from what the run leaves behind.
    ASSERT_EQ(
        this->run({"train", "--explore-games", "1", "--greedy-games", "0", "--out", run.string()}),
        0)
        << err();
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(run)) {
        // Plain files such as scores.csv lie beside the seed folders and are passed over.
        if (entry.is_directory()) folders.push_back(entry.path());
    }
    ASSERT_EQ(folders.size(), 1u);
    const auto seedRecord = record(folders[0]);
    ASSERT_TRUE(seedRecord);
    const std::string seed = std::to_string(seedRecord->seed);
    // The record, the folder's name and the printed line must all name the same seed.
    EXPECT_EQ(folders[0].filename(), "seed-" + seed);
    // The space after the number stops a seed such as 12 from being found inside 123.
    EXPECT_NE(out().find("seed " + seed + " "), std::string::npos) << out();
}

TEST_F(TrainCommandTest, ADefaultRunRecordsExactlyTheLibrarysDefaults) {
    const fs::path run = directory / "run";
    // Only the seed and the output folder are given, so every setting keeps its default and the
    // full default number of games is played.
    ASSERT_EQ(this->run({"train", "--seed", "3", "--out", run.string()}), 0) << err();
    const auto record = this->record(run / "seed-3");
    ASSERT_TRUE(record);
    const TrainingRun::Settings defaults;
    // Going through the descriptors instead of a written list means a setting added there is
    // checked here too.
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        EXPECT_EQ(setting.get(record->run), setting.get(defaults)) << setting.key;
    }
    EXPECT_EQ(record->games, defaults.exploreGames + defaults.greedyGames + defaults.evalGames);
    EXPECT_EQ(record->settings.at("load_table"), "none");
}

TEST_F(TrainCommandTest, EverySettingsFlagReachesTheRunRecord) {
    // For each kind of learner, every flag it uses at once, each with a valid value other than its
    // default (the smallest such one for whole numbers, so that the games stay few, and one that
    // fits the settings before it: the widths depend on each other).
    using Learner = LearnerSettings::Learner;
    for (const Learner learner : {Learner::player, Learner::qLearning, Learner::differentialTd}) {
        const std::string name(LearnerSettings::learnerName(learner));
        const fs::path out = directory / ("run-" + name);
        std::vector<std::string> arguments{"train", "--seed", "4", "--out", out.string()};
        std::vector<std::pair<const SettingDescriptor*, SettingDescriptor::Value>> given;
        // Collects the values chosen so far, so that each new one can be tested against those
        // before it.
        TrainingRun::Settings chosen;
        // Set ahead of the loop, because problem() has to judge every trial value for this learner
        // and not for the default one.
        chosen.learner.learner = learner;
        for (const SettingDescriptor& setting : SettingDescriptor::all()) {
            // A flag the learner does not use is refused by the command, so passing it would fail
            // the whole run.
            if (!setting.usedBy(learner)) continue;
            const SettingDescriptor::Value original = setting.defaultValue();
            SettingDescriptor::Value value = original;
            if (std::string_view(setting.key) == "learner") {
                value = name;
            } else if (setting.kind == SettingDescriptor::Kind::number) {
                // A quarter of the way up the range: for alpha, from 0 to 1, this gives 0.25,
                // which differs from the default 0.2.
                value = setting.low + (setting.high - setting.low) / 4;
            } else if (setting.kind == SettingDescriptor::Kind::whole) {
                // Starts one above the lowest value. Explore odds begin at 1, so 2 is tried first
                // and kept, as the default is 16.
                auto whole = static_cast<std::int64_t>(setting.low) + 1;
                const auto fits = [&](std::int64_t candidate) {
                    // Works on a copy, so a candidate that does not fit leaves the chosen settings
                    // as they were.
                    TrainingRun::Settings trial = chosen;
                    setting.set(trial, SettingDescriptor::Value(candidate));
                    return !trial.problem().has_value();
                };
                while (SettingDescriptor::Value(whole) == original || !fits(whole)) ++whole;
                value = whole;
            } else {
                for (const char* choice : setting.choices) {
                    // There is no break, so the last choice that differs from the default is kept.
                    // For selection, with greedy as the default, that is softmax.
                    if (SettingDescriptor::Value(std::string(choice)) != original) value = choice;
                }
            }
            // A value equal to the default would come back in the record even if the flag were
            // ignored, and the test would prove nothing.
            ASSERT_NE(value, original) << setting.key;
            setting.set(chosen, value);
            // Keeps a pointer, read after the loop has ended, so the descriptors must outlive it.
            given.emplace_back(&setting, value);
            arguments.insert(arguments.end(), {setting.flag, SettingDescriptor::text(value)});
        }
        ASSERT_EQ(run(arguments), 0) << name << ": " << err();
        const auto record = this->record(out / "seed-4");
        ASSERT_TRUE(record) << name;
        // Compares typed values, not text, so the way a number is written in run.json does not
        // matter.
        for (const auto& [setting, value] : given)
            EXPECT_EQ(setting->get(record->run), value) << name << " " << setting->flag;
        EXPECT_TRUE(record->complete) << name;
    }
}

// One setting changed at a time from the defaults, one game each; the table the game leaves must
// differ from the default run's, which a second default run repeats byte for byte.
struct SettingCase {
    // Also names the case's table file and output folder, with spaces turned into hyphens.
    const char* name;
    std::vector<std::string> arguments;
    // Null, like the value, for the seed case, whose result is not looked up among the settings.
    const char* field;  // the run record's field that holds the setting
    const char* value;
};

TEST_F(TrainCommandTest, EachSettingChangesTheTrainedTable) {
    // Plays one exploring game into a folder of its own and returns the bytes of the table it
    // saved. Each name must be used once, since existing results and tables are refused.
    auto train = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> arguments{"train",
                                           "--jobs",
                                           "1",
                                           "--explore-games",
                                           "1",
                                           "--greedy-games",
                                           "0",
                                           "--save-table",
                                           (directory / (name + ".bin")).string(),
                                           "--out",
                                           (directory / name).string()};
        // Adds seed 11 unless the case brings its own, so the runs differ in nothing but the
        // setting under test.
        if (std::find(extra.begin(), extra.end(), "--seed") == extra.end()) {
            extra.insert(extra.end(), {"--seed", "11"});
        }
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // A fatal assertion returns without a value, which a lambda that returns a string does not
        // allow, so this one is not fatal.
        EXPECT_EQ(run(arguments), 0) << name << "\n" << err();
        return read(directory / (name + ".bin"));
    };
    const std::string defaults = train("default", {});
    // A lower bound on the size, so that the equality checked next cannot come from two empty
    // files.
    ASSERT_GT(defaults.size(), 3'000'000u);
    // The differences expected below mean something only if the same seed and settings repeat
    // exactly.
    EXPECT_EQ(train("again", {}), defaults) << "a seed repeats its run";

    const std::vector<SettingCase> cases{
        {"alpha", {"--alpha", "0.5"}, "alpha", "0.5"},
        {"gamma", {"--gamma", "0.95"}, "gamma", "0.95"},
        {"explore odds", {"--explore-odds", "2"}, "explore_odds", "2"},
        {"soft-max", {"--selection", "softmax"}, "selection", "softmax"},
        {"seed", {"--seed", "12"}, nullptr, nullptr},
    };
    for (const SettingCase& c : cases) {
        std::string name = c.name;
        std::replace(name.begin(), name.end(), ' ', '-');
        EXPECT_NE(train(name, c.arguments), defaults) << c.name;
        // The seed case stops here: its results lie under seed-12, not in the seed-11 folder
        // opened next.
        if (c.field == nullptr) continue;
        const auto record = this->record(directory / name / "seed-11");
        ASSERT_TRUE(record) << c.name;
        EXPECT_EQ(record->settings.at(c.field), c.value) << c.name;
    }
}

TEST_F(TrainCommandTest, ALoadedTableIsWhereTrainingStarts) {
    const std::string trained = (directory / "trained.bin").string();
    ASSERT_EQ(run({"train", "--seed", "7", "--jobs", "1", "--explore-games", "1", "--greedy-games",
                   "0", "--save-table", trained, "--out", (directory / "first").string()}),
              0)
        << err();
    // Evaluation games learn nothing, so a run of them saves the table it started from.
    const std::string kept = (directory / "kept.bin").string();
    // Uses another seed than the first run, so equal tables cannot come from merely repeating that
    // run's games.
    ASSERT_EQ(run({"train", "--seed", "8", "--jobs", "1", "--explore-games", "0", "--greedy-games",
                   "0", "--eval-games", "1", "--load-table", trained, "--save-table", kept, "--out",
                   (directory / "second").string()}),
              0)
        << err();
    EXPECT_EQ(read(kept), read(trained));
    const auto record = this->record(directory / "second" / "seed-8");
    ASSERT_TRUE(record);
    // The record holds the absolute path, which still names the table when read from another
    // working folder.
    EXPECT_EQ(record->settings.at("load_table"), fs::absolute(trained).string());

    const std::string fresh = (directory / "fresh.bin").string();
    // The counterpart without --load-table: same seed and games, yet a table unlike the trained
    // one. The equality above is therefore owed to loading.
    ASSERT_EQ(
        run({"train", "--seed", "8", "--jobs", "1", "--explore-games", "0", "--greedy-games", "0",
             "--eval-games", "1", "--save-table", fresh, "--out", (directory / "third").string()}),
        0)
        << err();
    EXPECT_NE(read(fresh), read(trained));
}

TEST_F(TrainCommandTest, AFolderNameIsShownEscaped) {
    // Holds the terminal sequence that sets a window title, from the escape byte to the bell.
    // Printed raw, it would act on the user's terminal.
    const std::string name = (directory / "run\x1b]0;title\x07").string();
    ASSERT_EQ(
        run({"train", "--seed", "1", "--explore-games", "1", "--greedy-games", "0", "--out", name}),
        0)
        << err();
    EXPECT_EQ(out().find('\x1b'), std::string::npos) << out();
    // The doubled backslashes look for the four visible characters \x1b and \x07, not for the
    // control bytes.
    EXPECT_NE(out().find("run\\x1b]0;title\\x07"), std::string::npos) << out();
}

TEST_F(TrainCommandTest, ABareTableNameIsSavedInTheWorkingFolder) {
    // The scratch folder is the working folder.
    ASSERT_EQ(run({"train", "--seed", "1", "--explore-games", "1", "--greedy-games", "0",
                   "--save-table", "table.bin", "--out", (directory / "run").string()}),
              0)
        << err();
    // file_size throws when the file is absent, so a table saved elsewhere fails the test as well.
    EXPECT_GT(fs::file_size(directory / "table.bin"), 3'000'000u);
}

TEST_F(TrainCommandTest, SeveralSeedsSaveATableEach) {
    // {seed} is replaced for each seed, giving t3.bin and t4.bin. The test does not create the
    // tables folder itself; the run has to.
    ASSERT_EQ(
        run({"train", "--seeds", "3-4", "--jobs", "2", "--explore-games", "1", "--greedy-games",
             "0", "--save-table", (directory / "tables" / "t{seed}.bin").string(), "--out",
             (directory / "run").string()}),
        0)
        << err();
    EXPECT_GT(fs::file_size(directory / "tables" / "t3.bin"), 3'000'000u);
    EXPECT_GT(fs::file_size(directory / "tables" / "t4.bin"), 3'000'000u);
    // Two seeds trained at the same time must not end up with one shared table.
    EXPECT_NE(read(directory / "tables" / "t3.bin"), read(directory / "tables" / "t4.bin"));
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;  // "@" at the start of a word stands for the scratch folder
    // 2 where the command line itself is turned down, 1 where a named table cannot be read or used
    // or a path cannot be written.
    int status;
    const char* expected;  // text of the one line on standard error
};

TEST_F(TrainCommandTest, BadCommandLinesAreRefusedWithOneLineAndWriteNothing) {
    // A folder that already holds a result, a table that exists, a file in the way, a file
    // that is not a table.
    fs::create_directories(directory / "full");
    {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the program runs.
        std::ofstream(directory / "full" / "scores.csv")
            << "seed,game,phase,score\n1,1,explore,9\n";
    }
    { std::ofstream(directory / "taken.bin") << "old table"; }
    { std::ofstream(directory / "file") << "not a folder"; }
    // Kept to show after each case that the earlier result was left alone.
    const std::string full = read(directory / "full" / "scores.csv");

    // Several cases sit just past a limit. Seeds 0-100000 are 100001 seeds, one too many;
    // 18446744073709551616 is 2 to the power 64, one above the largest seed; two counts of
    // 2000000000 are each accepted, but their sum is not. The expected texts are parts of the
    // message, so the cases with relative paths, such as file/run, can check that the name is
    // shown as typed.
    const std::vector<RefusalCase> cases{
        {"alpha above 1", {"--alpha", "1.5"}, 2, "--alpha 1.5: alpha must be a number from 0 to 1"},
        {"alpha not a number",
         {"--alpha", "fast"},
         2,
         "--alpha fast: alpha must be a number from 0 to 1"},
        {"alpha nan", {"--alpha", "nan"}, 2, "--alpha nan: alpha must be a number from 0 to 1"},
        {"gamma negative",
         {"--gamma", "-0.1"},
         2,
         "--gamma -0.1: gamma must be a number from 0 to 1"},
        {"explore odds zero",
         {"--explore-odds", "0"},
         2,
         "--explore-odds 0: explore odds must be a whole number of at least 1"},
        {"explore odds too large", {"--explore-odds", "99999999999"}, 2, "at most 2147483647"},
        {"explore odds a fraction",
         {"--explore-odds", "2.5"},
         2,
         "--explore-odds 2.5: explore odds"},
        {"unknown selection",
         {"--selection", "best"},
         2,
         "--selection best: the rule is greedy or softmax"},
        {"negative explore games",
         {"--explore-games", "-1"},
         2,
         "--explore-games -1: explore games must be a whole number of at least 0"},
        {"negative greedy games", {"--greedy-games", "-3"}, 2, "--greedy-games -3: greedy games"},
        {"eval games too large",
         {"--eval-games", "3000000000"},
         2,
         "--eval-games 3000000000: eval games"},
        {"games too many in all",
         {"--explore-games", "2000000000", "--greedy-games", "2000000000"},
         2,
         "games in all"},
        {"negative seed",
         {"--seed", "-1"},
         2,
         "--seed -1: a seed is a whole number from 0 to 18446744073709551615"},
        {"seed past 64 bits", {"--seed", "18446744073709551616"}, 2, "--seed 18446744073709551616"},
        {"seed range backwards", {"--seeds", "5-2"}, 2, "--seeds 5-2: a range A-B"},
        {"seed range open", {"--seeds", "5-"}, 2, "--seeds 5-: a range A-B"},
        {"seed range negative", {"--seeds", "-2-3"}, 2, "--seeds -2-3: a range A-B"},
        {"seed range too long", {"--seeds", "0-100000"}, 2, "at most 100000 seeds"},
        {"seed and seeds", {"--seed", "1", "--seeds", "1-2"}, 2, "--seed excludes --seeds"},
        {"no threads",
         {"--jobs", "0"},
         2,
         "--jobs 0: the number of seeds trained at once is a whole number from 1 to 1024"},
        {"unknown flag", {"--speed", "3"}, 2, "--speed"},
        {"several seeds, one table",
         {"--seeds", "1-2", "--save-table", "@/t.bin"},
         2,
         "must hold {seed}"},
        {"table exists", {"--save-table", "@/taken.bin"}, 2, "taken.bin: the file exists"},
        {"results folder", {"--out", "@/full"}, 2, "the folder already holds files"},
        {"out is a file", {"--out", "@/file"}, 2, "exists and is not a folder"},
        {"out below a file", {"--out", "@/file/run"}, 1, "/file is not a folder"},
        {"out below a file, named as given",
         {"--out", "file/run"},
         1,
         "--out file/run: cannot create results there: file is not a folder"},
        {"table below a file", {"--save-table", "@/file/t.bin"}, 1, "cannot write there"},
        {"missing table", {"--load-table", "@/absent.bin"}, 1, "absent.bin: no such file"},
        {"not a table", {"--load-table", "@/file"}, 1, "cannot be read as a value table"},
        {"table over the scores",
         {"--save-table", "@/new/scores.csv"},
         2,
         "new/scores.csv: names a file of the run's own results in --out"},
        {"table over a record",
         {"--seeds", "1-2", "--save-table", "@/new/./seed-{seed}/run.json"},
         2,
         "seed-1/run.json: names a file of the run's own results"},
        {"table over a score log",
         {"--seed", "4", "--save-table",
          "@/new/seed-4/ExtendableContourZanthSarsaPlayerscores.log"},
         2,
         "names a file of the run's own results"},
        {"table over the summary",
         {"--save-table", "@/new/summary.csv"},
         2,
         "new/summary.csv: names a file of the run's own results"},
        {"table as a seed's folder",
         {"--seed", "4", "--save-table", "@/new/seed-4"},
         2,
         "names a file of the run's own results"},
        {"resume without seeds", {"--resume"}, 2, "--resume: give the --seed or --seeds"},
        {"well too narrow",
         {"--width", "5"},
         2,
         "--width 5: width must be a whole number of at least 6 and at most 11"},
        {"well too wide", {"--width", "12"}, 2, "--width 12: width must be a whole number"},
        {"coded width below six",
         {"--coded-width", "5"},
         2,
         "--coded-width 5: coded width must be a whole number of at least 6 and at most 11"},
        {"coded width above eleven", {"--width", "11", "--coded-width", "12"}, 2, "at most 11"},
        {"coded width wider than the well",
         {"--width", "7", "--coded-width", "8"},
         2,
         "--coded-width 8: coded width must be a whole number of at least 6 and at most the "
         "well's width of 7 columns, not 8"},
        {"a table of another coded width",
         {"--width", "7", "--coded-width", "7", "--load-table",
          STAKKA_TEST_DATA "/object-stream/table-full.bin"},
         1,
         "a table of another length than the player's 2293760 values"},
    };
    for (const RefusalCase& c : cases) {
        // Short runs, into a new folder, unless the case says otherwise.
        std::vector<std::string> arguments{"train"};
        // Taken by value, so that replacing the "@" does not alter the case. "@/full" becomes the
        // scratch folder's path followed by "/full".
        for (std::string word : c.arguments) {
            if (word.starts_with("@")) word = directory.string() + word.substr(1);
            arguments.push_back(word);
        }
        // Looks at the case's own words, not at the list being built, so a default is added just
        // where the case left that flag out.
        auto given = [&](const char* flag) {
            return std::find(c.arguments.begin(), c.arguments.end(), flag) != c.arguments.end();
        };
        if (!given("--explore-games")) arguments.insert(arguments.end(), {"--explore-games", "1"});
        if (!given("--greedy-games")) arguments.insert(arguments.end(), {"--greedy-games", "0"});
        // The default folder must not exist beforehand, as its absence afterwards is the proof
        // that nothing was written.
        if (!given("--out"))
            arguments.insert(arguments.end(), {"--out", (directory / "new").string()});
        EXPECT_EQ(run(arguments), c.status) << c.name << "\n" << err();
        const std::string message = err();
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << "\n" << message;
        // One newline means exactly one finished line, with no usage text after it.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << c.name << "\n" << message;
        EXPECT_EQ(out(), "") << c.name;
        // Also covers the cases whose table path lies inside this folder: not even a parent folder
        // may be created for them.
        EXPECT_FALSE(fs::exists(directory / "new")) << c.name;
        // The file that the case with several seeds and one table would have written.
        EXPECT_FALSE(fs::exists(directory / "t.bin")) << c.name;
        EXPECT_EQ(read(directory / "full" / "scores.csv"), full) << c.name;
        EXPECT_EQ(read(directory / "taken.bin"), "old table") << c.name;
    }
}

}  // namespace
}  // namespace stakka::testing
