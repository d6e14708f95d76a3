// The stakka program as a user runs it: its subcommands from the command line, their exit status,
// what they print and the picture they leave behind, and the answer to every kind of bad command
// line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "stakka/agent/ValueTableFile.h"
#include "support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

// Each test starts the built program through a shell and judges it from outside: by its exit
// status, by the text of its two output streams and by the files it leaves. run must come before
// read, and each run truncates out.txt and err.txt, so read gives the latest run's output alone; a
// test that compares two runs keeps the earlier text or words in a variable first. Files and
// folders that a test prepares go under directory, which the paths in the arguments then name.
class StakkaMainTest : public ::testing::Test {
  protected:
    // Runs the program with the arguments; standard output and error go to files in directory.
    int run(const std::string& arguments) {
        // The shell splits the joined string at blanks, so one string can hold a subcommand, its
        // flags and several paths. The redirections come last and name files in the scratch
        // directory, whatever the working directory of the test is.
        const std::string command = std::string(STAKKA_PROGRAM) + " " + arguments + " >" +
                                    (directory / "out.txt").string() + " 2>" +
                                    (directory / "err.txt").string();
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit status, so it has to be unpacked. A shell
        // that was itself ended by a signal gives -1, and one that reports a program killed by a
        // signal gives 128 plus the signal's number; neither can pass for the 0, 1 or 2 the tests
        // expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The name is joined to the scratch directory, so it may also be a relative path into a folder
    // the program made, such as "one/scores.csv".
    std::string read(const char* name) const { return stakka::testing::fileText(directory / name); }

    stakka::testing::ScratchDirectory scratch;
    // Members are initialised in the order of their declaration, so this one must stay below
    // scratch, whose path it copies.
    const fs::path directory = scratch.path;
};

// The words of the occurrence-th line of out that starts with prefix; empty when there is none.
std::vector<std::string> wordsOfLine(const std::string& out, const std::string& prefix,
                                     int occurrence = 1) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The prefix must match from the first column, leading blanks included: "  explore" finds
        // the indented table rows but not a sentence with that word further in. The counter goes
        // down on matching lines alone, because && skips the decrement elsewhere; with occurrence
        // 2 the first match leaves 1 and the second reaches 0.
        if (line.rfind(prefix, 0) == 0 && --occurrence == 0) {
            // Splitting at white space makes the tests independent of column padding, but a cell
            // of several words takes several places: an interval "-4.8 to 44.8" is three words.
            // Indices into the result count words, not columns.
            std::istringstream in(line);
            std::vector<std::string> words;
            for (std::string word; in >> word;) {
                words.push_back(word);
            }
            return words;
        }
    }
    // Callers that index the result check its size first, or use at(), which throws when the line
    // is missing.
    return {};
}

