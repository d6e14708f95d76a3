#include "TrainingBinding.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "stakka/agent/SettingDescriptor.h"
#include "stakka/agent/TrainingRun.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/analysis/TransitionTables.h"
#include "stakka/learn/LearnerCatalog.h"

namespace stakka::binding {
namespace {

// A setting's value from Python, by its descriptor's kind: a real number, an integer or a string
// (never True or False); TypeError for another type, ValueError outside the setting's range.
SettingDescriptor::Value settingFrom(const SettingDescriptor& setting, py::handle value) {
    const std::string name = setting.keyword;
    const auto refuseType = [&](const char* wanted) {
        return py::type_error(
            name + " must be " + wanted + ", not " +
            py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
    };
    const auto refuseValue = [&] {
        return py::value_error(name + " must be " + setting.rangeText() + ", got " +
                               py::repr(value).cast<std::string>());
    };
    std::optional<SettingDescriptor::Value> read;
    switch (setting.kind) {
        case SettingDescriptor::Kind::number: {
            const py::object real = py::module_::import("numbers").attr("Real");
            if (isTruthValue(value) || !py::isinstance(value, real)) throw refuseType("a number");
            read = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
            break;
        }
        case SettingDescriptor::Kind::whole: {
            if (isTruthValue(value) || !PyIndex_Check(value.ptr())) throw refuseType("an integer");
            int overflow = 0;
            const long long whole = PyLong_AsLongLongAndOverflow(integerOf(value).ptr(), &overflow);
            if (overflow != 0) throw refuseValue();
            read = static_cast<std::int64_t>(whole);
            break;
        }
        case SettingDescriptor::Kind::choice:
            if (!py::isinstance<py::str>(value)) throw refuseType("a string");
            read = value.cast<std::string>();
            break;
    }
    if (!setting.allows(*read)) throw refuseValue();
    return *read;
}

// The descriptors' keywords and the library's defaults, in order, for the package's train().
py::tuple settingDefaults() {
    py::list entries;
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        py::object value =
            std::visit([](const auto& held) { return py::cast(held); }, setting.defaultValue());
        entries.append(py::make_tuple(setting.keyword, value));
    }
    return py::tuple(entries);
}

// Per learner, its name and the keywords of the settings it uses with their defaults, for the
// package's learners().
py::tuple learnerSettings() {
    py::list entries;
    for (std::size_t i = 0; i < LearnerSettings::LEARNER_NAMES.size(); ++i) {
        const auto learner = static_cast<LearnerSettings::Learner>(i);
        py::dict used;
        for (const SettingDescriptor& setting : SettingDescriptor::all()) {
            if (!setting.usedBy(learner) || std::string_view(setting.key) == "learner") continue;
            used[setting.keyword] =
                std::visit([](const auto& held) { return py::cast(held); }, setting.defaultValue());
        }
        entries.append(py::make_tuple(LearnerSettings::LEARNER_NAMES[i], used));
    }
    return py::tuple(entries);
}

// The settings of a run from train()'s keyword arguments, by the descriptors' keywords; one left
// out keeps the library's default. The package passes every keyword, so one the learner does not
// use must keep its default.
TrainingRun::Settings settingsOf(std::uint64_t seed, const std::string& scoreLog,
                                 const py::kwargs& given) {
    TrainingRun::Settings settings;
    settings.seed = seed;
    settings.player.scoreLog = scoreLog;
    for (const auto& [keyword, value] : given) {
        const std::string name = py::str(keyword).cast<std::string>();
        const SettingDescriptor* setting = nullptr;
        for (const SettingDescriptor& candidate : SettingDescriptor::all()) {
            if (name == candidate.keyword) setting = &candidate;
        }
        if (setting == nullptr)
            throw py::type_error("train() got an unexpected keyword argument '" + name + "'");
        setting->set(settings, settingFrom(*setting, value));
    }
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        if (!setting.usedBy(settings.learner.learner) &&
            setting.get(settings) != setting.defaultValue()) {
            throw py::value_error(
                std::string(setting.keyword) + ": " +
                std::string(LearnerSettings::learnerName(settings.learner.learner)) +
                " does not use it (a setting of " + setting.learnerNames() + ")");
        }
    }
    if (const auto problem = settings.problem()) throw py::value_error(*problem);
    return settings;
}

// The built player on the engine, or a learner on the shared transition table of its well
// (built once per process, with the GIL released).
std::unique_ptr<SeedTraining> seedRunOf(const TrainingRun::Settings& settings) {
    if (!settings.learner.onTable()) return std::make_unique<TrainingRun>(settings);
    const TransitionTable* transitions = nullptr;
    {
        py::gil_scoped_release release;
        transitions = &TransitionTables::shared().of(settings.width);
    }
    return LearnerCatalog::makeRun(settings, *transitions);
}

// Plays the run on a thread of its own while the caller, without the GIL, waits for it and every
// tenth of a second looks for a signal (Ctrl-C): then it stops the run and raises what the signal
// handler raised. What the run throws is thrown again here.
std::vector<GameRecord> playInterruptibly(SeedTraining& run) {
    std::vector<GameRecord> records;
    std::exception_ptr failure;
    bool signalled = false;
    {
        py::gil_scoped_release release;
        std::mutex lock;
        std::condition_variable ended;
        bool finished = false;  // guarded by lock
        std::thread player([&] {
            try {
                records = run.play({});
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard hold(lock);
            finished = true;
            ended.notify_one();
        });
        for (;;) {
            {
                std::unique_lock hold(lock);
                if (ended.wait_for(hold, std::chrono::milliseconds(100), [&] { return finished; }))
                    break;
            }
            py::gil_scoped_acquire acquire;
            if (!signalled && PyErr_CheckSignals() != 0) {
                signalled = true;
                run.interrupt();
            }
        }
        player.join();
    }
    if (signalled) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
    return records;
}

// Games whose lines the score log did not take (a full disk, a file-size limit): the log is no
// record of the run, so the run is an error, as a log that cannot be opened is.
void requireLogged(const std::vector<GameRecord>& records, const std::string& scoreLog) {
    std::vector<std::uint64_t> missing;
    for (const GameRecord& record : records) {
        if (!record.logged) missing.push_back(static_cast<std::uint64_t>(record.number));
    }
    if (missing.empty()) return;
    const std::string message = "the score log " + scoreLog + " could not take the line" +
                                (missing.size() == 1 ? " of game " : "s of games ") +
                                rangesText(missing) + " of " + std::to_string(records.size()) +
                                "; they are missing from it";
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

// One seeded training run, its games and, with saveTable, its final table in the learner's own
// shape (the player's, and its twin's, as one row).
py::dict train(std::uint64_t seed, const std::string& scoreLog, bool saveTable,
               const py::kwargs& given) {
    const TrainingRun::Settings settings = settingsOf(seed, scoreLog, given);
    const std::unique_ptr<SeedTraining> run = seedRunOf(settings);
    const std::vector<GameRecord> records = playInterruptibly(*run);
    requireLogged(records, scoreLog);

    py::array_t<std::int64_t> games(static_cast<py::ssize_t>(records.size()));
    py::array_t<std::int64_t> scores(static_cast<py::ssize_t>(records.size()));
    py::list phases;
    for (std::size_t i = 0; i < records.size(); ++i) {
        games.mutable_at(static_cast<py::ssize_t>(i)) = records[i].number;
        scores.mutable_at(static_cast<py::ssize_t>(i)) = records[i].score;
        phases.append(py::str(std::string(GameRecord::phaseName(records[i].phase))));
    }
    py::dict result;
    result["seed"] = seed;
    result["games"] = games;
    result["scores"] = scores;
    result["phases"] = py::module_::import("numpy").attr("array")(phases, "U7");
    if (saveTable) {
        const std::span<const double> values = run->values();
        std::vector<py::ssize_t> shape;
        for (const std::int64_t extent :
             LearnerCatalog::tableShape(settings.learner.learner, settings.width))
            shape.push_back(static_cast<py::ssize_t>(extent));
        if (!settings.learner.onTable()) shape = {static_cast<py::ssize_t>(values.size())};
        result["table"] = py::array_t<double>(shape, values.data());
    }
    return result;
}

}  // namespace

void initTraining(py::module_& m) {
    m.attr("SETTINGS") = settingDefaults();
    m.attr("LEARNERS") = learnerSettings();
    m.def("_train", &train, py::arg("seed"), py::arg("score_log"), py::arg("save_table"),
          "One seeded training run, the settings as keywords; see stakka.train.");
}

}  // namespace stakka::binding
