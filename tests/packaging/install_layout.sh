#!/usr/bin/env bash
# Installs the build with --prefix /usr into a scratch DESTDIR and checks every file a desktop
# and a packager rely on. Arguments: cmake, the build folder, the identifier, the library and
# data folders relative to the prefix.
set -euo pipefail
cmake=$1 build=$2 identifier=$3 libdir=$4 datadir=$5

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" "$cmake" --install "$build" --prefix /usr >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_file() { [[ -f "$dest$1" ]] || fail "missing $1"; }

bundle=/usr/$libdir/$identifier
expect_file "$bundle/ruvo_app"
[[ -x "$dest$bundle/ruvo_app" ]] || fail "$bundle/ruvo_app is not executable"
expect_file "$bundle/icons/128x128@2x.png"

entry=/usr/$datadir/applications/$identifier.desktop
expect_file "$entry"
desktop-file-validate "$dest$entry" || fail "desktop-file-validate rejects $entry"
# The entry starts the installed executable, by the prefix given when installing.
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
echo "installed layout as expected under $dest"
