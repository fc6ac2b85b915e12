#!/usr/bin/env bash
# Runs a Windows program under the build's private Wine prefix.
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Wine's background services must not be started by the program itself: they
# would inherit its output pipe and whoever reads it would wait for them.
if ! pgrep -f 'system32.services\.exe' >/dev/null 2>&1; then
  wineserver -p 2>/dev/null
  wine cmd /c exit </dev/null >/dev/null 2>&1
fi
exec wine "$@"
