#!/usr/bin/env bash
# Installs playwright-core for the page-script tests from the lock file; they drive Debian's
# chromium, so no browser is downloaded. Does nothing when the installed tree matches the lock.
set -euo pipefail
dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../page" && pwd)
stamp="$dir/node_modules/.installed-package-lock.json"
if [[ -f "$stamp" ]] && cmp -s "$stamp" "$dir/package-lock.json"; then
  exit 0
fi
cd "$dir"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null
cp package-lock.json "$stamp"
