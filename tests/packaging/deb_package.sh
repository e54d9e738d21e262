#!/usr/bin/env bash
# Builds the Debian package as docs/using.md says, in an empty build folder (configure with
# BUNDLE_KIND=deb and a public key of the deployer's own, build ruvo_app, cpack -G DEB in the
# folder), has lintian check it (no error and no warning), and installs and removes it with dpkg
# on a scratch root, so the machine's own package database is never touched. Arguments: cmake,
# the source, the build folder to make (emptied first), the compiler launcher (or ""), the
# identifier and version, the library folder relative to /usr, and the package's expected name
# and version.
set -euo pipefail
cmake=$1 source=$2 build=$3 launcher=$4 identifier=$5 app_version=$6 libdir=$7 name=$8 version=$9

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$build"
# ccache finds the objects of an earlier run whatever the folder's absolute path.
export CCACHE_BASEDIR=$source
"$cmake" -S "$source" -B "$build" -DRUVO_BUILD_TESTS=OFF -DBUNDLE_KIND=deb \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DAPP_IDENTIFIER="$identifier" \
  -DAPP_VERSION="$app_version" \
  -DUPDATE_PUBLIC_KEY="$(base64 -w0 "$source/tests/fixtures/production-key/ruvo.pub")" \
  >"$work/configure.log" 2>&1 || fail "configure failed: $(cat "$work/configure.log")"
"$cmake" --build "$build" -j"$(nproc)" --target ruvo_app >"$work/build.log" 2>&1 ||
  fail "the build failed: $(tail -50 "$work/build.log")"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) ||
  fail "cpack could not build the package: $(cat "$work/cpack.log")"
deb=$(find "$build" -maxdepth 1 -name '*.deb' -print -quit)
[[ -n "$deb" ]] || fail "cpack wrote no .deb"
[[ "$(dpkg-deb -f "$deb" Package)" == "$name" ]] || fail "the package is not named $name"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q libwebkit2gtk <<<"$depends" || fail "the package does not depend on WebKitGTK"
# Updates are installed by apt through pkexec.
grep -Eq '(^|, )pkexec(,|$)' <<<"$depends" || fail "the package does not depend on pkexec: $depends"
grep -Eq '(^|, )apt \(>= [0-9.]+\)(,|$)' <<<"$depends" || fail "the package does not depend on apt: $depends"

lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The scratch root has none of the libraries the package depends on, which dpkg lists.
dpkg --root="$root" --force-depends --install "$deb" >"$work/dpkg.log" 2>&1 ||
  fail "dpkg could not install it: $(cat "$work/dpkg.log")"
[[ "$(dpkg-query --root="$root" -W -f '${Status} ${Version}' "$name")" == "install ok installed $version" ]] ||
  fail "the package database does not list $name $version as installed"
for file in "/usr/$libdir/$identifier/ruvo_app" "/usr/$libdir/$identifier/ruvo_shell" \
            "/usr/$libdir/$identifier/lib/ruvo_update_helper" \
            "/usr/share/applications/$identifier.desktop" \
            "/usr/share/icons/hicolor/256x256/apps/$identifier.png" \
            "/usr/share/metainfo/$identifier.metainfo.xml" "/usr/share/doc/$name/copyright"; do
  [[ -f "$root$file" ]] || fail "the package installed no $file"
done
# The administrator step's dialog says what it asks: the package brings the polkit action for
# its own shell.
flag=$(sed -n 's/.*install_as_root_flag = "\([^"]*\)".*/\1/p' "$source/updates/admin_install.h")
bash "$(dirname "$0")/check_policy.sh" "$root/usr/share/polkit-1/actions/$identifier.policy" \
  "$identifier" "/usr/$libdir/$identifier/ruvo_shell" "$flag" || fail "the package's polkit action is wrong"
# A system installation is the package manager's: the updater must never take its folder for
# one it may replace.
[[ ! -e "$root/usr/$libdir/$identifier/.ruvo-bundle" ]] || fail "the package carries the bundle marker"

dpkg --root="$root" --remove "$name" >/dev/null || fail "dpkg could not remove it"
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[[ -z "$left" ]] || fail "removing the package left files behind: $left"
echo "$(basename "$deb") built from an empty folder, checked by lintian, installed and removed"