// Runs curve on two kinds of input at once, a training folder and a bare log, and follows the
// numbers from the raw scores to the printed table, the ratio to the optimum and the picture. The
// program keeps the inputs apart, so the phase "explore" has two rows, one for each.
TEST_F(StakkaMainTest, CurveOnTrainingFoldersPrintsPhaseStatisticsAndDrawsThem) {
    // One training folder of two seeds (2 exploring, 1 greedy, 2 evaluation games each), and a
    // damaged bare score log of one run.
    fs::create_directories(directory / "run" / "seed-1");
    fs::create_directories(directory / "run" / "seed-2");
    std::ofstream(directory / "run" / "scores.csv")
        << "seed,game,phase,score\n1,1,explore,100\n1,2,explore,300\n1,3,greedy,50\n"
           "1,4,eval,40\n1,5,eval,20\n2,1,explore,500\n2,2,explore,700\n2,3,greedy,70\n"
           "2,4,eval,60\n2,5,eval,80\n";
    // The two records differ in nothing but the seed, so both seeds belong to one configuration
    // and are averaged together. The game counts in each record match the five rows that seed has
    // in scores.csv.
    for (int seed : {1, 2}) {
        std::ofstream(directory / "run" / ("seed-" + std::to_string(seed)) / "run.json")
            << R"({"program":"stakka","version":"1.0.0","seed":)" << seed
            << R"(,"alpha":0.2,"gamma":0.8,"explore_odds":16,"selection":"greedy",)"
            << R"("explore_games":2,"greedy_games":1,"eval_games":2,"load_table":null,)"
            << R"("start_time":"2026-12-22T05:00:00Z","wall_seconds":0.5,"games":5,)"
            << R"("complete":true})";
    }
    // The third line holds a raw escape byte, which the program must show as the four characters
    // \x1b when it quotes the line. The three good lines still count: (900 + 700 + 600) / 3 =
    // 733.3, the figure expected of the bare log below.
    std::ofstream(directory / "scores.log") << "1\t\t900\n2\t\t700\nnot \x1b[2Ja game\n3\t\t600\n";
    const fs::path picture = directory / "curve.svg";
    ASSERT_EQ(run("curve " + (directory / "run").string() + " " +
                  (directory / "scores.log").string() + " -o " + picture.string()),
              0)
        << read("err.txt");

    // Damage in a log is reported but is no failure: the run above ended with status 0, and both
    // messages carry the file name and the number of the line they are about.
    const std::string errors = read("err.txt");
    EXPECT_NE(errors.find("scores.log:1: game line before any header"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("scores.log:3: skipped, neither a game line nor part of a header: "
                          "\"not \\x1b[2Ja game\""),
              std::string::npos)
        << errors;
    const std::string out = read("out.txt");
    // Seed means: explore 200 and 600, greedy 50 and 70, eval 30 and 70. Two seeds: the 95% t
    // interval is the mean +- t(0.975; 1) = 12.706205 times half the seeds' distance.
    using Words = std::vector<std::string>;
    EXPECT_NE(out.find("95% t interval"), std::string::npos) << out;
    // For explore, half the distance of the seed means is 200, and 12.706205 x 200 = 2541.2, so
    // the interval is 400 - 2541.2 = -2141.2 to 400 + 2541.2 = 2941.2. The last two words are the
    // lowest and the highest seed mean.
    EXPECT_EQ(wordsOfLine(out, "  explore"), (Words{"explore", "1-2", "2", "400.0", "-2141.2", "to",
                                                    "2941.2", "400.0", "400.0", "200.0", "600.0"}))
        << out;
    // Here half the distance is 10, so the interval is 60 +- 127.1; for eval below it is 20, which
    // gives 50 +- 254.1. The second word is the range of game numbers within a seed, and it goes
    // on counting across the phases: 1-2, 3-3, 4-5.
    EXPECT_EQ(wordsOfLine(out, "  greedy"), (Words{"greedy", "3-3", "2", "60.0", "-67.1", "to",
                                                   "187.1", "60.0", "60.0", "50.0", "70.0"}))
        << out;
    EXPECT_EQ(wordsOfLine(out, "  eval"), (Words{"eval", "4-5", "2", "50.0", "-204.1", "to",
                                                 "304.1", "50.0", "50.0", "30.0", "70.0"}))
        << out;
    EXPECT_NE(out.find("  note: 2 seeds; with fewer than 5 an interval is wide by nature"),
              std::string::npos)
        << out;
    // The bare log: games 1-3 are exploring games, as the trainer plays them; one seed has no
    // interval.
    EXPECT_EQ(wordsOfLine(out, "  explore", 2),
              (Words{"explore", "1-3", "1", "733.3", "1", "seed:", "no", "interval", "733.3",
                     "733.3", "733.3", "733.3"}))
        << out;

    // The evaluation mean against the optimum the program printed first.
    const Words first = wordsOfLine(out, "Expected score");
    ASSERT_GE(first.size(), 8u) << out;
    // The eighth word is the optimum with one more character attached, which substr cuts off
    // before the conversion.
    const double optimum = std::stod(first[7].substr(0, first[7].size() - 1));
    const Words ratio = wordsOfLine(out, "  evaluation mean / optimum:");
    ASSERT_GE(ratio.size(), 5u) << out;
    // The 50.0 is the eval mean of the two seeds. The optimum was read back from rounded output
    // and the ratio is rounded too, so the tolerance is slightly wider than the 0.005 by which
    // rounding to two decimals can be off.
    EXPECT_NEAR(std::stod(ratio[4]), 50.0 / optimum, 0.006) << out;

    tinyxml2::XMLDocument document;
    // Loading the picture with an XML parser shows that it is well formed. This has to be an
    // ASSERT, since the next check goes through the root element, which a failed load may not
    // provide.
    ASSERT_EQ(document.LoadFile(picture.string().c_str()), tinyxml2::XML_SUCCESS)
        << document.ErrorStr();
    EXPECT_STREQ(document.RootElement()->Name(), "svg");
}

// A training folder of one exploring game per seed, at the given discount.
void writeTraining(const fs::path& folder, const char* gamma,
                   const std::vector<std::pair<int, int>>& seedScores) {
    // Writes the two kinds of file that the program reads from a training folder: scores.csv for
    // the whole run and one run.json for each seed. With a single game per seed, the seed's mean
    // is simply the score given here, which keeps the expected statistics easy to work out by
    // hand.
    fs::create_directories(folder);
    std::ofstream scores(folder / "scores.csv");
    scores << "seed,game,phase,score\n";
    for (const auto& [seed, score] : seedScores) {
        scores << seed << ",1,explore," << score << "\n";
        fs::create_directories(folder / ("seed-" + std::to_string(seed)));
        // The gamma text goes into the JSON unquoted, so it must be written as a number. It is the
        // one setting that varies between folders; alpha and the rest are fixed, which the tests
        // use to make a selection match several configurations. The unnamed stream closes at the
        // end of the statement, so the record is complete on disk.
        std::ofstream(folder / ("seed-" + std::to_string(seed)) / "run.json")
            << R"({"program":"stakka","version":"1.0.0","seed":)" << seed
            << R"(,"alpha":0.2,"gamma":)" << gamma << R"(,"explore_odds":16,"selection":"greedy",)"
            << R"("explore_games":1,"greedy_games":0,"eval_games":0,"load_table":null,)"
            << R"("start_time":"2026-12-22T05:00:00Z","wall_seconds":0.5,"games":1,)"
            << R"("complete":true})";
    }
}

// Beyond the printed configurations the rest are counted, in the singular for one.
TEST_F(StakkaMainTest, CurveCountsTheConfigurationsItDoesNotList) {
    for (const int extra : {1, 2}) {
        std::string inputs;
        for (int i = 0; i < 12 + extra; ++i) {
            fs::path file = directory / std::to_string(100 * extra + i);
            file += ".csv";
            std::ofstream(file) << "seed,game,phase,score\n1,1,explore," << 100 + i << "\n";
            inputs.push_back(' ');
            inputs += file.string();
        }
        ASSERT_EQ(run("curve" + inputs + " -o " + (directory / "curve.svg").string()), 0)
            << read("err.txt");
        const std::string counted =
            extra == 1 ? "\n1 more configuration, not listed (the first 12 are)\n"
                       : "\n2 more configurations, not listed (the first 12 are)\n";
        EXPECT_NE(read("out.txt").find(counted), std::string::npos) << read("out.txt");
    }
}

TEST_F(StakkaMainTest, ComparePairsSharedSeedsAndTakesWelchOtherwise) {
    writeTraining(directory / "a", "0.8", {{1, 100}, {2, 200}, {3, 300}});
    writeTraining(directory / "b", "0.95", {{1, 110}, {2, 230}, {3, 320}});
    writeTraining(directory / "c", "0.9", {{4, 150}, {5, 250}});
    const std::string folders = (directory / "a").string() + " " + (directory / "b").string() +
                                " " + (directory / "c").string();
    ASSERT_EQ(run("compare " + folders), 0) << read("err.txt");
    const std::string out = read("out.txt");
    using Words = std::vector<std::string>;
    // B - A on the same seeds: differences 10, 30, 20, mean 20, standard error 10 / sqrt(3), t
    // with 2 degrees (4.302653): 20 +- 24.8. B beats A in 3 of the 9 pairs of seeds (110 < 200,
    // 110 and 230 < 300).
    EXPECT_EQ(wordsOfLine(out, "  explore"),
              (Words{"explore", "3/3", "200.0", "220.0", "20.0", "-4.8", "to", "44.8", "paired",
                     "t,", "2", "df", "0.33"}))
        << out;
    // C - A on other seeds: Welch, (10000/3 + 5000/2)^2 / ((10000/3)^2 / 2 + 2500^2 / 1) = 2.88
    // degrees of freedom.
    const Words welch = wordsOfLine(out, "  explore", 2);
    ASSERT_EQ(welch.size(), 13u) << out;
    EXPECT_EQ(Words(welch.begin(), welch.begin() + 5),
              (Words{"explore", "3/2", "200.0", "200.0", "0.0"}))
        << out;
    EXPECT_EQ(Words(welch.begin() + 8, welch.end()), (Words{"Welch", "t,", "2.9", "df", "0.50"}))
        << out;
    EXPECT_NE(out.find("note: 2 comparisons were made, each against A"), std::string::npos) << out;

    // Picked by their settings, B first.
    ASSERT_EQ(run("compare " + folders + " --pick gamma=0.95 --pick gamma=0.8"), 0)
        << read("err.txt");
    EXPECT_EQ(wordsOfLine(read("out.txt"), "  explore"),
              (Words{"explore", "3/3", "220.0", "200.0", "-20.0", "-44.8", "to", "4.8", "paired",
                     "t,", "2", "df", "0.67"}))
        << read("out.txt");
    EXPECT_EQ(read("out.txt").find("note:"), std::string::npos);

    struct Refused {
        std::string arguments;
        const char* message;
    };
    const std::vector<Refused> refused{
        {folders + " --pick gamma=0.5 --pick gamma=0.8", "no configuration has these settings"},
        {folders + " --pick alpha=0.2", "3 configurations have these settings"},
        {folders + " --pick momentum=0.8", "no setting \"momentum\""},
        // The same configuration twice, by the same words or by others.
        {folders + " --pick gamma=0.8 --pick gamma=0.8",
         "--pick gamma=0.8: the configuration that --pick gamma=0.8 picked already (gamma 0.8 (3 "
         "seeds"},
        {folders + " --pick gamma=0.95 --pick gamma=0.8 --pick alpha=0.2,gamma=0.95",
         "--pick alpha=0.2,gamma=0.95: the configuration that --pick gamma=0.95 picked already"},
        {(directory / "a").string(), "compare needs two or more"},
        {folders + " --level 0", "--level"},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(run("compare " + r.arguments), 2) << r.arguments;
        EXPECT_NE(read("err.txt").find(r.message), std::string::npos) << r.arguments << "\n"
                                                                      << read("err.txt");
    }
}

TEST_F(StakkaMainTest, CurveSelectsConfigurationsAndDrawsTheirSensitivity) {
    writeTraining(directory / "a", "0.8", {{1, 100}, {2, 200}, {3, 300}});
    writeTraining(directory / "b", "0.95", {{1, 110}, {2, 230}, {3, 320}});
    writeTraining(directory / "c", "0.9", {{4, 150}, {5, 250}});
    const std::string folders = (directory / "a").string() + " " + (directory / "b").string() +
                                " " + (directory / "c").string();
    const fs::path picture = directory / "sensitivity.svg";
    ASSERT_EQ(run("curve " + folders + " --select gamma=0.8 --select gamma=0.95 --by gamma -o " +
                  picture.string()),
              0)
        << read("err.txt");
    const std::string out = read("out.txt");
    EXPECT_NE(out.find("configuration 2: gamma 0.95"), std::string::npos) << out;
    EXPECT_EQ(out.find("configuration 3"), std::string::npos) << out;
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(picture.string().c_str()), tinyxml2::XML_SUCCESS);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    const std::string svg = printer.CStr();
    EXPECT_NE(svg.find("Sensitivity to gamma"), std::string::npos);
    EXPECT_NE(svg.find("95% t interval"), std::string::npos);

    struct Refused {
        std::string arguments;
        const char* message;
    };
    for (const Refused& r : {Refused{" --by momentum", "no such setting"},
                             Refused{" --by selection", "records no number"},
                             Refused{" --select gamma=0.5", "no configuration has the settings"},
                             Refused{" --select gamma", "is not SETTING=VALUE"}}) {
        EXPECT_EQ(run("curve " + folders + r.arguments + " -o " + picture.string()), 2)
            << r.arguments;
        EXPECT_NE(read("err.txt").find(r.message), std::string::npos) << r.arguments << "\n"
                                                                      << read("err.txt");
    }
}

