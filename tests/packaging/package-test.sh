#!/usr/bin/env bash
# The Debian package made from this build passes lintian without an error. Skipped (77) where
# lintian is not installed (scripts/setup installs it).
# Usage: package-test.sh BUILD_DIR
set -uo pipefail
build=$1
if ! command -v lintian >/dev/null; then
    echo "lintian is not installed: skipped"
    exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# A folder of its own, so that a package made meanwhile in the build folder is left alone.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    echo "FAIL: cpack made no package"
    exit 1
fi
debs=("$out"/*.deb)
if [[ ! -f ${debs[0]} ]]; then
    echo "FAIL: cpack left no .deb in $out"
    exit 1
fi
lintian --fail-on error "${debs[@]}" 2>&1
status=$?
((status == 0)) && echo "lintian: no error in ${debs[*]##*/}" || echo "FAIL: lintian reports errors"
exit $status
