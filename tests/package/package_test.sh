#!/usr/bin/env bash
# Builds the Debian package as `make package` does, checks its fields and contents, runs lintian
# (every level, no overrides), hardening-check and the validators, installs the package with
# dpkg into a scratch root, runs the installed programs from there and removes the package
# again. Everything it writes is in
# its own temporary folder, so it runs as root or not, beside other tests, and leaves the
# system's own dpkg database alone.
# Usage: package_test.sh CPACK BUILD_DIR VERSION RELEASE_DATE MAINTAINER
set -euo pipefail
cpack=$1
build=$2
version=$3
release_date=$4
maintainer=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

# cpack first brings the build up to date (nothing to do after a build) and stages the install
# under its -B folder.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$work/out/curvana_${version}_$(dpkg --print-architecture).deb
[ -s "$deb" ] || fail "no package $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = curvana ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), not the project's $version"
[ "$(field Section)" = math ] || fail "section $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\ ]+@[^@\ ]+\>$ ]] || fail "maintainer $(field Maintainer)"
[ "$(field Maintainer)" = "$maintainer" ] || fail "maintainer $(field Maintainer), not the build's $maintainer"
[ -n "$(field Description | sed 1d)" ] || fail "no long description"
depends=$(field Depends)
for library in libc6 libqt6widgets6 zlib1g libdeflate0 libfreetype6 libfontconfig1 libflint-arb2; do
  [[ ", $depends," == *", $library ("* ]] || fail "Depends lacks $library (dpkg-shlibdeps): $depends"
done
# Every dependency is met here, where the installed tool is about to run: each names an installed
# package of at least the version asked for.
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  entry=${entry# }
  name=${entry%% *}
  read -r status installed < <(dpkg-query -W -f='${db:Status-Status} ${Version}\n' "$name" 2>/dev/null) \
    || fail "dependency $name is no known package"
  [ "$status" = installed ] || fail "dependency $name is not installed"
  if [[ $entry =~ \((.+)\ (.+)\)$ ]]; then
    dpkg --compare-versions "$installed" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" \
      || fail "dependency $entry: $name $installed is installed"
  fi
done

# Every file, with its mode and owner: programs executable, the rest read-only, all root's.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$work/contents"
sort >"$work/expected" <<'EOF'
-rwxr-xr-x root/root ./usr/bin/curvana
-rwxr-xr-x root/root ./usr/bin/curvana-plot
-rw-r--r-- root/root ./usr/lib/curvana/plugins/libcurvana-analysis.so
-rw-r--r-- root/root ./usr/share/applications/curvana.desktop
-rw-r--r-- root/root ./usr/share/metainfo/org.quenmarsh.curvana.metainfo.xml
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/curvana.svg
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/curvana.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/curvana.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/curvana.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/curvana.png
-rw-r--r-- root/root ./usr/share/man/man1/curvana.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/curvana-plot.1.gz
-rw-r--r-- root/root ./usr/share/doc/curvana/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/curvana/docs/curvana.png
-rw-r--r-- root/root ./usr/share/doc/curvana/docs/explore.png
-rw-r--r-- root/root ./usr/share/doc/curvana/copyright
-rw-r--r-- root/root ./usr/share/doc/curvana/changelog.gz
EOF
diff -u "$work/expected" "$work/contents" >&2 || fail "the package's files differ from the list above"

# lintian at every level, pedantic included, and with no overrides: any tag fails the test.
lintian -I --pedantic "$deb" >"$work/lintian.log" 2>&1 || fail "lintian failed: $(cat "$work/lintian.log")"
tags=$(grep -v 'running with root privileges' "$work/lintian.log" || true)
[ -z "$tags" ] || fail "lintian tags: $tags"

# A scratch root with an empty dpkg database. dpkg's log and its configuration in HOME stay in
# the scratch folder; the dependencies are met by this machine (checked above), not the root.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
scratch_dpkg() {
  HOME=$work dpkg --root="$root" --log="$work/dpkg.log" --force-not-root --force-depends "$@"
}
scratch_dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 \
  || { cat "$work/dpkg-install.log" >&2; fail "dpkg -i failed"; }
[ "$(scratch_dpkg -s curvana | sed -n 's/^Status: //p')" = "install ok installed" ] \
  || fail "dpkg does not report curvana as installed"

usr=$root/usr
desktop-file-validate "$usr/share/applications/curvana.desktop" || fail "desktop entry is invalid"
metainfo=$usr/share/metainfo/org.quenmarsh.curvana.metainfo.xml
# Valid without a single remark, pedantic ones included.
remarks=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || fail "metainfo is invalid: $remarks"
[[ $remarks == *"Validation was successful"* && $remarks != *"Validation was successful:"* ]] \
  || fail "metainfo remarks: $remarks"
grep -q "<release version=\"$version\" date=\"$release_date\"/>" "$metainfo" \
  || fail "metainfo names no release $version of $release_date"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "metainfo without the licence"

# Every program has each protection of the hardening flags: PIE, stack protector, fortified
# functions, read-only relocations and immediate binding. Control flow protection is none of the
# flags dpkg-buildflags gives here, so it is not asked for.
hardening-check --nocfprotection "$usr"/bin/* "$usr"/lib/curvana/plugins/*.so || fail "a program lacks a hardening protection"
# The manual pages and the changelog carry the release date, and both programs its version.
for page in curvana curvana-plot; do
  zcat "$usr/share/man/man1/$page.1.gz" | head -1 | grep -q "^\.TH [A-Z-]* 1 \"$release_date\" \"Curvana $version\"" \
    || fail "the manual page of $page has no date $release_date and version $version"
  "$usr/bin/$page" --version | grep -qx "$page $version ($release_date)" || fail "$page --version"
  "$usr/bin/$page" --version | grep -q "GPL-3.0-or-later" || fail "$page --version names no licence"
done
zcat "$usr/share/doc/curvana/changelog.gz" | grep -q "^ -- $maintainer  $(LC_ALL=C date -u -d "$release_date" '+%a, %d %b %Y')" \
  || fail "the changelog entry is not dated $release_date"
# What the desktop entry and the metainfo name is in the package.
grep -qx 'Exec=curvana' "$usr/share/applications/curvana.desktop" || fail "desktop entry without Exec=curvana"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ -f "$usr/share/applications/$launchable" ] || fail "metainfo launches '$launchable', which is not installed"
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
  [ -x "$usr/bin/$binary" ] || fail "metainfo provides $binary, which is not installed"
done

# The installed tool, stripped and away from the build, in a bare environment, draws the
# README's picture exactly as the installed README shows it.
(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" "$usr/bin/curvana-plot" \
   --function 'Sin(x)*x/2' --ymin -6 --ymax 6 --derivative --output "$work/readme.png") \
  || fail "the installed curvana-plot failed with status $?"
differing=$(compare -metric AE "$work/readme.png" "$usr/share/doc/curvana/docs/curvana.png" null: 2>&1) \
  || fail "the installed curvana-plot drew the README picture with $differing pixels changed"
# and loads its stripped analysis library from the package.
(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" "$usr/bin/curvana-plot" --analyse \
   --function 'Sqr(x-1)') | grep -q '"kind": "touching"' \
  || fail "the installed curvana-plot --analyse failed"

scratch_dpkg -P curvana >"$work/dpkg-remove.log" 2>&1 \
  || { cat "$work/dpkg-remove.log" >&2; fail "dpkg -P failed"; }
left=$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/*")
[ -z "$left" ] || fail "removing the package left: $left"
echo "built $(basename "$deb"), installed it into $root, ran curvana-plot and removed it"
