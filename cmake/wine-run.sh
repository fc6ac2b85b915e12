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
# Without a window manager, hiding a managed window waits for one to answer;
# unmanaged windows hide at once.
if ! grep -qs '"Managed"="N"' "$WINEPREFIX/user.reg"; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
fi
# A crash prints its backtrace and ends the program; the crash dialog would
# wait for a click that never comes.
if ! grep -qs '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg"; then
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
fi
exec wine "$@"
