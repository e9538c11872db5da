#!/usr/bin/env bash
# Installs, on a Debian machine, whatever building and testing tkv needs and
# the machine lacks.  Runs apt-get only when a package is missing; needs root
# (or sudo) for that.
set -euo pipefail

packages=(g++ make cmake python3 libgtest-dev libgmock-dev openjdk-17-jdk-headless man-db pkg-config binutils)
if [ "${TKV_SETUP_EXTRA:-}" != "" ]; then
  # shellcheck disable=SC2206
  packages+=(${TKV_SETUP_EXTRA})
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
