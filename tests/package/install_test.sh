#!/usr/bin/env bash
# Installs a build into a temporary prefix, checks that every installed file is where a desktop
# expects it, and runs the installed batch tool from there.
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
for file in bin/curvana bin/curvana-plot; do
  [ -x "$prefix/$file" ] || fail "no program $file"
done
for file in share/applications/curvana.desktop share/metainfo/org.quenmarsh.curvana.metainfo.xml \
            share/icons/hicolor/scalable/apps/curvana.svg share/icons/hicolor/256x256/apps/curvana.png \
            share/man/man1/curvana.1.gz share/man/man1/curvana-plot.1.gz share/doc/curvana/README.md.gz \
            share/doc/curvana/docs/curvana.png share/doc/curvana/docs/explore.png; do
  [ -s "$prefix/$file" ] || fail "no file $file"
done
grep -qx 'Exec=curvana' "$prefix/share/applications/curvana.desktop" || fail "desktop entry without Exec=curvana"
grep -qx 'Icon=curvana' "$prefix/share/applications/curvana.desktop" || fail "desktop entry without Icon=curvana"
[ "$(head -c 8 "$prefix/share/icons/hicolor/256x256/apps/curvana.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || fail "the 256x256 icon is no PNG"

# The installed tool runs from its prefix alone, without a display, in a bare environment.
run() { (cd "$prefix" && env -i PATH=/usr/bin:/bin HOME="$prefix" "$prefix/bin/curvana-plot" "$@"); }
[ "$(run --function 'x*x' --eval 3 0.5)" = "$(printf '9\n0.25')" ] || fail "--eval gave a wrong answer"
run --derivative --output "$prefix/plot.png" || fail "plotting failed with status $?"
[ "$(head -c 4 "$prefix/plot.png" | od -An -tx1 | tr -d ' \n')" = 89504e47 ] || fail "no PNG written"
run --analyse --function 'Sqr(x-1)' | grep -q '"kind": "touching"' || fail "--analyse did not load its library"
status=0
message=$(run --function 'Sin[x]' 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "a refused input exited with status $status"
[ "$message" = "Impermissible symbol in function" ] || fail "refusal printed: $message"
echo "installed into $prefix and ran the installed curvana-plot"
