// The one way a placement is played on a game: the piece box back to the spawn row, pushed to the
// left wall, turned a quarter clockwise `rot` times, shifted right up to `mov` columns and
// dropped until it lands. The player rates its candidates and plays its choice this way; every
// tool that must agree with the player (the exact solution of the game, the benchmarks, the tests)
// calls the same routine.
//
// The templates take any type with the game contract's operations: a StakkaGame& plays through
// the contract's virtual calls, the final engine type ContourStakka lets the compiler resolve and
// inline them. Both play the same moves with the same result.
//
// A placement (rot, mov) is one of the player's candidates exactly when, played on a game at the
// spawn row, the piece box ends in column mov (getXPos() == mov): a try that the right wall or
// the well's cells stopped short repeats an earlier candidate.
#pragma once

namespace stakka {

class PlacementMoves {
  public:
    // Brings the falling piece into place above its landing, without landing it: resetYPos, LEFT
    // until the box stands at column 0 (at most getWidth() calls), rot times rotate(true), then
    // RIGHT up to mov times. A LEFT at column 0 and a RIGHT that left the piece where it was
    // change nothing, and neither would the same moves repeated, so such calls are left out.
    // On a game type that has it, the game's own steer, which plays these calls under its lock
    // taken once. A hold of the game's lock (the engine's Held), where given, goes to the game's
    // steer and drop.
    template <class Game, class... Hold>
    [[gnu::always_inline]] static void steer(Game& game, int rot, int mov, const Hold&... hold) {
        if constexpr (requires { game.steer(rot, mov, hold...); }) {
            game.steer(rot, mov, hold...);
        } else {
            steerByCalls(game, rot, mov);
        }
    }

    // steer by the game's operations, one call each.
    template <class Game>
    [[gnu::always_inline]] static void steerByCalls(Game& game, int rot, int mov) {
        game.resetYPos();
        for (int i = 0; i < game.getWidth() && game.getXPos() != 0; ++i) game.move(Game::LEFT);
        for (int i = 0; i < rot; ++i) game.rotate(true);
        for (int i = 0, before = -1; i < mov && game.getXPos() != before; ++i) {
            before = game.getXPos();
            game.move(Game::RIGHT);
        }
    }

    // Lands the falling piece where it stands: in one call (drop) on a game type that has it,
    // otherwise by DOWN until the call that lands it. Returns false, and moves nothing, on a
    // finished real game, which refuses every move.
    template <class Game, class... Hold>
    [[gnu::always_inline]] static bool land(Game& game, const Hold&... hold) {
        if (!game.isConceptual() && game.isDead()) return false;
        if constexpr (requires { game.drop(hold...); }) {
            game.drop(hold...);
        } else {
            while (!game.move(Game::DOWN)) {
            }
        }
        return true;
    }

    // steer, then land. Afterwards the game's getXPos() is the column the box reached (on a
    // simulation game, which keeps the landed piece where it landed) and getReward() the
    // landing's reward. Returns what land returns.
    template <class Game>
    static bool play(Game& game, int rot, int mov) {
        steer(game, rot, mov);
        return land(game);
    }
};

}  // namespace stakka