TEST_F(StakkaMainTest, OptimumPrintsTheThreePoliciesAndTheIteration) {
    ASSERT_EQ(run("optimum"), 0) << read("err.txt");
    const std::string out = read("out.txt");
    for (const char* expected : {"Board codes reachable from the empty well by any play: ",
                                 "fewest rows now", "uniformly random", "iterations, converged"}) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    }
    // The stationary optimum reaches fewer codes than any play can, and scores no better than
    // the end-aware bound printed after the table.
    const auto any = wordsOfLine(out, "Board codes reachable");
    const auto stationary = wordsOfLine(out, "optimal (stationary policy)");
    ASSERT_EQ(stationary.size(), 8u) << out;
    // The label of this row is three words long, so the score is word 4 and the number of
    // reachable codes word 7. The line about any play ends with its count, hence back().
    EXPECT_LT(std::stoi(stationary[7]), std::stoi(any.back())) << out;
    const auto bound = out.find("could reach ");
    ASSERT_NE(bound, std::string::npos) << out;
    // 12 is the length of "could reach ", so the conversion starts at the number and stops at the
    // first character after it. Lower scores are better, so the bound has to be less than or equal
    // to the stationary policy's score.
    EXPECT_LE(std::stod(out.substr(bound + 12)), std::stod(stationary[4])) << out;
}

TEST_F(StakkaMainTest, OptimumOfAWiderWellNamesItsWidth) {
    ASSERT_EQ(run("optimum --width 7"), 0) << read("err.txt");
    const std::string out = read("out.txt");
    // 16384 is 2 to the power 14, one bit for each cell of two rows of 7 columns; a well of six
    // columns has 2 to the power 12, or 4096, codes.
    for (const char* expected : {"Well: 7 columns x 4 rows, height limit 2\n",
                                 "Transition table: 16384 board codes x 5 piece types",
                                 "iterations, converged", "peak memory"}) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    }
}

// A table of equal values ties everywhere, so its frozen policy is uniformly random play: the
// figure `stakka optimum` prints for that policy.
TEST_F(StakkaMainTest, EvaluateScoresATableExactly) {
    // The length, 491520, is what marks this as a table for six columns: 4096 board codes, 5 piece
    // types and 4 x 6 entries for each pair of them. The value 0.5 has no meaning beyond being the
    // same everywhere.
    const std::vector<double> flat(4096 * 5 * 4 * 6, 0.5);
    ASSERT_TRUE(stakka::ValueTableFile::write((directory / "flat.bin").string(), flat));
    const std::vector<double> shorter(100, 0.5);
    ASSERT_TRUE(stakka::ValueTableFile::write((directory / "short.bin").string(), shorter));
    ASSERT_EQ(run("optimum"), 0) << read("err.txt");
    const auto random = wordsOfLine(read("out.txt"), "uniformly random");
    ASSERT_GE(random.size(), 4u);

    // The same file is named twice on purpose: each mention is scored and counted, which gives the
    // "mean over 2 tables" below.
    ASSERT_EQ(run("evaluate " + (directory / "flat.bin").string() + " " +
                  (directory / "flat.bin").string()),
              0)
        << read("err.txt");
    const std::string out = read("out.txt");
    const auto line = wordsOfLine(out, (directory / "flat.bin").string());
    ASSERT_GE(line.size(), 5u) << out;
    // The path is one word where "uniformly random" is two, so the same column sits one place
    // earlier here. The words are compared as text, which demands that both subcommands print the
    // same digits.
    EXPECT_EQ(line[1], random[2]) << out;  // rows per landing
    EXPECT_EQ(line[2], random[3]) << out;  // score
    EXPECT_NE(out.find("mean over 2 tables"), std::string::npos) << out;

    // The command line itself is sound and the fault lies in the input, so the status is 1 and not
    // 2. A table of 100 values can be written without trouble; it is evaluate that finds the
    // length unusable.
    EXPECT_EQ(run("evaluate " + (directory / "short.bin").string()), 1);
    EXPECT_NE(read("err.txt").find("another length"), std::string::npos) << read("err.txt");
    // A table the player would refuse to load gets no figure, and the others are still scored.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        std::vector<double> broken = flat;
        // One bad value among the 491520 is enough to refuse the table. The write below has to
        // succeed even so, since the refusal under test is the one made on reading.
        broken[1234] = bad;
        ASSERT_TRUE(stakka::ValueTableFile::write((directory / "broken.bin").string(), broken));
        EXPECT_EQ(run("evaluate " + (directory / "broken.bin").string() + " " +
                      (directory / "flat.bin").string()),
                  1)
            << bad;
        EXPECT_NE(read("err.txt").find("broken.bin: the table holds values that are not finite"),
                  std::string::npos)
            << read("err.txt");
        EXPECT_TRUE(wordsOfLine(read("out.txt"), (directory / "broken.bin").string()).empty())
            << read("out.txt");
        // The broken table was named first, so this also shows that the program goes on to the
        // next one. at() throws if the row is missing, which fails the test instead of reading
        // past the end.
        EXPECT_EQ(wordsOfLine(read("out.txt"), (directory / "flat.bin").string()).at(2), random[3]);
    }
    EXPECT_EQ(run("evaluate " + (directory / "absent.bin").string()), 1);
    EXPECT_NE(read("err.txt").find("no such file"), std::string::npos) << read("err.txt");
    // The scratch directory does hold .bin files, but none in a seed's folder; loose tables are
    // not picked up when a directory is named.
    EXPECT_EQ(run("evaluate " + directory.string()), 1);
    EXPECT_NE(read("err.txt").find("no value table"), std::string::npos) << read("err.txt");
}

