#!/bin/sh
# Fails when code above compat/ includes a platform header (SDL, OpenGL, EGL, POSIX): the game, the base
# library, the installer and the tools reach the platform only through compat/.
# Usage: tests/layout/platform_headers.sh [source folder]
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 1
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(SDL|GL/|GLES|EGL/|KHR/|X11/|wayland|unistd\.h|sys/|pthread\.h|dlfcn\.h|fcntl\.h|dirent\.h|netinet/|arpa/|netdb\.h|poll\.h|signal\.h|termios\.h|semaphore\.h|sched\.h|spawn\.h|syslog\.h|strings\.h|libgen\.h|glob\.h|fnmatch\.h|pwd\.h|grp\.h|ifaddrs\.h|net/)'
found=$(for d in base game setup tools; do [ -d "$d" ] && grep -rnE --include='*.cpp' --include='*.hpp' --include='*.c' --include='*.h' "$pattern" "$d"; done)
if [ -n "$found" ]; then
  echo "platform headers included above compat/:"
  echo "$found"
  exit 1
fi
echo "no platform header above compat/"
