#!/usr/bin/env bash
# Builds the Debian package of vgaintro into build/package/: the program on its own (no tests,
# no benchmarks) with Debian's compiler and linker flags for packages (dpkg-buildflags with all
# the hardening: stack protector, fortified functions, PIE, read-only relocations bound at
# start), then CPack; with the DOS program, VGAINTRO.EXE (scripts/dos.sh), in
# /usr/share/vgaintro/. scripts/package-check.sh checks what it makes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --dos
scripts/dos.sh --build-only
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Given on every configure, so that a tree configured before takes them too; CMake has no
# CPPFLAGS of its own.
cmake --preset package \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DVGAINTRO_DOS_EXECUTABLE="$PWD/build/dos/VGAINTRO.EXE" >/dev/null
cmake --build --preset package
rm -f build/package/*.deb
cpack --config build/package/tree/CPackConfig.cmake -B build/package
ls build/package/*.deb
