#!/usr/bin/env bash
# The project builds with libc++ 14 as well as libstdc++ (the libcxx preset, whose seeded results
# CI compares with the other builds'). libc++ 14 lacks std::jthread and from_chars for doubles, so
# the sources that it builds use stakka::JoiningThread (stakka/platform/JoiningThread.h) and the number
# readers of platform/NumberText.h instead. This check names any use it finds, file and line, so
# that it fails with the other tests long before the libc++ build would.
#   bash tests/support/portable-sources.sh SOURCE-ROOT
set -euo pipefail
cd "$1"
folders=(stakka app)
status=0
report() {
    local advice=$1 hit
    while IFS= read -r hit; do
        echo "portable-sources: $hit: $advice" >&2
        status=1
    done
}
report "libc++ 14 has no std::jthread; use stakka::JoiningThread (stakka/platform/JoiningThread.h)" < <(
    grep -rn -E 'std::(jthread|stop_token)' --include='*.cpp' --include='*.h' "${folders[@]}" |
        grep -v '^stakka/platform/JoiningThread.h:' || true)
report "read numbers with parseNumber or parseReal (stakka/platform/NumberText.h)" < <(
    grep -rn 'from_chars' --include='*.cpp' --include='*.h' "${folders[@]}" |
        grep -v -E '^stakka/platform/NumberText\.(h|cpp):' || true)
exit $status
