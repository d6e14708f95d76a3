// stakka: the project's command line. Each subcommand is a Command of its own; main builds them
// over one parser, parses, and runs the one chosen. Usage errors end with status 2.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "stakka/cli/Command.h"
#include "stakka/cli/CompareCommand.h"
#include "stakka/cli/EvaluateCommand.h"
#include "stakka/cli/NameSuggestion.h"
#include "stakka/cli/OptimumCommand.h"
#include "stakka/cli/SweepCommand.h"
#include "stakka/cli/TrainCommand.h"
#include "stakka/experiment/Provenance.h"
#include "stakka/platform/MemoryLimit.h"
#if STAKKA_WITH_PLOT
#include "stakka/cli/CurveCommand.h"
#endif

namespace {

// The name of the first argument when it is meant as a subcommand (it does not start with '-')
// but names none of the program's; empty otherwise.
std::string unknownSubcommand(const CLI::App& program, int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        return {};
    }
    const std::string word = argv[1];
    for (const CLI::App* subcommand : program.get_subcommands({})) {
        if (subcommand->check_name(word)) {
            return {};
        }
    }
    return word;
}

// The flags of an app as they are typed: "--gamma", "-o".
std::vector<std::string> flagNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// A parse error's text with, for each word it did not expect that looks like a flag, the flag of
// the subcommand (or of the program) it was probably meant to be.
std::string withSuggestions(const CLI::App& program, const CLI::Error& error, int argc,
                            char** argv) {
    std::string text = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr) return text;
    std::vector<std::string> names = flagNames(program);
    for (const CLI::App* subcommand : program.get_subcommands({})) {
        if (argc > 1 && subcommand->check_name(argv[1])) {
            const std::vector<std::string> own = flagNames(*subcommand);
            names.insert(names.begin(), own.begin(), own.end());
        }
    }
    std::string suggestions;
    for (int i = 1; i < argc; ++i) {
        const std::string word = std::string(argv[i]).substr(0, std::string(argv[i]).find('='));
        if (word.size() < 2 || word[0] != '-' || text.find(word) == std::string::npos) continue;
        if (const auto meant = stakka::NameSuggestion::closest(word, names))
            suggestions +=
                (suggestions.empty() ? "; did you mean " : ", ") + *meant + " for " + word;
    }
    return text + (suggestions.empty() ? "" : suggestions + "?");
}

std::string subcommandNames(const CLI::App& program) {
    std::string names;
    for (const CLI::App* subcommand : program.get_subcommands({})) {
        names += (names.empty() ? "" : ", ") + subcommand->get_name();
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    stakka::Provenance::recordCommandLine(argc, argv);
    // Its threads' arenas would otherwise take much of an address-space limit.
    stakka::shareAllocatorArenasUnderAddressLimit();
    CLI::App program{"stakka: train the learning player, and measure how good its runs are."};
    program.name("stakka");
    program.set_version_flag("--version", "stakka " STAKKA_VERSION);
    program.require_subcommand(1);
    program.failure_message([&program, argc, argv](const CLI::App*, const CLI::Error& error) {
        return "stakka: " + withSuggestions(program, error, argc, argv) +
               " (--help lists the options)\n";
    });

    std::vector<std::unique_ptr<stakka::Command>> commands;
    commands.push_back(std::make_unique<stakka::OptimumCommand>(program));
#if STAKKA_WITH_PLOT
    commands.push_back(std::make_unique<stakka::CurveCommand>(program));
#endif
    commands.push_back(std::make_unique<stakka::TrainCommand>(program));
    commands.push_back(std::make_unique<stakka::SweepCommand>(program));
    commands.push_back(std::make_unique<stakka::CompareCommand>(program));
    commands.push_back(std::make_unique<stakka::EvaluateCommand>(program));

    if (const std::string word = unknownSubcommand(program, argc, argv); !word.empty()) {
        std::vector<std::string> names;
        for (const CLI::App* subcommand : program.get_subcommands({}))
            names.push_back(subcommand->get_name());
        const auto meant = stakka::NameSuggestion::closest(word, names);
        std::cerr << "stakka: unknown subcommand \"" << word << "\"; "
                  << (meant ? "did you mean " + *meant + "? " : "") << "the subcommands are "
                  << subcommandNames(program) << "\n";
        return 2;
    }
    int status = 2;
    try {
        program.parse(argc, argv);
        for (const auto& command : commands) {
            if (command->chosen()) {
                status = command->run();
                break;
            }
        }
    } catch (const CLI::ParseError& error) {
        status = program.exit(error) == 0 ? 0 : 2;  // help and version are no errors
    } catch (const std::exception& error) {
        std::cerr << "stakka: " << error.what() << "\n";
        status = 1;
    }
    // What was printed is the result: a full disk or a closed pipe behind standard output is a
    // failure, not a success.
    if (!std::cout.flush()) {
        std::cerr << "stakka: cannot write to standard output\n";
        return status == 0 ? 1 : status;
    }
    return status;
}
