#!/usr/bin/env bash
# Installs the build with --prefix /usr into a scratch DESTDIR and checks every file a desktop
# and a packager rely on. Arguments: cmake, the build folder, the identifier, the library and
# data folders relative to the prefix, and the source folder.
set -euo pipefail
cmake=$1 build=$2 identifier=$3 libdir=$4 datadir=$5 source=$6

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" "$cmake" --install "$build" --prefix /usr >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_file() { [[ -f "$dest$1" ]] || fail "missing $1"; }

bundle=/usr/$libdir/$identifier
for program in ruvo_app ruvo_shell; do
  expect_file "$bundle/$program"
  [[ -x "$dest$bundle/$program" ]] || fail "$bundle/$program is not executable"
done
# The launcher, which every start of the program goes through, is linked against the C library
# alone; it loads GIO itself, and only when an instance may be running.
needed=$(readelf -d "$dest$bundle/ruvo_app" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ "$needed" == libc.so.6 ]] || fail "the launcher $bundle/ruvo_app needs $(echo $needed)"
readelf -d "$dest$bundle/ruvo_shell" | grep -q 'NEEDED.*libwebkit2gtk' ||
  fail "the shell $bundle/ruvo_shell does not load WebKitGTK: the bundle's programs are swapped"
# The update client's libraries are the helper's, a program the shell starts for each transfer,
# signature check and unpacking; the shell itself never loads them.
expect_file "$bundle/lib/ruvo_update_helper"
[[ -x "$dest$bundle/lib/ruvo_update_helper" ]] ||
  fail "the update helper $bundle/lib/ruvo_update_helper is not executable"
readelf -d "$dest$bundle/lib/ruvo_update_helper" | grep -q 'NEEDED.*libcurl' ||
  fail "the update helper $bundle/lib/ruvo_update_helper does not load libcurl"
shell_needed=$(readelf -d "$dest$bundle/ruvo_shell" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in $shell_needed; do
  case $library in
    libcurl.so.* | libssl.so.* | libcrypto.so.* | libsodium.so.* | libarchive.so.*)
      fail "the shell $bundle/ruvo_shell loads $library" ;;
  esac
done
expect_file "$bundle/icons/128x128@2x.png"

entry=/usr/$datadir/applications/$identifier.desktop
expect_file "$entry"
desktop-file-validate "$dest$entry" || fail "desktop-file-validate rejects $entry"
# The entry starts the installed launcher, by the prefix given when installing.
grep -Fqx "Exec=$bundle/ruvo_app" "$dest$entry" || fail "Exec of $entry is not $bundle/ruvo_app"
grep -Fqx "Icon=$identifier" "$dest$entry" || fail "Icon of $entry is not $identifier"
grep -Fqx "StartupWMClass=$identifier" "$dest$entry" || fail "StartupWMClass of $entry is not $identifier"

metainfo=/usr/$datadir/metainfo/$identifier.metainfo.xml
expect_file "$metainfo"
appstreamcli validate --no-net --pedantic "$dest$metainfo" || fail "appstreamcli rejects $metainfo"
grep -q "<launchable type=\"desktop-id\">$identifier.desktop</launchable>" "$dest$metainfo" ||
  fail "$metainfo does not name the desktop entry"

for size in 32 128 256 512; do
  icon=/usr/$datadir/icons/hicolor/${size}x${size}/apps/$identifier.png
  expect_file "$icon"
  read -r width height < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$dest$icon")
  [[ "$width x $height" == "$size x $size" ]] || fail "$icon is $width x $height, not $size x $size"
done
# The administrator step's polkit action names the shell at the prefix given when installing.
flag=$(sed -n 's/.*install_as_root_flag = "\([^"]*\)".*/\1/p' "$source/updates/admin_install.h")
bash "$(dirname "$0")/check_policy.sh" "$dest/usr/$datadir/polkit-1/actions/$identifier.policy" \
  "$identifier" "$bundle/ruvo_shell" "$flag" || fail "the polkit action is wrong"
echo "installed layout as expected under $dest"
