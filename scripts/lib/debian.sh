# Sourced by the scripts that build from Debian's packages and source
# packages.

# zv_install_missing <package>...: installs those of Debian's packages that
# are not installed yet (through sudo when not root); says which on stderr.
zv_install_missing() {
  local p missing=() sudo=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# zv_source_apt <cache folder>: a private apt configuration with deb-src
# lines under <cache>/apt, so that the machine's own stays untouched; sets
# the array A of apt options for it.
zv_source_apt() {
  local aptdir="$1/apt"
  mkdir -p "$aptdir/srcparts" "$aptdir/lists/partial"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$aptdir/srcparts/src.sources"
  A=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$aptdir/srcparts"
     -o "Dir::State::Lists=$aptdir/lists" -o APT::Sandbox::User=root)
}
# srcver <package>: the newest version of a source package the lists know.
srcver() { apt-cache "${A[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/{print $2}' | sort -V | tail -1; }

# zv_sqlite_amalgamation <folder>: makes <folder>/sqlite3.c and sqlite3.h
# from the unpacked sqlite3 source tarball found in the current folder. Its
# cross-configure builds a host tool for the wrong system, so the single-file
# source is made on the host and compiled with mingw afterwards.
zv_sqlite_amalgamation() {
  local out=$1
  mkdir -p sqlite-src "$out"
  tar -xf sqlite3_*.orig.tar.* -C sqlite-src --strip-components=1
  (cd "$out" && "$OLDPWD/sqlite-src/configure" --disable-tcl --disable-readline >/dev/null &&
    make -s sqlite3.c >/dev/null)
}
