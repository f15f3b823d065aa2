#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer/UBSan and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# Includes point down the layers only; checked before anything is built.
python3 "$root/scripts/check-layers.py" --root "$root"
# The sources follow the repository's .clang-format.
"$root/scripts/check-format.sh"
jobs=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKARTO_SANITIZE=ON -DKARTO_BENCH=ON
# An older build directory can hold stale generated meta-object code after new Qt classes
# arrived; one retry with it removed repairs that.
cmake --build "$build" -j "$jobs" || {
  find "$build" -type d -name "*_autogen" -prune -exec rm -rf {} +
  cmake --build "$build" -j "$jobs"
}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
# Fuzz targets of the engine readers: a short fixed run each, built with clang.
if [[ -d "$root/engine/fuzz" ]]; then
  fuzz="$root/build/fuzz"
  CXX=clang++-14 cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKARTO_GUI=OFF \
      -DKARTO_TESTS=OFF -DKARTO_FUZZ=ON
  cmake --build "$fuzz" -j "$jobs"
  for f in "$fuzz"/bin/fuzz_*; do
    [[ -x "$f" ]] || continue
    corpus="$root/engine/fuzz/corpus/$(basename "$f")"
    work="$fuzz/work/$(basename "$f")"
    mkdir -p "$work"
    dirs=("$work")
    [[ -d "$corpus" ]] && dirs+=("$corpus")
    "$f" -max_total_time=30 -rss_limit_mb=2048 "${dirs[@]}"
  done
fi
echo "Alle Tests bestanden."
