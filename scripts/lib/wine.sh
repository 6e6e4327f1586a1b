# Sourced by every script that starts a Windows program under Wine.
#
# The programs are 64-bit, and start through Wine's 64-bit loader directly.
# Debian's `wine` command is a wrapper that prefers the 32-bit loader once
# wine32:i386 is installed; that loader hands a 64-bit program to a separate
# `start.exe /exec` process, so the process a script started would no
# longer be the program (its exit status, its windows and its stopping lost).

# The 64-bit loader: `wine64` on the PATH, else where Debian's wine64 package
# puts it.
zv_wine64=$(command -v wine64 2>/dev/null || true)
[ -n "$zv_wine64" ] || zv_wine64=/usr/lib/wine/wine64
# The 32-bit loader, present only with wine32:i386 (the same test Debian's
# wrapper makes).
zv_wine32=/usr/lib/wine/wine
[ -x "$zv_wine32" ] || zv_wine32=""

wine64() { "$zv_wine64" "$@"; }

# Makes $WINEPREFIX a 64-bit prefix, or makes it anew when the Wine that made
# it was set up otherwise: a prefix made before the 32-bit Wine came has an
# empty syswow64, where 32-bit programs find nothing.
zv_wine_prefix() {
  bash "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" "$WINEPREFIX"
}