// A training folder is read by its seeds, from its records and scores.csv, not by the folders
// that happen to be there: a seed whose folder is gone is named, a seed folder that is a link (one
// table counted for two seeds) or whose record names another seed is refused, and the exit
// status says the mean is not the folder's.
TEST_F(StakkaMainTest, EvaluateTakesATrainingFolderBySeedsAndTrustsNoLink) {
    const fs::path clean = directory / "clean";
    ASSERT_EQ(run("train --seeds 1-4 --explore-games 2 --greedy-games 0 --save-tables --out " +
                  clean.string()),
              0)
        << read("err.txt");
    ASSERT_EQ(run("evaluate " + clean.string()), 0) << read("err.txt");
    EXPECT_NE(read("out.txt").find("mean over 4 tables"), std::string::npos) << read("out.txt");
    struct Case {
        const char* name;
        void (*damage)(const fs::path& run);
        const char* message;  // on standard error
    };
    const Case cases[] = {
        {"seed folder removed", [](const fs::path& r) { fs::remove_all(r / "seed-2"); },
         "no table.bin in the folder of seed 2"},
        {"seed folder a link to another",
         [](const fs::path& r) {
             fs::remove_all(r / "seed-2");
             fs::create_directory_symlink("seed-3", r / "seed-2");
         },
         "seed-2 is a link or a file, not a seed folder of stakka train"},
        {"record of another seed",
         [](const fs::path& r) {
             fs::copy_file(r / "seed-3" / "run.json", r / "seed-2" / "run.json",
                           fs::copy_options::overwrite_existing);
         },
         "seed-2: its run.json is of seed 3, not 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path damaged = directory / "damaged";
        fs::remove_all(damaged);
        fs::copy(clean, damaged, fs::copy_options::recursive);
        c.damage(damaged);
        EXPECT_EQ(run("evaluate " + damaged.string()), 1);
        EXPECT_NE(read("err.txt").find(c.message), std::string::npos) << read("err.txt");
        EXPECT_NE(read("out.txt").find("mean over 3 tables"), std::string::npos) << read("out.txt");
        EXPECT_TRUE(
            wordsOfLine(read("out.txt"), (damaged / "seed-2" / "table.bin").string()).empty())
            << read("out.txt");
    }
}

// A training folder whose seeds 2, 4 and 5 have no table (trained without --save-tables, or
// stopped): the others are scored, the missing ones named in one line, and the run is a failure;
// folders that are not named as train names its seeds are no seeds.
TEST_F(StakkaMainTest, EvaluateNamesTheSeedsOfAFolderItCannotScore) {
    const std::vector<double> flat(4096 * 5 * 4 * 6, 0.5);
    const fs::path trained = directory / "run";
    for (int seed = 1; seed <= 5; ++seed) {
        const fs::path folder = trained / ("seed-" + std::to_string(seed));
        fs::create_directories(folder);
        if (seed == 1 || seed == 3) {
            ASSERT_TRUE(stakka::ValueTableFile::write((folder / "table.bin").string(), flat));
        }
    }
    std::ofstream(trained / "seed-9") << "a file, not a seed's folder\n";
    // Folders of another hand whose names only start like a seed's: not seeds of the run.
    for (const char* other : {"seed-3x", "seed-003", "seed-+1"}) {
        fs::create_directories(trained / other);
        ASSERT_TRUE(stakka::ValueTableFile::write((trained / other / "table.bin").string(), flat));
    }

    EXPECT_EQ(run("evaluate " + trained.string()), 1);
    const std::string errors = read("err.txt");
    EXPECT_EQ(errors, "stakka evaluate: " + (trained / "seed-9").string() +
                          " is a link or a file, not a seed folder of stakka train: not scored\n"
                          "stakka evaluate: " +
                          trained.string() +
                          ": not scored, no table.bin in the folder of seeds 2, 4-5 (trained "
                          "without --save-tables, stopped before the end, a table that could "
                          "not be written, or a seed of scores.csv whose folder is gone)\n");
    const std::string out = read("out.txt");
    for (const int seed : {1, 3}) {
        const fs::path table = trained / ("seed-" + std::to_string(seed)) / "table.bin";
        EXPECT_FALSE(wordsOfLine(out, table.string()).empty()) << out;
    }
    EXPECT_NE(out.find("mean over 2 tables"), std::string::npos) << out;

    // One seed without a table is named in the singular; a folder whose seeds have none scores
    // nothing.
    ASSERT_TRUE(stakka::ValueTableFile::write((trained / "seed-2" / "table.bin").string(), flat));
    ASSERT_TRUE(stakka::ValueTableFile::write((trained / "seed-4" / "table.bin").string(), flat));
    EXPECT_EQ(run("evaluate " + trained.string()), 1);
    EXPECT_NE(read("err.txt").find("in the folder of seed 5 ("), std::string::npos)
        << read("err.txt");
    for (const int seed : {1, 2, 3, 4}) {
        fs::remove(trained / ("seed-" + std::to_string(seed)) / "table.bin");
    }
    EXPECT_EQ(run("evaluate " + trained.string()), 1);
    EXPECT_NE(read("err.txt").find("no value table in"), std::string::npos) << read("err.txt");
    EXPECT_EQ(read("out.txt"), "");
}

// scores.csv lists the seeds in order whatever order they finished in, so the same seeds give the
// same bytes on any number of threads.
TEST_F(StakkaMainTest, TrainGivesTheSameScoresOnAnyNumberOfThreads) {
    // Six seeds on four threads means that some seeds have to wait for a free thread, so they can
    // finish in another order than they started. Each seed plays 2 + 1 + 0 = 3 games, which makes
    // the 18 rows counted below.
    const std::string script = " --seeds 1-6 --explore-games 2 --greedy-games 1 --eval-games 0";
    ASSERT_EQ(run("train" + script + " --jobs 1 --out " + (directory / "one").string()), 0)
        << read("err.txt");
    ASSERT_EQ(run("train" + script + " --jobs 4 --out " + (directory / "four").string()), 0)
        << read("err.txt");
    const std::string one = read("one/scores.csv");
    EXPECT_EQ(one, read("four/scores.csv"));
    // Sorted by seed, then game.
    std::istringstream lines(one);
    std::string line;
    // This drops the header line, on which the number conversion in the loop would throw.
    std::getline(lines, line);
    std::vector<std::pair<int, int>> keys;
    while (std::getline(lines, line)) {
        // stoi stops at the first character that is not a digit, so the whole line gives the seed
        // and the part after the first comma gives the game. Pairs compare by seed first and then
        // by game, which is the order checked below.
        keys.emplace_back(std::stoi(line), std::stoi(line.substr(line.find(',') + 1)));
    }
    EXPECT_EQ(keys.size(), 18u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// --exact-eval records each seed's exact figure, the one `stakka evaluate` gives its saved table;
// the summary files and curve's table hold them as the phase exact.
TEST_F(StakkaMainTest, ExactEvaluationOfTrainedSeedsReachesRecordsAndSummaries) {
    const fs::path out = directory / "exact";
    // --save-tables is needed next to --exact-eval, because the test scores the saved table.bin
    // again with evaluate and compares the result with the figure in run.json.
    ASSERT_EQ(run("train --seeds 1-3 --explore-games 3 --greedy-games 0 --eval-games 1 "
                  "--save-tables --exact-eval --out " +
                  out.string()),
              0)
        << read("err.txt");
    const std::string trained = read("out.txt");
    EXPECT_NE(trained.find("  exact     final table   3"), std::string::npos) << trained;
    std::vector<double> recorded;
    for (int seed = 1; seed <= 3; ++seed) {
        const fs::path folder = out / ("seed-" + std::to_string(seed));
        const auto record = nlohmann::json::parse(stakka::testing::fileText(folder / "run.json"));
        recorded.push_back(record["exact"]["score"].get<double>());
        ASSERT_EQ(run("evaluate " + (folder / "table.bin").string()), 0) << read("err.txt");
        const auto line = wordsOfLine(read("out.txt"), (folder / "table.bin").string());
        ASSERT_GE(line.size(), 3u) << read("out.txt");
        // run.json holds more digits than the printed table, so the two may differ by the rounding
        // of three decimals, at most 0.0005.
        EXPECT_NEAR(std::stod(line[2]), recorded.back(), 5e-4) << read("out.txt");
    }
    const double mean = (recorded[0] + recorded[1] + recorded[2]) / 3.0;

    ASSERT_EQ(run("curve " + out.string() + " -o " + (directory / "c.svg").string() +
                  " --summary " + (directory / "s.json").string()),
              0)
        << read("err.txt");
    EXPECT_NE(read("out.txt").find("exact score / optimum"), std::string::npos) << read("out.txt");
    const auto summary = nlohmann::json::parse(read("s.json"));
    const auto& phases = summary["configurations"][0]["phases"];
    // No greedy games were played, so that phase is absent and the list is explore, eval, exact,
    // with exact at index 2.
    ASSERT_EQ(phases.size(), 3u) << summary.dump();
    EXPECT_EQ(phases[2]["phase"], "exact");
    // JSON carries the mean without the rounding of the printed table, so the tolerance can be far
    // tighter than the one for evaluate's output.
    EXPECT_NEAR(phases[2]["mean"].get<double>(), mean, 1e-9);
    EXPECT_EQ(phases[2]["seeds"], 3);
    // The summary train wrote beside scores.csv holds the same rows.
    EXPECT_NE(read("exact/summary.csv").find(",exact,,,3,"), std::string::npos)
        << read("exact/summary.csv");

    struct Refused {
        std::string arguments;
        const char* message;
    };
    // The second case names the scores.csv that curve reads from the same folder; accepting it
    // would overwrite an input with the summary.
    for (const Refused& r :
         {Refused{" --summary " + (directory / "s.txt").string(), "must end in .csv or .json"},
          Refused{" --summary " + (out / "scores.csv").string(),
                  "--summary names a file that is read"}}) {
        EXPECT_EQ(
            run("curve " + out.string() + " -o " + (directory / "c.svg").string() + r.arguments), 2)
            << r.arguments;
        EXPECT_NE(read("err.txt").find(r.message), std::string::npos) << read("err.txt");
    }
}

// On wider wells: a table of equal values plays uniformly whatever its coded width, so both a
// six-column and a whole-well table score what `stakka optimum --width 7` prints for random play;
// and --exact-eval of a run trained on six columns and judged on eight, or of a whole-well learner
// on seven, records the figure `stakka evaluate --width` gives its saved table, compared in the
// summary with the optimum of that well.
TEST_F(StakkaMainTest, EvaluateAndExactEvalOnWiderWells) {
    ASSERT_EQ(run("optimum --width 7"), 0) << read("err.txt");
    const auto random = wordsOfLine(read("out.txt"), "uniformly random");
    ASSERT_GE(random.size(), 4u);
    const std::vector<double> six(4096 * 5 * 4 * 6, 0.5);
    // The two tables are flat at different values, which must not matter: ties are decided within
    // one table, so each of them plays uniformly. 16384 x 5 x 4 x 7 = 2293760 is the length that
    // the refusal below quotes.
    const std::vector<double> seven(16384 * 5 * 4 * 7, -1.0);
    ASSERT_TRUE(stakka::ValueTableFile::write((directory / "six.bin").string(), six));
    ASSERT_TRUE(stakka::ValueTableFile::write((directory / "seven.bin").string(), seven));
    ASSERT_EQ(run("evaluate --width 7 " + (directory / "six.bin").string() + " " +
                  (directory / "seven.bin").string()),
              0)
        << read("err.txt");
    for (const char* name : {"six.bin", "seven.bin"}) {
        const auto line = wordsOfLine(read("out.txt"), (directory / name).string());
        ASSERT_GE(line.size(), 4u) << read("out.txt");
        // On this well the row shows the coded width after the path, so rows and score are words 2
        // and 3, one place later than in the six-column test. name is a character pointer, and the
        // std::string on the other side makes this a comparison of the text rather than of
        // addresses.
        EXPECT_EQ(line[1], name == std::string("six.bin") ? "6" : "7") << read("out.txt");
        EXPECT_EQ(line[2], random[2]) << name << "\n" << read("out.txt");  // rows per landing
        EXPECT_EQ(line[3], random[3]) << name << "\n" << read("out.txt");  // score
    }
    // A table of the built well's coded width, asked for as another: refused, the others scored.
    EXPECT_EQ(run("evaluate --width 7 --coded-width 7 " + (directory / "six.bin").string() + " " +
                  (directory / "seven.bin").string()),
              1);
    EXPECT_NE(read("err.txt").find("six.bin: a table of another length than the 2293760 values "
                                   "of coded width 7"),
              std::string::npos)
        << read("err.txt");
    EXPECT_EQ(wordsOfLine(read("out.txt"), (directory / "seven.bin").string()).at(3), random[3]);

    struct Run {
        const char* settings;
        const char* width;    // of the well the final table is judged on
        const char* optimum;  // that well's, as the summary writes it
    };
    // The first run trains on six columns and is judged on eight by --eval-width; the second
    // trains and is judged on seven and plays no evaluation games, so its exact figure does not
    // depend on having any. The width also names the output folder, so it must differ between the
    // rows.
    for (const Run& r : {Run{"--eval-games 1 --eval-width 8", "8", "278.29"},
                         Run{"--width 7 --coded-width 7 --eval-games 0", "7", "368.78"}}) {
        SCOPED_TRACE(r.settings);
        const fs::path out = directory / ("run-" + std::string(r.width));
        ASSERT_EQ(
            run("train --seeds 1-2 --explore-games 2 --greedy-games 0 " + std::string(r.settings) +
                " --save-tables --exact-eval --out " + out.string()),
            0)
            << read("err.txt");
        ASSERT_EQ(run("evaluate --width " + std::string(r.width) + " " + out.string()), 0)
            << read("err.txt");
        for (int seed = 1; seed <= 2; ++seed) {
            const fs::path folder = out / ("seed-" + std::to_string(seed));
            const auto record =
                nlohmann::json::parse(stakka::testing::fileText(folder / "run.json"));
            const double recorded = record["exact"]["score"].get<double>();
            const auto line = wordsOfLine(read("out.txt"), (folder / "table.bin").string());
            ASSERT_GE(line.size(), 4u) << read("out.txt");
            EXPECT_NEAR(std::stod(line[3]), recorded, 5e-4) << read("out.txt");
        }
        std::ifstream summary(out / "summary.csv");
        bool exactRow = false;
        for (std::string line; std::getline(summary, line);) {
            if (line.find(",exact,") == std::string::npos) continue;
            exactRow = true;
            // The leading comma ties the match to the start of a cell, while further decimals may
            // follow. Without exactRow the loop would pass unnoticed on a summary that has no
            // exact row at all.
            EXPECT_NE(line.find("," + std::string(r.optimum)), std::string::npos) << line;
        }
        EXPECT_TRUE(exactRow);
    }
}

// A run on seven columns with the whole well coded, and a run trained on six columns and
// evaluated on eight: curve keeps them apart and compares each with the optimum of the well its
// games were judged on, seven and eight columns, never six.
TEST_F(StakkaMainTest, CurveComparesEachWellWithItsOwnOptimum) {
    // The two runs use the same seed and differ in their wells, so if curve went by the seed or
    // the game counts alone, it would merge them into one configuration.
    ASSERT_EQ(run("train --seed 2 --width 7 --coded-width 7 --explore-games 2 --greedy-games 1 "
                  "--out " +
                  (directory / "seven").string()),
              0)
        << read("err.txt");
    ASSERT_EQ(run("train --seed 2 --explore-games 2 --greedy-games 1 --eval-games 1 "
                  "--eval-width 8 --out " +
                  (directory / "eight").string()),
              0)
        << read("err.txt");
    ASSERT_EQ(run("curve " + (directory / "seven").string() + " " + (directory / "eight").string() +
                  " -o " + (directory / "both.svg").string()),
              0)
        << read("err.txt");
    const std::string out = read("out.txt");
    for (const char* expected :
         {"Expected score of a 10000-landing game on 7 columns: optimum 368.8",
          "Expected score of a 10000-landing game on 8 columns: optimum 278.3",
          "configuration 2"}) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    }
    // 449.1 is the optimum for six columns. It must not appear even though the second run was
    // trained on that width, because its evaluation games were played on eight.
    EXPECT_EQ(out.find("optimum 449.1"), std::string::npos) << out;
}

// Under an address-space limit of 1.5 GB, the analysis of ten columns (about 2.4 GB) cannot be
// built. Each command that needs it says so in one line naming the width and the memory, before
// building anything: optimum, evaluate and train --exact-eval refuse (train before it makes its
// folder); a finished ten-column run still writes its summary, without the optimum, and so does
// its resume; curve of a good folder beside a ten-column record draws both, without that optimum.
TEST_F(StakkaMainTest, AnalysisTooLargeForTheMemoryIsRefusedInOneLine) {
    const std::string limited = "--as=1500000000 " + std::string(STAKKA_PROGRAM);
    const auto runLimited = [&](const std::string& arguments) {
        const std::string command = "prlimit " + limited + " " + arguments + " >" +
                                    (directory / "out.txt").string() + " 2>" +
                                    (directory / "err.txt").string();
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // A sanitizer's shadow memory alone takes more address space than that.
    if (runLimited("--version") != 0) GTEST_SKIP() << "the program cannot start under the limit";

    const std::vector<double> six(4096 * 5 * 4 * 6, 0.5);
    ASSERT_TRUE(stakka::ValueTableFile::write((directory / "six.bin").string(), six));
    const std::string wide = (directory / "wide").string();
    const std::string good = (directory / "good").string();
    ASSERT_EQ(run("train --seeds 1-2 --explore-games 2 --greedy-games 1 --out " + good), 0)
        << read("err.txt");

    struct Case {
        const char* name;
        std::string arguments;
        int status;
        const char* prefix;  // of the one line on standard error
    };
    // In order: the run of ten columns makes the folder that its resume and curve read.
    const Case cases[] = {
        {"optimum", "optimum --width 10", 1, "stakka optimum: "},
        {"evaluate", "evaluate --width 10 " + (directory / "six.bin").string(), 1,
         "stakka evaluate: "},
        {"train --exact-eval",
         "train --seed 1 --width 10 --explore-games 1 --greedy-games 0 --exact-eval --out " +
             (directory / "never").string(),
         1, "stakka train: --exact-eval: "},
        {"a finished run",
         "train --seed 3 --width 10 --explore-games 1 --greedy-games 0 --out " + wide, 0,
         "stakka train: the summary leaves out the optimum on 10 columns: "},
        {"its resume",
         "train --seed 3 --width 10 --explore-games 1 --greedy-games 0 --resume --out " + wide, 0,
         "stakka train: the summary leaves out the optimum on 10 columns: "},
        {"curve", "curve " + good + " " + wide + " -o " + (directory / "c.svg").string(), 0,
         "stakka curve: no optimum on 10 columns (left out of the table and the picture): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runLimited(c.arguments), c.status) << read("err.txt");
        const std::string err = read("err.txt");
        EXPECT_EQ(err.rfind(c.prefix, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("exact analysis of a well of 10 columns"), std::string::npos) << err;
        EXPECT_NE(err.find(" GB of memory this process may still take"), std::string::npos) << err;
        EXPECT_EQ(err.find("bad_alloc"), std::string::npos) << err;
    }
    EXPECT_FALSE(fs::exists(directory / "never"));
    EXPECT_TRUE(fs::exists(fs::path(wide) / "summary.csv"));
    EXPECT_TRUE(fs::exists(directory / "c.svg"));
    const std::string out = read("out.txt");
    EXPECT_NE(out.find("optimum 449.1"), std::string::npos) << out;  // the good folder's still
    EXPECT_NE(out.find("configuration 2"), std::string::npos) << out;
}

// The player's twin holds the player's table, a copy of it and a record a decision beside the
// transition table: on nine columns about 1.5 GB, which a limit of 1.2 GB cannot hold. The run is
// refused in one line before it makes its folder, not ended by an allocation that fails in a seed.
TEST_F(StakkaMainTest, ATwinTooLargeForTheMemoryIsRefusedInOneLine) {
    const std::string limited = "prlimit --as=1200000000 " + std::string(STAKKA_PROGRAM);
    const auto runLimited = [&](const std::string& arguments) {
        const std::string command = limited + " " + arguments + " >" +
                                    (directory / "out.txt").string() + " 2>" +
                                    (directory / "err.txt").string();
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    if (runLimited("--version") != 0) GTEST_SKIP() << "the program cannot start under the limit";
    const fs::path folder = directory / "twin";
    EXPECT_EQ(runLimited("train --learner player-table --width 9 --coded-width 9 --seed 1 "
                         "--explore-games 1 --greedy-games 0 --out " +
                         folder.string()),
              1);
    const std::string err = read("err.txt");
    EXPECT_EQ(err.rfind("stakka train: player-table on a well of 9 columns needs ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find("bad_alloc"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(StakkaMainTest, OutputThatCannotBeWrittenIsAFailure) {
    // Every write to /dev/full fails for lack of space. The command is built here and not by run,
    // which would send standard output to a file. --help otherwise ends with 0, so the 1 comes
    // from the failed output alone.
    const std::string command =
        std::string(STAKKA_PROGRAM) + " --help >/dev/full 2>" + (directory / "err.txt").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(read("err.txt").find("cannot write to standard output"), std::string::npos)
        << read("err.txt");
}

// One row of the table below: a command line, its exit status and a piece of text that one of the
// two streams must contain. The text is searched for as a substring, so a row that ends in a line
// break also fixes where the line ends.
struct CommandLineCase {
    const char* name;
    std::string arguments;  // "@" stands for the test's scratch folder
    int status;
    const char* stream;    // "out.txt" or "err.txt"
    const char* expected;  // text that stream must hold
};

TEST_F(StakkaMainTest, CommandLinesGiveTheirStatusAndOneClearLine) {
    {
        std::ofstream log(directory / "scores.log");
        log << "1\t\t900\n2\t\t800\n";
    }
    fs::copy_file(directory / "scores.log", directory / "scores.svg");
    fs::create_symlink("/dev/full", directory / "full.svg");
    const std::vector<CommandLineCase> cases{
        {"version", "--version", 0, "out.txt", "stakka " STAKKA_VERSION "\n"},
        {"optimum help", "optimum --help", 0, "out.txt", "--tolerance"},
        // Counts of one in the singular.
        {"one game of one seed", "train --seed 3 --explore-games 1 --greedy-games 0 --out @/one", 0,
         "out.txt", "Training seed 3, 1 game, on 1 thread, into "},
        {"one game of two seeds",
         "train --seeds 3-4 --explore-games 1 --greedy-games 0 --jobs 2 --out @/two", 0, "out.txt",
         "Training 2 seeds (3-4), 1 game each, on 2 threads, into "},
        {"one iteration", "optimum --tolerance 1e9", 0, "out.txt",
         "  optimal, stationary: 1 iteration, converged"},
        {"curve help", "curve --help", 0, "out.txt", "RUN"},
        {"no subcommand", "", 2, "err.txt", "subcommand"},
        {"unknown subcommand", "frobnicate", 2, "err.txt", "unknown subcommand \"frobnicate\""},
        {"unknown flag", "optimum --fast", 2, "err.txt", "--fast"},
        {"tolerance not a number", "optimum --tolerance abc", 2, "err.txt", "--tolerance"},
        {"tolerance nan", "optimum --tolerance nan", 2, "err.txt", "finite number greater than 0"},
        {"tolerance infinite", "optimum --tolerance inf", 2, "err.txt", "--tolerance"},
        {"tolerance negative", "optimum --tolerance -1", 2, "err.txt", "--tolerance"},
        {"width too narrow", "optimum --width 5", 2, "err.txt",
         "stakka: --width: Value 5 not in range 6 to 11 (--help lists the options)\n"},
        {"width too wide", "optimum --width 12", 2, "err.txt",
         "stakka: --width: Value 12 not in range 6 to 11 (--help lists the options)\n"},
        {"width not a number", "optimum --width six", 2, "err.txt", "--width"},
        {"width not an integer", "optimum --width 6.5", 2, "err.txt",
         "stakka: --width: Value 6.5 is not an integer (6 to 11) (--help lists the options)\n"},
        {"window not an integer", "curve @/scores.log --window 2.5", 2, "err.txt",
         "--window: Value 2.5 is not an integer (1 to 1000000)"},
        {"a mistyped flag", "train --gama 0.9 --out @/w", 2, "err.txt",
         "not expected: 0.9 --gama; did you mean --gamma for --gama? (--help lists the options)\n"},
        {"a mistyped flag with its value", "optimum --tolerence=1e-6", 2, "err.txt",
         "did you mean --tolerance for --tolerence?"},
        {"a mistyped subcommand", "trian", 2, "err.txt",
         "unknown subcommand \"trian\"; did you mean train? the subcommands are "},
        {"eval width outside", "train --eval-width 12 --out @/w", 2, "err.txt", "--eval-width 12"},
        {"eval width of a narrow well", "train --eval-width 3 --out @/w", 2, "err.txt",
         "stakka train: --eval-width 3: eval width must be 0 (the width itself) or 6 to 11, not "
         "3\n"},
        {"eval width narrower than the coded width",
         "train --width 7 --coded-width 7 --eval-width 6 --out @/w", 2, "err.txt",
         "eval width must be at least the coded width, 7, not 6"},
        {"evaluation on a well too narrow", "evaluate --width 5 @/scores.log", 2, "err.txt",
         "stakka: --width: Value 5 not in range 6 to 11 (--help lists the options)\n"},
        {"evaluation on a well too wide", "evaluate --width 12 @/scores.log", 2, "err.txt",
         "--width: Value 12 not in range 6 to 11"},
        {"evaluation of a coded width below 6", "evaluate --coded-width 5 @/scores.log", 2,
         "err.txt", "--coded-width: Value 5 not in range 6 to 11"},
        {"evaluation of a coded width wider than the well",
         "evaluate --width 7 --coded-width 8 @/scores.log", 2, "err.txt",
         "stakka evaluate: --coded-width 8: coded width must be a whole number of at least 6 and "
         "at most the well's width of 7 columns, not 8\n"},
        {"curve without input", "curve", 2, "err.txt", "RUN"},
        {"window zero", "curve @/scores.log --window 0", 2, "err.txt", "--window"},
        {"level one", "curve @/scores.log --level 1", 2, "err.txt", "strictly between 0 and 1"},
        {"level in percent", "curve @/scores.log --level 95", 2, "err.txt", "--level"},
        {"interval method unknown", "curve @/scores.log --interval percentile", 2, "err.txt",
         "--interval"},
        {"score range upside down", "curve @/scores.log --y-range 10 5", 2, "err.txt",
         "LOW below HIGH"},
        {"score range of one value", "curve @/scores.log --y-range 10", 2, "err.txt", "--y-range"},
        {"x axis unknown", "curve @/scores.log --x-axis days", 2, "err.txt", "--x-axis"},
        {"absent log", "curve @/absent.log -o @/c.svg", 1, "err.txt", "cannot open"},
        {"one input of two absent", "curve @/absent.log @/scores.log -o @/c.svg", 1, "err.txt",
         "no such file"},
        {"picture name without a picture ending", "curve @/scores.log -o @/c.pdf", 2, "err.txt",
         "must end in .svg or .png"},
        {"standard output", "curve @/scores.log -o -", 2, "err.txt", "--output"},
        {"picture over the input", "curve @/scores.svg -o @/scores.svg", 2, "err.txt",
         "names an input"},
        {"full device", "curve @/scores.log -o @/full.svg", 1, "err.txt", "No space left"},
    };
    for (const CommandLineCase& c : cases) {
        std::string arguments = c.arguments;
        for (auto at = arguments.find('@'); at != std::string::npos; at = arguments.find('@')) {
            arguments.replace(at, 1, directory.string());
        }
        EXPECT_EQ(run(arguments), c.status) << c.name << "\n" << read("err.txt");
        EXPECT_FALSE(fs::exists(directory / "w")) << c.name << ": a refused train wrote its folder";
        const std::string text = read(c.stream);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << "\n" << text;
    }
}

}  // namespace

namespace {

// The texts of every text element of an SVG picture, in document order.
void collectTexts(const tinyxml2::XMLElement* element, std::vector<std::string>& texts) {
    for (const auto* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (std::string(child->Name()) == "text") {
            std::string text;
            for (const auto* node = child->FirstChild(); node != nullptr;
                 node = node->NextSibling()) {
                if (const auto* plain = node->ToText()) text += plain->Value();
                if (const auto* inner = node->ToElement(); inner && inner->GetText()) {
                    text += inner->GetText();
                }
            }
            texts.push_back(text);
        }
        collectTexts(child, texts);
    }
}

std::vector<std::string> pictureTexts(const fs::path& picture) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.LoadFile(picture.string().c_str()), tinyxml2::XML_SUCCESS) << picture;
    std::vector<std::string> texts;
    if (document.RootElement() != nullptr) collectTexts(document.RootElement(), texts);
    return texts;
}

}  // namespace

// A study's pictures read as the study was run: the setting's axis ticked at its values as
// recorded (not at round numbers, nor scaled by a power of ten), on a linear or a logarithmic
// axis, scores over the optimum where asked, and a heat map of two settings with every cell's
// figures; each message says what the picture shows.
TEST_F(StakkaMainTest, CurveByTicksTheSettingsValuesAndDrawsHeatMaps) {
    const fs::path grid = directory / "grid";
    ASSERT_EQ(run("sweep --grid explore-games=1,10,100 --grid gamma=0.5,0.8 --seeds 2 "
                  "--greedy-games 1 --eval-games 1 --exact-eval --jobs 2 --out " +
                  grid.string()),
              0)
        << read("err.txt");
    const std::string inputs = (grid / "*").string();
    for (const char* axis : {"", " --log-x"}) {
        const fs::path picture = directory / "by.svg";
        ASSERT_EQ(run("curve " + inputs + " --by explore_games" + axis + " -o " + picture.string()),
                  0)
            << read("err.txt");
        const std::vector<std::string> texts = pictureTexts(picture);
        // The tick texts follow the score axis's numbers: the values, in order, and no others.
        const auto values = std::find(texts.begin(), texts.end(), "1");
        ASSERT_NE(values, texts.end()) << axis;
        EXPECT_EQ(std::vector<std::string>(values, values + 3),
                  (std::vector<std::string>{"1", "10", "100"}))
            << axis;
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            std::string("explore games") + (*axis ? " (logarithmic axis)" : "")),
                  texts.end())
            << axis;
        for (const std::string& text : texts) EXPECT_EQ(text.find("(x10"), std::string::npos);
        // The exact phase, since every configuration has it; one line per discount.
        EXPECT_NE(read("out.txt").find(": each configuration's exact score of its final table "
                                       "(scored without games) against explore games, 6 "
                                       "configurations in 2 lines (one per combination of gamma)"),
                  std::string::npos)
            << read("out.txt");
        for (const char* legend :
             {"gamma 0.5", "gamma 0.8", "optimum 449.1", "fewest rows now 1907.2"}) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), legend), texts.end()) << legend;
        }
    }
    const fs::path ratio = directory / "ratio.svg";
    ASSERT_EQ(
        run("curve " + inputs + " --by explore-games --ratio --phase eval -o " + ratio.string()), 0)
        << read("err.txt");
    const std::vector<std::string> ratioTexts = pictureTexts(ratio);
    for (const char* text : {"score over the optimum of its well", "optimum (1)",
                             "fewest rows now 4.25 x its optimum"}) {
        EXPECT_NE(std::find(ratioTexts.begin(), ratioTexts.end(), text), ratioTexts.end()) << text;
    }
    EXPECT_NE(read("out.txt").find("mean score in its evaluation games over the optimum"),
              std::string::npos)
        << read("out.txt");

    const fs::path heat = directory / "heat.svg";
    ASSERT_EQ(run("curve " + inputs + " --by explore-games --by gamma -o " + heat.string()), 0)
        << read("err.txt");
    const std::vector<std::string> heatTexts = pictureTexts(heat);
    for (const char* text : {"1", "10", "100", "0.5", "0.8", "explore games", "gamma"}) {
        EXPECT_NE(std::find(heatTexts.begin(), heatTexts.end(), text), heatTexts.end()) << text;
    }
    EXPECT_EQ(std::count_if(heatTexts.begin(), heatTexts.end(),
                            [](const std::string& t) { return t.find(", 2 seeds") != t.npos; }),
              6);
    EXPECT_NE(read("out.txt").find("a heat map of each configuration's exact score"),
              std::string::npos);

    struct Refused {
        std::string arguments;
        const char* message;
    };
    for (const Refused& r :
         {Refused{" --log-x", "--log-x: only with --by"},
          Refused{" --by gamma --by explore-games --by alpha", "at most two settings"},
          Refused{" --by gamma --by gamma", "given twice"},
          Refused{" --by gamma --phase explore --phase nothing", "--phase"},
          Refused{" --by gamma --select gamma=0.5 --by explore-games --log-x", "heat map"}}) {
        EXPECT_EQ(run("curve " + inputs + r.arguments + " -o " + heat.string()), 2) << r.arguments;
        EXPECT_NE(read("err.txt").find(r.message), std::string::npos) << r.arguments << "\n"
                                                                      << read("err.txt");
    }
}

