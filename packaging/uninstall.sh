#!/bin/sh
# Removes the program installed by install.sh: its desktop entry, icons and metainfo, its
# autostart entry, and its folder (the one this script is in). The person's data is kept; the
# script says where it is and how to remove it.
set -eu

fail() {
  echo "uninstall.sh: $*" >&2
  exit 1
}

here=$(cd "$(dirname "$0")" && pwd -P)
[ -f "$here/.ruvo-bundle" ] || fail "$here is not an installed program folder (no .ruvo-bundle)"
identifier=$(head -n 1 "$here/.ruvo-bundle")
case $identifier in
  '' | *[!A-Za-z0-9._-]* | .*) fail "$here/.ruvo-bundle names no application identifier" ;;
esac
[ -n "${HOME:-}" ] || fail "HOME is not set"

# A path as one word for the shell, whatever it holds.
shell_word() {
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}

absolute_or() {
  case ${1:-} in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$2" ;;
  esac
}
data_home=$(absolute_or "${XDG_DATA_HOME:-}" "$HOME/.local/share")
config_home=$(absolute_or "${XDG_CONFIG_HOME:-}" "$HOME/.config")
cache_home=$(absolute_or "${XDG_CACHE_HOME:-}" "$HOME/.cache")

# What install.sh copied: the files of the bundle's share/, at the same places.
if [ -d "$here/share" ]; then
  (cd "$here/share" && find . -type f) | while IFS= read -r file; do
    rm -f "$data_home/${file#./}"
  done
fi

# The autostart entry that launch at login wrote, when it starts this program.
for entry in "$config_home"/autostart/*.desktop; do
  [ -f "$entry" ] || continue
  if grep '^Exec=' "$entry" | grep -F -q "$here/ruvo_app"; then
    rm -f "$entry"
  fi
done

rm -rf "$here"

if [ -f "$data_home/applications/mimeinfo.cache" ] && command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data_home/applications" || true
fi
if [ -f "$data_home/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -q -t -f "$data_home/icons/hicolor" || true
elif [ -d "$data_home/icons/hicolor" ]; then
  touch "$data_home/icons/hicolor"
fi

echo "Removed the program from $here, with its desktop entry, icons and autostart entry."
echo "Your data is kept, in these folders (those that exist):"
echo "  $config_home/$identifier (window size and position)"
echo "  $data_home/$identifier (the pages' stored data and cookies)"
echo "  $cache_home/$identifier (cached pages)"
echo "To remove it too, run:"
echo "  rm -rf $(shell_word "$config_home/$identifier") $(shell_word "$data_home/$identifier")" \
  "$(shell_word "$cache_home/$identifier")"
