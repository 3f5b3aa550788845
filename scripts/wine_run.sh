#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the project's own Wine prefix
# (WINEPREFIX, by default build-windows/wine beside this script's folder).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build-windows/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No prompts to install the .NET and HTML engines into a new prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine reads Unix names and arguments in the locale's encoding: UTF-8.
export LC_CTYPE=C.UTF-8
# SDL's Linux video drivers are unknown to SDL on Windows, whose own driver
# Wine shows on the X display.
case "${SDL_VIDEODRIVER:-}" in
  *x11* | *wayland* | *kmsdrm*) unset SDL_VIDEODRIVER ;;
esac
wine=$(command -v wine64 || true)
[[ -n "$wine" ]] || wine=/usr/lib/wine/wine64
exec "$wine" "$@"
