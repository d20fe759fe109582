# Sourced by the scripts that build a library for Windows from Debian's own
# source packages (Qt, OpenSSL, libmosquitto, libcurl).

# Installs the Debian packages named that are missing.
zr_install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Source packages need a deb-src line for the archive the binaries come from.
zr_enable_debian_sources() {
  local probe=$1 sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  apt-get source --print-uris "$probe" >/dev/null 2>&1 && return 0
  echo "debian-source: adding the source lines of the configured archive" >&2
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee /etc/apt/sources.list.d/zrq6930-src.sources >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $sudo tee /etc/apt/sources.list.d/zrq6930-src.list >/dev/null
  fi
  $sudo apt-get update -qq
}

# Unpacks source package PACKAGE into DIR, the newest version the archive
# serves whose upstream version starts with PREFIX (a mirror may list a
# version whose files it does not have yet); prints the unpacked folder.
zr_debian_source() {
  local package=$1 prefix=$2 dir=$3 version
  zr_install_packages dpkg-dev
  zr_enable_debian_sources "$package"
  mkdir -p "$dir"
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV); do
    case "${version#*:}" in "$prefix"*) ;; *) continue ;; esac
    if (cd "$dir" && apt-get source -qq "$package=$version" >/dev/null 2>&1); then
      local unpacked
      unpacked=$(find "$dir" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -1)
      [ -n "$unpacked" ] && { echo "$unpacked"; return 0; }
    fi
    echo "debian-source: $package $version could not be fetched; trying an older one" >&2
    rm -rf "${dir:?}"/*
  done
  echo "debian-source: no $package $prefix* source could be fetched" >&2
  return 1
}
