/*
 * Holds one game for Python and steps it. Methods that touch the game first pass the object
 * through constructed() and then std::visit the variant, so their bodies are compiled for each
 * width and use that width's constants. Arguments from Python are turned into C++ integers before
 * the game changes. A reset stores the seed it starts from and each step appends the action really
 * played; these two, with the next seed, are the state that _state gives and that _restore replays
 * through the same reset and step.
 */
#include "EnvBinding.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "BoundObjects.h"
#include "stakka/game/BoardGeometry.h"
#include "stakka/vector/GameEnv.h"

namespace stakka::binding {
namespace {

// Piece 2 gives "L"; a number outside the table gives "unknown" instead of reading past its end,
// so an error text can be built for any value.
const char* pieceName(int type) {
    static constexpr const char* names[] = {"single", "double", "L", "square", "diagonal"};
    return type >= 0 && type < CandidateMasks::TYPES ? names[type] : "unknown";
}

// Reads bits 0 to actions - 1 in rising order; a mask without a bit in that range gives an empty
// text.
std::string legalList(std::uint64_t mask, int actions) {
    std::string text;
    for (int a = 0; a < actions; ++a) {
        if (((mask >> a) & 1u) == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(a);
    }
    return text;
}

// One game as Python holds it: the game, whether an action outside the mask raises, and what a
// copy is rebuilt from (the seed the game was reset with and the actions it has played: the
// engine's landings are deterministic, so replaying them rebuilds every bit of the game).
struct EnvCore {
    // constructed() puts this into its error text, so the message names the class users know and
    // not EnvCore.
    static constexpr const char* PYTHONNAME = "stakka.Env";
    // live is the last member, so the address is registered only once the game is built, and it is
    // taken off the list before the rest is destroyed. When ofWidth throws, the object was never
    // listed.
    EnvCore(int width, const EnvSettings& made)
        : env(ofWidth<GameEnvOf>(width, made.landings)), settings(made), live(this) {
        // Room for a whole game at once: clear() keeps the capacity, so recording an action within
        // the limit never allocates.
        played.reserve(static_cast<std::size_t>(made.landings));
    }

    OfEveryWidth<GameEnvOf> env;
    const EnvSettings settings;
    bool raiseIllegal = false;
    std::uint64_t startSeed = 0;       // the seed the current game was reset with
    std::vector<std::uint8_t> played;  // the actions the current game has played, in order
    LiveMark live;

    void reset(std::optional<std::uint64_t> seed) {
        std::visit(
            [&](auto& game) {
                // Without a seed the game's own next one is read and stored before the reset, so
                // startSeed names the real start either way and a copy can be replayed from it.
                startSeed = seed ? *seed : game.nextSeed();
                game.reset(startSeed);
            },
            env);
        // Actions left from the previous game would be replayed into a copy of the new one.
        played.clear();
    }
};

// Runs before the mask is read or a piece is placed, so a refused step leaves the game as it was.
template <class Env>
void requireStarted(const Env& env) {
    if (!env.started()) throw py::value_error("call reset() before step()");
    if (env.over())
        throw py::value_error(
            "the game is over after its last landing; call reset() for a new one");
}

// The observation and info of a game as a reset returns them.
template <class Env>
py::tuple observed(const Env& env, const EnvSettings& settings) {
    // No landing belongs to this observation, so rows is 0 and illegal_action False, also when
    // envObserve asks in the middle of a game.
    return py::make_tuple(observationIn<Env>(settings, env.board(), env.code(), env.piece()),
                          infoOf<Env>(env.mask(), 0, false));
}

// seedFrom finishes before core.reset begins, so a bad seed raises and the current game goes on
// unchanged.
py::tuple envReset(EnvCore& self, const py::object& seed) {
    EnvCore& core = constructed(self);
    core.reset(seedFrom(seed));
    return std::visit([&](const auto& env) { return observed(env, core.settings); }, core.env);
}

py::tuple envStep(EnvCore& self, py::handle action) {
    // The action first: its __index__ may even play this very game.
    const py::object number = actionInteger(action);
    EnvCore& core = constructed(self);
    return std::visit(
        [&](auto& env) {
            using Env = std::remove_cvref_t<decltype(env)>;
            // The range check comes before the shifts below, since shifting by a negative or too
            // large count is undefined. It also comes before requireStarted, so an action out of
            // range gets its own error even without a game.
            const int a = actionIn(number, Env::ACTIONS);
            requireStarted(env);
            // Taken before the step, because it belongs to the piece now falling; the info further
            // down needs the mask of the piece after it.
            const typename Env::Mask mask = env.mask();
            int played = a;
            if (((mask >> a) & 1u) == 0) {
                // Raising here, ahead of env.step, leaves board and record untouched, so the
                // caller can try another action.
                if (core.raiseIllegal)
                    throw py::value_error(illegalText(a, env.piece(), mask, Env::ACTIONS));
                played = Env::playable(mask, a);
            }
            const typename Env::Landing landing = env.step(played);
            // The action played is recorded, not the one asked for: envRestore refuses illegal
            // actions, so recording a replaced one would make the state unusable.
            core.played.push_back(static_cast<std::uint8_t>(played));
            // Read after the landing, once, so the observation and the mask in the info describe
            // the same position.
            const int code = env.code();
            const int piece = env.piece();
            // terminated is always False; a game ends only through truncated. The reward is scaled
            // as a double: with rewardScale 0.01, a rewardOf of -200 becomes -2.0. The last info
            // entry is True when another action was played than the one given.
            return py::make_tuple(
                observationIn<Env>(core.settings, env.board(), code, piece),
                static_cast<double>(BoardGeometry::rewardOf(landing.rows)) *
                    core.settings.rewardScale,
                false, landing.truncated,
                infoOf<Env>(Env::Masks::shared().of(code, piece), landing.rows, played != a));
        },
        core.env);
}

py::tuple envObserve(EnvCore& self) {
    const EnvCore& core = constructed(self);
    return std::visit(
        [&](const auto& env) {
            // Only a missing game is refused; one that is over can still be observed.
            if (!env.started()) throw py::value_error("call reset() first");
            return observed(env, core.settings);
        },
        core.env);
}

// The board, code and piece of a game now, whatever its layout (for pictures).
py::dict envObserveBoard(EnvCore& self) {
    return std::visit(
        [](const auto& env) {
            using Env = std::remove_cvref_t<decltype(env)>;
            if (!env.started()) throw py::value_error("call reset() first");
            return observationOf<Env>(env.board(), env.code(), env.piece());
        },
        constructed(self).env);
}

// One byte per action: a game that played 3 and then 7 gives b"\x03\x07". Before the first reset
// the seed is 0 and the bytes are empty, and the next seed is the entry that matters.
py::tuple envState(EnvCore& self) {
    const EnvCore& core = constructed(self);
    return std::visit(
        [&](const auto& env) {
            return py::make_tuple(
                env.started(), core.startSeed,
                py::bytes(reinterpret_cast<const char*>(core.played.data()), core.played.size()),
                env.nextSeed());
        },
        core.env);
}

// Checks the whole tuple first, then resets the game from its seed and plays the actions again.
// The object must already have the width and limit of the one that gave the state, since the tuple
// holds neither.
void envRestore(EnvCore& self, const py::tuple& state) {
    EnvCore& core = constructed(self);
    if (state.size() != 4)
        throw py::value_error("not the state of a stakka.Env: expected 4 entries");
    // Each entry is checked for its kind and range: an edited state gets the package's own
    // TypeError or ValueError, never a failed conversion.
    const auto seedAt = [&](std::size_t i) {
        // seedFrom answers None with an empty optional, which the dereference below must not meet.
        if (state[i].is_none())
            throw py::type_error(
                "not the state of a stakka.Env: a seed must be an integer, not None");
        return *seedFrom(state[i]);
    };
    // Only a real bool passes, not 0 or 1, so comparing with Py_True below is enough to read it.
    if (!PyBool_Check(state[0].ptr()))
        throw py::type_error(
            "not the state of a stakka.Env: its first entry must be True or False, "
            "not " +
            typeName(state[0]));
    if (!PyBytes_Check(state[2].ptr()))
        throw py::type_error("not the state of a stakka.Env: its actions must be bytes, not " +
                             typeName(state[2]));
    const bool started = state[0].ptr() == Py_True;
    const std::uint64_t seed = seedAt(1);
    // Copied with its length, so action 0, a zero byte, does not cut the string short.
    const std::string actions = state[2].cast<py::bytes>();
    const std::uint64_t next = seedAt(3);
    std::visit(
        [&](auto& env) {
            if (!started) {
                // Without a game there is nothing to replay: the stored start seed is ignored,
                // only the next seed is taken over, and the return leaves just this lambda.
                if (!actions.empty())
                    throw py::value_error("not the state of a stakka.Env: actions without a game");
                env.setNextSeed(next);
                return;
            }
            // Tested before the reset, so a state that is too long does not cost the object its
            // current game.
            if (actions.size() > static_cast<std::size_t>(env.limit()))
                throw py::value_error("not the state of a stakka.Env: more actions than landings");
            // This visits the same variant a second time, which is fine because a reset never
            // changes which width it holds, so env stays a valid reference.
            core.reset(seed);
            for (const char action : actions) {
                // char may be signed; through unsigned char the byte 200 is tested as 200 and not
                // as -56.
                const int a = static_cast<unsigned char>(action);
                // Legality depends on the board the earlier actions left, so each action is
                // checked just before it is played.
                if (!env.legal(a))
                    throw py::value_error(
                        "not the state of a stakka.Env: an action that is not legal");
                env.step(a);
                core.played.push_back(static_cast<std::uint8_t>(a));
            }
            // The next seed is compared, not set: the reset from the stored seed must arrive at it
            // by itself.
            if (env.nextSeed() != next)
                throw py::value_error("not the state of a stakka.Env: its seeds disagree");
        },
        core.env);
}

}  // namespace

// With piece 2, action 2 and mask 0b1011 the text ends "piece 2 (L) on this board; legal actions:
// 0, 1, 3".
std::string illegalText(int action, int piece, std::uint64_t mask, int actions) {
    return "action " + std::to_string(action) + " is not a legal placement of piece " +
           std::to_string(piece) + " (" + pieceName(piece) +
           ") on this board; legal actions: " + legalList(mask, actions);
}

// The constants and _playable are those of GameEnv alone; an EnvCore of another width checks
// actions against its own ACTIONS.
void initEnv(py::module_& m) {
    m.attr("WIDTH") = GameEnv::WIDTH;
    m.attr("HEIGHT") = GameEnv::HEIGHT;
    m.attr("ACTIONS") = GameEnv::ACTIONS;
    m.attr("CODES") = CandidateMasks::CODES;
    m.attr("PIECES") = CandidateMasks::TYPES;
    m.attr("LANDINGS") = ContourStakka::TETROMINOLIMIT;
    m.attr("ROW_PENALTY") = ContourStakka::ROWPENALTY;
    m.def("_playable", &GameEnv::playable, py::arg("mask"), py::arg("action"),
          "The action played for an action under a mask of candidates (bit a for action a).");

    py::class_<EnvCore>(m, "EnvCore",
                        "One game stepped placement by placement; the C++ half of stakka.Env.")
        .def(py::init([](int width, bool flat, bool maskInObservation, double rewardScale,
                         int landings) {
                 checkWidth(width);
                 // Has to precede the constructor, which casts landings to an unsigned size: -1
                 // would ask reserve for an enormous vector.
                 if (landings < 1 || landings > ContourStakka::TETROMINOLIMIT)
                     throw py::value_error("max_landings must be in 1.." +
                                           std::to_string(ContourStakka::TETROMINOLIMIT) +
                                           ", got " + std::to_string(landings));
                 // Built in place on the heap, because an EnvCore can be neither copied nor moved:
                 // its LiveMark holds the object's address.
                 return std::make_unique<EnvCore>(
                     width, EnvSettings{.flat = flat,
                                        .maskInObservation = maskInObservation,
                                        .rewardScale = rewardScale,
                                        .landings = landings});
             }),
             py::arg("width") = GameEnv::WIDTH, py::kw_only(), py::arg("flat") = false,
             py::arg("mask_in_observation") = false, py::arg("reward_scale") = 1.0,
             py::arg("max_landings") = ContourStakka::TETROMINOLIMIT)
        .def(
            "_check", [](EnvCore& self) { constructed(self); },
            "Raises TypeError when the object's __init__ never built its game.")
        .def_property(
            "_raise_illegal", [](EnvCore& self) { return constructed(self).raiseIllegal; },
            [](EnvCore& self, bool value) { constructed(self).raiseIllegal = value; },
            "Whether an action outside the action mask raises ValueError instead of being "
            "played at the nearest legal column.")
        .def("_reset", &envReset, py::arg("seed") = py::none(),
             "Starts a new game, from the seed when one is given; returns (observation, info).")
        .def("step", &envStep, py::arg("action"),
             "Places the falling piece; returns (observation, reward, terminated, truncated, "
             "info).")
        .def("_observe", &envObserve, "The current observation and info, as a reset returns them.")
        .def("_board", &envObserveBoard,
             "The game's board, code and piece now, as the dict layout holds them.")
        .def("_state", &envState,
             "What a copy is rebuilt from: (started, seed of the game, its actions, next seed).")
        .def("_restore", &envRestore, py::arg("state"),
             "Rebuilds the game of a state that _state gave.")
        .def(
            "_noop", [](EnvCore&, py::handle) {},
            "Does nothing: the cost of a call into the module, for the speed script.")
        .def_property_readonly(
            "landings",
            [](EnvCore& self) {
                return std::visit([](const auto& env) { return env.landings(); },
                                  constructed(self).env);
            },
            "Landings since the last reset.")
        .def_property_readonly(
            "width",
            [](EnvCore& self) {
                // The width is stored nowhere else; the alternative the variant holds tells it.
                return std::visit([](const auto& env) { return env.WIDTH; }, constructed(self).env);
            },
            "Columns of the well.")
        .def_property_readonly(
            "max_landings",
            [](EnvCore& self) {
                return std::visit([](const auto& env) { return env.limit(); },
                                  constructed(self).env);
            },
            "Landings of a game: its last one returns truncated=True.")
        .def_property_readonly(
            "reward_scale", [](EnvCore& self) { return constructed(self).settings.rewardScale; },
            "What the reward of -100 a row is multiplied by.");
}

}  // namespace stakka::binding
