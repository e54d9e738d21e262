#!/bin/sh
# Removes the program installed by install.sh: its desktop entry, icons and metainfo, its
# autostart entry, and its folder (the one this script is in). The person's data is kept; the
# script says where it is and how to remove it.
set -eu

# Messages follow the locale as gettext reads it: the first of LC_ALL, LC_MESSAGES and LANG
# that is set and not empty; Spanish for es*, English for any other, C and POSIX included.
messages_locale=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}

# say ENGLISH SPANISH: one line, in the person's language.
say() {
  case $messages_locale in
    es*) printf '%s\n' "$2" ;;
    *) printf '%s\n' "$1" ;;
  esac
}

fail() {
  say "uninstall.sh: $1" "uninstall.sh: $2" >&2
  exit 1
}

here=$(cd "$(dirname "$0")" && pwd -P)
[ -f "$here/.ruvo-bundle" ] || fail "$here is not an installed program folder (no .ruvo-bundle)" \
  "$here no es la carpeta de un programa instalado (no tiene .ruvo-bundle)"
identifier=$(head -n 1 "$here/.ruvo-bundle")
case $identifier in
  '' | *[!A-Za-z0-9._-]* | .*) fail "$here/.ruvo-bundle names no application identifier" \
    "$here/.ruvo-bundle no indica ningún identificador de aplicación" ;;
esac
[ -n "${HOME:-}" ] || fail "HOME is not set" "la variable HOME no está definida"

# The program's name, which names its autostart entry too.
name=$(sed -n 's/^Name=//p' "$here/share/applications/$identifier.desktop" 2>/dev/null | head -n 1)
case $name in
  '' | */* | .*) name=Ruvo ;;
esac

# The process ids of the programs started from this folder (the launcher, or the shell it became).
# One ls for all processes: a readlink per process takes seconds on a busy machine.
running_programs() {
  ls -l /proc/[0-9]*/exe 2>/dev/null | while IFS= read -r line; do
    case $line in
      *" -> $here/ruvo_shell" | *" -> $here/ruvo_app")
        process=${line#* /proc/}
        printf '%s\n' "${process%%/exe -> *}" ;;
    esac
  done
}

# Asks a running program to quit as the desktop does, through its "quit" action on the session
# bus when the bus name belongs to this folder's program, and by SIGTERM, which it also takes as
# a quit, otherwise. Gives it ten seconds to save and end.
quit_running_program() {
  pids=$(running_programs)
  [ -n "$pids" ] || return 0
  owner=$(gdbus call --session --timeout 5 --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetConnectionUnixProcessID \
    "$identifier" 2>/dev/null | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p' || true)
  if [ -n "$owner" ] && printf '%s\n' "$pids" | grep -qx "$owner" &&
    gdbus call --session --timeout 5 --dest "$identifier" \
      --object-path "/$(printf '%s' "$identifier" | tr .- /_)" \
      --method org.gtk.Actions.Activate quit '[]' '{}' >/dev/null 2>&1; then
    :
  else
    kill -TERM $pids 2>/dev/null || true
  fi
  waited=0
  while [ -n "$(running_programs)" ] && [ "$waited" -lt 20 ]; do
    sleep 0.5
    waited=$((waited + 1))
  done
  [ -z "$(running_programs)" ]
}

quit_running_program || fail "$name is still running; close it and run this again (nothing was removed)" \
  "$name sigue abierto; ciérrelo y vuelva a ejecutar el desinstalador (no se ha eliminado nada)"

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

# The autostart entry that launch at login writes is named after the program, whatever path
# its Exec line quotes and escapes.
rm -f "$config_home/autostart/$name.desktop"

rm -rf "$here"

if [ -f "$data_home/applications/mimeinfo.cache" ] && command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data_home/applications" || true
fi
if [ -f "$data_home/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -q -t -f "$data_home/icons/hicolor" || true
elif [ -d "$data_home/icons/hicolor" ]; then
  touch "$data_home/icons/hicolor"
fi

say "Removed the program from $here, with its desktop entry, icons and autostart entry." \
  "Se ha eliminado el programa de $here, con su entrada de escritorio, sus iconos y su entrada de inicio automático."
say "Your data is kept, in these folders (those that exist):" \
  "Sus datos se conservan en estas carpetas (las que existan):"
say "  $config_home/$identifier (window size and position)" \
  "  $config_home/$identifier (tamaño y posición de la ventana)"
say "  $data_home/$identifier (the pages' stored data and cookies)" \
  "  $data_home/$identifier (los datos guardados de las páginas y sus cookies)"
say "  $cache_home/$identifier (cached pages)" \
  "  $cache_home/$identifier (páginas en caché)"
say "To remove it too, run:" "Para eliminarlos también, ejecute:"
echo "  rm -rf $(shell_word "$config_home/$identifier") $(shell_word "$data_home/$identifier")" \
  "$(shell_word "$cache_home/$identifier")"
