#!/usr/bin/env bash
# Builds the Debian package from the build folder, has lintian check it, and installs and
# removes it with dpkg on a scratch root, so the machine's own package database is never
# touched. Arguments: the build folder, the identifier, the library folder relative to /usr,
# and the package's expected name and version.
set -euo pipefail
build=$1 identifier=$2 libdir=$3 name=$4 version=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null) ||
  fail "cpack could not build the package"
deb=$(find "$work/out" -maxdepth 1 -name '*.deb' -print -quit)
[[ -n "$deb" ]] || fail "cpack wrote no .deb"
[[ "$(dpkg-deb -f "$deb" Package)" == "$name" ]] || fail "the package is not named $name"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "the package's version is not $version"
dpkg-deb -f "$deb" Depends | grep -q libwebkit2gtk || fail "the package does not depend on WebKitGTK"

lintian --fail-on error "$deb" ||
  fail "lintian reports errors"

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The scratch root has none of the libraries the package depends on, which dpkg lists.
dpkg --root="$root" --force-depends --install "$deb" >"$work/dpkg.log" 2>&1 ||
  fail "dpkg could not install it: $(cat "$work/dpkg.log")"
[[ "$(dpkg-query --root="$root" -W -f '${Status} ${Version}' "$name")" == "install ok installed $version" ]] ||
  fail "the package database does not list $name $version as installed"
for file in "/usr/$libdir/$identifier/ruvo_app" "/usr/$libdir/$identifier/ruvo_shell" \
            "/usr/$libdir/$identifier/lib/ruvo_update_io.so" \
            "/usr/share/applications/$identifier.desktop" \
            "/usr/share/icons/hicolor/256x256/apps/$identifier.png" \
            "/usr/share/metainfo/$identifier.metainfo.xml" "/usr/share/doc/$name/copyright"; do
  [[ -f "$root$file" ]] || fail "the package installed no $file"
done
# A system installation is the package manager's: the updater must never take its folder for
# one it may replace.
[[ ! -e "$root/usr/$libdir/$identifier/.ruvo-bundle" ]] || fail "the package carries the bundle marker"

dpkg --root="$root" --remove "$name" >/dev/null || fail "dpkg could not remove it"
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[[ -z "$left" ]] || fail "removing the package left files behind: $left"
echo "$(basename "$deb") built, checked by lintian, installed and removed"
