// Commands that touch devices run in a mount namespace of their own, whose /dev is a fresh tmpfs
// with the few nodes a program needs (made there with mknod) and the links to a process's own
// descriptors (/dev/stdout, /dev/fd): nothing a program under test does to /dev, however wrong,
// reaches the machine's. Making the namespace takes root (CI runs as root); elsewhere the tests
// that need it are skipped, saying why.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "frontend_fixture.h"

// Why no private /dev can be made here, or "" when one can.
inline std::string private_dev_unavailable() {
  if (geteuid() != 0) return "a private /dev needs root (mount, mknod); CI runs as root";
  if (shell("unshare -m --propagation private true 2>/dev/null") != 0) {
    return "unshare -m is not allowed here";
  }
  return "";
}

// What the private /dev holds, as `report_devices` says it; a test holds it to this after the
// program ran, so that a device or a link replaced by a file shows.
inline const std::string private_dev_as_made =
    "/dev/full character special file\n/dev/null character special file\n"
    "/dev/zero character special file\n'/dev/stdout' -> '/proc/self/fd/1'\n";

// `command` (for sh) in a private /dev; after it, what /dev holds goes to `report`. The exit
// status is the command's.
inline int run_in_private_dev(const std::string& command, const std::filesystem::path& report) {
  const std::string inside =
      "mount -t tmpfs -o mode=755 vgaintro-dev /dev && "
      "mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/zero c 1 5 && "
      "mknod -m 666 /dev/full c 1 7 && mknod -m 666 /dev/random c 1 8 && "
      "mknod -m 666 /dev/urandom c 1 9 && ln -s /proc/self/fd /dev/fd && "
      "ln -s /proc/self/fd/0 /dev/stdin && ln -s /proc/self/fd/1 /dev/stdout && "
      "ln -s /proc/self/fd/2 /dev/stderr && { " +
      command +
      "\n}; rc=$?; { stat -c '%n %F' /dev/full /dev/null /dev/zero; stat -c %N /dev/stdout; } > " +
      shell_word(report.string()) + "; exit $rc";
  return shell("unshare -m --propagation private sh -c " + shell_word(inside));
}
