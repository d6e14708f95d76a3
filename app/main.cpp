// windowless-trainer: runs the training script, then lives on with the player's thread until the
// process is stopped from outside (Ctrl-C or a signal). The score log is closed after every game,
// so stopping loses nothing.
#include <span>

#include "WindowlessStakka.h"

int main(int argc, char** argv) {
    stakka::WindowlessStakka::main(std::span<char*>(argv, static_cast<std::size_t>(argc)));
    stakka::WindowlessStakka::awaitPlayer();
}
