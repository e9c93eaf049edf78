#!/usr/bin/env bash
# tools/dev play installs what building and playing needs, never the test toolchain: its list
# of Debian packages names no clang, GoogleTest, Benchmark, Xvfb, xdotool, openbox or
# Chromium, and neither does what apt would install for that list on a machine that has
# nothing yet (simulated, with an empty package status, when apt's lists are there).
# usage: dev_packages_check.sh SOURCE_DIR
# grep reads all its input (no -q), so the writer of a pipe never meets a closed pipe under pipefail.
set -uo pipefail
cd "$1" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
test_toolchain='^(clang|clang-[0-9.]+|libclang.*|llvm.*|libgtest-dev|googletest|libgmock-dev|libbenchmark-dev|xvfb|xdotool|openbox|chromium.*|emscripten|nodejs|npm|clang-format.*|clang-tidy.*|wine.*)$'

mapfile -t play < <(tools/dev packages play)
((${#play[@]} > 0)) || fail "tools/dev packages play names nothing"
for need in g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev zlib1g-dev libtomlplusplus-dev; do
  printf '%s\n' "${play[@]}" | grep -x -- "$need" >/dev/null || fail "tools/dev play does not install $need"
done
bad=$(printf '%s\n' "${play[@]}" | grep -E -- "$test_toolchain")
[ -z "$bad" ] || fail "tools/dev play installs the test toolchain: $(echo $bad)"

# tools/dev test installs the rest.
mapfile -t all < <(tools/dev packages test)
for need in clang libgtest-dev libbenchmark-dev xvfb xdotool openbox chromium; do
  printf '%s\n' "${all[@]}" | grep -x -- "$need" >/dev/null || fail "tools/dev test does not install $need"
done

if command -v apt-get >/dev/null && [ -n "$(ls /var/lib/apt/lists/*_Packages* 2>/dev/null | head -n 1)" ]; then
  closure=$(apt-get -s -o Dir::State::status=/dev/null install --no-install-recommends "${play[@]}" 2>&1 |
    awk '/^Inst / { print $2 }')
  if [ -z "$closure" ]; then
    echo "(apt cannot simulate the install here; only the list is checked)"
  else
    echo "tools/dev play on an empty machine: $(echo "$closure" | wc -l) packages"
    bad=$(echo "$closure" | grep -E -- "$test_toolchain" | grep -v '^libllvm[0-9]*$')
    [ -z "$bad" ] || fail "installing tools/dev play's list pulls in: $(echo $bad)"
  fi
fi

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tools/dev play's packages: no test toolchain"
