#!/bin/sh
# Installs the program of this unpacked release package for the person who runs it, without
# root: the program folder into ~/.local/lib/<identifier>/ (a folder of its own, which updates
# replace as a whole), the desktop entry, icons and metainfo into ~/.local/share. Run it again
# to install another package over the first. uninstall.sh in the installed folder removes it.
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
  say "install.sh: $1" "install.sh: $2" >&2
  exit 1
}

here=$(cd "$(dirname "$0")" && pwd -P)
[ -f "$here/.ruvo-bundle" ] || fail "$here is not an unpacked release package (no .ruvo-bundle)" \
  "$here no es un paquete de versión desempaquetado (no tiene .ruvo-bundle)"
identifier=$(head -n 1 "$here/.ruvo-bundle")
case $identifier in
  '' | *[!A-Za-z0-9._-]* | .*) fail "$here/.ruvo-bundle names no application identifier" \
    "$here/.ruvo-bundle no indica ningún identificador de aplicación" ;;
esac
[ -d "$here/share/applications" ] || fail "$here carries no desktop entry (no share/applications)" \
  "$here no incluye ninguna entrada de escritorio (no tiene share/applications)"
[ -n "${HOME:-}" ] || fail "HOME is not set" "la variable HOME no está definida"

# The XDG base folders, where a relative value is to be ignored.
absolute_or() {
  case ${1:-} in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$2" ;;
  esac
}
data_home=$(absolute_or "${XDG_DATA_HOME:-}" "$HOME/.local/share")
target="$HOME/.local/lib/$identifier"
case $target in
  *'
'*) fail "the home folder's path holds a line break" \
    "la ruta de la carpeta personal contiene un salto de línea" ;;
esac

# Run from the installed folder itself (as an update does), the folder stays and only the files
# under the data folder are written again; the same folder may be reached through a link.
installed_here=false
if [ -d "$target" ] && [ "$(cd "$target" && pwd -P)" = "$here" ]; then installed_here=true; fi

# The program folder. A folder already there is replaced only when it is this program's own.
if ! $installed_here; then
  if [ -e "$target" ] || [ -L "$target" ]; then
    if [ ! -f "$target/.ruvo-bundle" ] || [ "$(head -n 1 "$target/.ruvo-bundle")" != "$identifier" ]; then
      fail "$target exists and is not this program's folder; move it away and run this again" \
        "$target ya existe y no es la carpeta de este programa; muévala a otro lugar y vuelva a ejecutar el instalador"
    fi
  fi
  mkdir -p "$HOME/.local/lib"
  staging="$target.new.$$"
  aside="$target.old.$$"
  rm -rf "$staging"
  trap 'rm -rf "$staging"' EXIT
  cp -R "$here" "$staging"
  if [ -e "$target" ]; then
    mv "$target" "$aside" || fail "cannot move the installed folder $target aside; nothing was changed" \
      "no se puede apartar la carpeta instalada $target; no se ha cambiado nada"
  fi
  if ! mv "$staging" "$target"; then
    # The installed program goes back where it was.
    if [ -e "$aside" ] && ! mv "$aside" "$target"; then
      fail "cannot move the new folder to $target; the installed program is kept in $aside" \
        "no se puede mover la carpeta nueva a $target; el programa instalado se conserva en $aside"
    fi
    fail "cannot move the new folder to $target; the installed program is left as it was" \
      "no se puede mover la carpeta nueva a $target; el programa instalado queda como estaba"
  fi
  rm -rf "$aside"
  trap - EXIT
fi

# Tells updates that this folder is a person's installation, whose desktop entry, icons and
# metainfo under the data folder they write again from the new bundle.
printf '%s\n' "$identifier" >"$target/.ruvo-user-install"

# The desktop entry starts the program by its full path, quoted as desktop entries quote an
# argument that holds a reserved character, then escaped as a string value; TryExec is a string.
program="$target/ruvo_app"
case $program in
  *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`]*)
    argument=$(printf '%s\n' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/^/"/' -e 's/$/"/') ;;
  *) argument=$program ;;
esac
exec_value=$(printf '%s\n' "$argument" | sed -e 's/\\/\\\\/g' -e 's/%/%%/g')
try_exec_value=$(printf '%s\n' "$program" | sed -e 's/\\/\\\\/g')

# Every file of the bundle's share/ goes to the same place under the data folder.
cd "$target/share"
find . -type f | while IFS= read -r file; do
  file=${file#./}
  destination="$data_home/$file"
  mkdir -p "$(dirname "$destination")"
  case $file in
    applications/*.desktop)
      while IFS= read -r line; do
        case $line in
          Exec=*) printf 'Exec=%s\n' "$exec_value" ;;
          TryExec=*) printf 'TryExec=%s\n' "$try_exec_value" ;;
          *) printf '%s\n' "$line" ;;
        esac
      done <"$file" >"$destination.new"
      mv "$destination.new" "$destination"
      ;;
    *) cp "$file" "$destination" ;;
  esac
done

# The launcher shows at once: desktops watch the entries' folder, and the caches that the
# person's desktop keeps there learn of the new entry and icons. No cache is made where there
# was none, so that uninstalling leaves nothing behind.
if [ -f "$data_home/applications/mimeinfo.cache" ] && command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data_home/applications" || true
fi
if [ -f "$data_home/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -q -t -f "$data_home/icons/hicolor" || true
else
  # Without a cache of its own, the theme is read again when its folder is newer.
  touch "$data_home/icons/hicolor"
fi

say "Installed in $target." "Instalado en $target."
say "Start it from the desktop's applications. To uninstall it, run: $target/uninstall.sh" \
  "Inícielo desde las aplicaciones del escritorio. Para desinstalarlo, ejecute: $target/uninstall.sh"
if ! $installed_here; then
  say "The unpacked package $here is no longer needed." \
    "El paquete desempaquetado $here ya no es necesario."
fi