// compare writes every comparison as data, with the aggregate figures and the seeds to detect a
// difference when asked, and prints them beside the t table.
TEST_F(StakkaMainTest, CompareWritesItsComparisonsAsData) {
    writeTraining(directory / "a", "0.8", {{1, 100}, {2, 200}, {3, 300}});
    writeTraining(directory / "b", "0.95", {{1, 110}, {2, 230}, {3, 320}});
    const std::string folders = (directory / "a").string() + " " + (directory / "b").string();
    const fs::path data = directory / "comparisons.json";
    ASSERT_EQ(run("compare " + folders + " --detect 20 --summary " + data.string()), 0)
        << read("err.txt");
    const std::string out = read("out.txt");
    for (const char* text :
         {"seeds for 20.0", "IQM A", "P(B beats A), 95%", "scipy's trim_mean(x, 0.25)", "Wrote "}) {
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    }
    std::ifstream file(data);
    const auto json = nlohmann::json::parse(file);
    ASSERT_FALSE(json.at("comparisons").empty());
    const auto& first = json.at("comparisons")[0];
    EXPECT_EQ(first.at("a"), "gamma 0.8");
    EXPECT_EQ(first.at("b"), "gamma 0.95");
    EXPECT_EQ(first.at("test"), "paired");
    for (const char* key : {"effect_size", "iqm_a_low", "superiority_high", "seeds_to_detect"}) {
        EXPECT_TRUE(first.contains(key)) << key;
    }
    EXPECT_EQ(json.at("detect"), 20.0);
    EXPECT_EQ(run("compare " + folders + " --summary " + (directory / "c.txt").string()), 2);
    EXPECT_NE(read("err.txt").find("--summary: the file's name must end in .csv or .json"),
              std::string::npos);
    EXPECT_EQ(run("compare " + folders + " --detect -3"), 2);
}

