#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the shell need.
# Idempotent: packages already present are skipped, and nothing runs when all are there.
set -euo pipefail

build_packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libx11-dev  # the drawing decision asks the X server for DRI3
  libcurl4-openssl-dev libssl-dev libsodium-dev libarchive-dev nlohmann-json3-dev libasio-dev
  libpng-dev
  gettext  # msgfmt compiles the shell's texts in each language
  libxdamage-dev libxtst-dev  # the benchmarks' frame watcher
)
run_packages=(
  xvfb xauth dbus dbus-x11 openssl python3 imagemagick xdotool hunspell-es hunspell-en-us
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  minisign chromium nodejs at-spi2-core x11-utils libglib2.0-bin openbox
  weston  # a Wayland desktop for the status-area icon's menu
  python3-gi gir1.2-glib-2.0 gir1.2-gdkpixbuf-2.0 gir1.2-atspi-2.0
  desktop-file-utils appstream lintian
  dpkg-dev  # dpkg-scanpackages makes the Debian package update's local repository
  ccache  # the Debian package's test builds the program again, in a folder of its own
  locales  # the tests run the program in Spanish and in English, as people do
  libproxy1-plugin-webkit  # evaluates the PAC file of the desktop's proxy settings
  clang-14 libclang-rt-14-dev llvm-14  # the fuzz targets: libFuzzer and the sanitizers' runtimes
)
# The languages that the tests run the program in.
test_locales=(es_ES.UTF-8 en_US.UTF-8)

wanted=("${build_packages[@]}" "${run_packages[@]}")
if [[ "${1:-}" == "--tests" ]]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# Node.js from another source (such as NodeSource) brings its own npm and conflicts with
# Debian's npm package; only a Node.js without npm needs it.
if [[ "${1:-}" == "--tests" ]] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi

missing_locales=()
if [[ "${1:-}" == "--tests" ]]; then
  for name in "${test_locales[@]}"; do
    # locale -a names es_ES.UTF-8 as es_ES.utf8.
    if ! locale -a 2>/dev/null | grep -qix "${name%%.*}.utf8"; then
      missing_locales+=("$name")
    fi
  done
fi

if ((${#missing[@]} == 0 && ${#missing_locales[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null; then
    echo "Setting up needs root, and sudo is not installed: as root, run" >&2
    ((${#missing[@]} == 0)) ||
      echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    for name in "${missing_locales[@]}"; do
      echo "  echo '$name UTF-8' >> /etc/locale.gen" >&2
    done
    ((${#missing_locales[@]} == 0)) || echo "  locale-gen" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ((${#missing_locales[@]} > 0)); then
  echo "Generating the locales: ${missing_locales[*]}"
  for name in "${missing_locales[@]}"; do
    # Uncommented if listed, added if not.
    if grep -q "^# *$name UTF-8" /etc/locale.gen 2>/dev/null; then
      "${sudo_cmd[@]}" sed -i "s/^# *$name UTF-8/$name UTF-8/" /etc/locale.gen
    else
      echo "$name UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    fi
  done
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
