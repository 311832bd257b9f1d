#!/usr/bin/env bash
# Installs the Debian packages listed in packages.txt that are missing (apt-get as root, sudo otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
wanted=()
while read -r pkg; do
  pkg=${pkg%%#*}; pkg=${pkg//[[:space:]]/}
  [ -n "$pkg" ] && wanted+=("$pkg")
done < packages.txt
# One query for all of them: the names dpkg reports as installed.
installed=" $({ dpkg-query -W -f='${db:Status-Abbrev}|${Package}\n' "${wanted[@]}" 2>/dev/null || true; } |
  sed -n 's/^ii *|//p' | tr '\n' ' ') "
missing=()
for pkg in "${wanted[@]}"; do
  [[ "$installed" == *" ${pkg%%:*} "* ]] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