// Performance profiles as data and as a picture: at every threshold the fraction of a
// configuration's seeds whose figure lies below it, with a band that holds it.
TEST_F(StakkaMainTest, CurveWritesPerformanceProfiles) {
    writeTraining(directory / "a", "0.8", {{1, 100}, {2, 200}, {3, 300}});
    writeTraining(directory / "b", "0.95", {{1, 110}, {2, 230}, {3, 320}});
    const std::string folders = (directory / "a").string() + " " + (directory / "b").string();
    const fs::path data = directory / "profile.csv";
    const fs::path picture = directory / "profile.svg";
    ASSERT_EQ(run("curve " + folders + " --profile " + data.string() + " --profile " +
                  picture.string() + " -o " + (directory / "c.svg").string()),
              0)
        << read("err.txt");
    std::istringstream lines(read("profile.csv"));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("configuration,phase,seeds,score,fraction,band_low,band_high,", 0), 0u);
    const std::map<std::string, std::vector<double>> seeds{{"gamma 0.8", {100, 200, 300}},
                                                           {"gamma 0.95", {110, 230, 320}}};
    std::map<std::string, int> rows;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
        ASSERT_GE(fields.size(), 7u) << line;
        const std::vector<double>& values = seeds.at(fields[0]);
        const double score = std::stod(fields[3]);
        const double below = static_cast<double>(std::count_if(
            values.begin(), values.end(), [&](double value) { return value < score; }));
        EXPECT_DOUBLE_EQ(std::stod(fields[4]), below / 3.0) << line;
        EXPECT_LE(std::stod(fields[5]), std::stod(fields[4])) << line;
        EXPECT_GE(std::stod(fields[6]), std::stod(fields[4])) << line;
        ++rows[fields[0]];
    }
    EXPECT_EQ(rows, (std::map<std::string, int>{{"gamma 0.8", 101}, {"gamma 0.95", 101}}));
    const std::vector<std::string> texts = pictureTexts(picture);
    for (const char* text : {"Performance profile", "fraction of seeds below the score",
                             "fewest rows now 1907.2: off the axis"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    }
    EXPECT_EQ(run("curve " + folders + " --profile p.txt"), 2);
    EXPECT_NE(read("err.txt").find("--profile: a name ending in"), std::string::npos);
}
