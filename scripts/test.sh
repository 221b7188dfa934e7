#!/bin/sh
# Installs what is missing, builds, and runs every test: the suite, the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer, and every
# fuzz target for a bounded time from its corpus. Fails if any of them fails.
#   FUZZ_SECONDS  time per fuzz target (default 20)
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/deps.sh"
status=0

echo "== format"
# Unformatted code fails the run; clang-format-14 -i on the files mends it.
(cd "$top" && git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run -Werror) || status=1

echo "== test suite"
sh "$top/scripts/build.sh" build -DQUILO_WERROR=ON
(cd "$top/build" && ctest --output-on-failure -j8) || status=1

echo "== test suite with AddressSanitizer and UndefinedBehaviorSanitizer"
sh "$top/scripts/build.sh" build-asan -DQUILO_SANITIZE=ON -DQUILO_WERROR=ON
# Full stacks for leaks: Qt is built without frame pointers, and the
# suppressions match frames deep inside it.
(cd "$top/build-asan" \
  && ASAN_OPTIONS="fast_unwind_on_malloc=0:detect_leaks=1" \
     LSAN_OPTIONS="suppressions=$top/fuzz/lsan.supp:print_suppressions=0" \
     UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
     ctest --output-on-failure -j8) || status=1

echo "== fuzz targets"
sh "$top/scripts/fuzz.sh" || status=1

exit $status
