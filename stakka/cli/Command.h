// One subcommand of the stakka program. Building a command adds its subcommand and options to the
// program's parser; once the command line is parsed, main runs the one command it chose.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace stakka {

class Command {
  public:
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    virtual ~Command() = default;

    // True when the parsed command line named this subcommand.
    bool chosen() const { return subcommand->parsed(); }

    // Runs the subcommand and returns the process's exit status: 0 done, 1 a file that cannot be
    // read or written, 2 a usage error that only shows after parsing (see usageError).
    virtual int run() = 0;

    // The most jobs --jobs takes.
    static constexpr int MAXJOBS = 1024;
    // The machine's processors, at least 1.
    static int processors();
    // --jobs's text as a whole number from 1 to MAXJOBS; the machine's processors for an empty
    // text; none for any other text.
    static std::optional<int> jobsOf(const std::string& text);

    // Accepts a finite number greater than zero; its message names the accepted range.
    static CLI::Validator positiveFinite();
    // Accepts a number strictly between 0 and 1 (a confidence level); its message names the range.
    static CLI::Validator openFraction();
    // A whole number from low to high: "Value 6.5 is not an integer (6 to 11)", and otherwise
    // "Value 12 not in range 6 to 11", as CLI::Range says it.
    static CLI::Validator integerIn(long long low, long long high);

  protected:
    // The program's parser owns the subcommand and must outlive the command.
    Command(CLI::App& program, const std::string& name, const std::string& description)
        : subcommand(program.add_subcommand(name, description)) {}

    CLI::App& options() { return *subcommand; }

    // The options several commands take, each registered here only: its name, its check and its
    // default shown in --help; help says what it means to the command.
    // RUN...: the inputs of the readers of training runs, one at least.
    CLI::Option* addRuns(std::vector<std::string>& inputs, const std::string& help);
    // --tolerance: the value iteration's stopping spread, a finite number above 0.
    CLI::Option* addTolerance(double& tolerance, const std::string& help);
    // --width: the well's columns, in the engine's range; the help reads "what, 6 to 10" + more.
    CLI::Option* addWidth(int& width, const std::string& what, const std::string& more);
    // --level: a confidence level strictly between 0 and 1.
    CLI::Option* addLevel(double& level, const std::string& help);
    // --jobs, its text read by jobsOf; the help reads "what, 1 to 1024 [default: ...]".
    CLI::Option* addJobs(std::string& jobs, const std::string& what);
    // --interval: how the interval of a mean over seeds is made, t or bca.
    CLI::Option* addInterval(std::string& method);
    const std::string& name() const { return subcommand->get_name(); }

    // Prints "stakka NAME: message" on standard error and returns the usage-error status, 2.
    int usageError(const std::string& message) const;
    // Prints "stakka NAME: message" on standard error and returns the failure status, 1.
    int failure(const std::string& message) const;
    // Prints "stakka NAME: message" on standard error: something left out that is no failure.
    void note(const std::string& message) const;

  private:
    CLI::App* subcommand;
};

}  // namespace stakka
