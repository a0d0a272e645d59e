#!/usr/bin/env bash
# Wine's 32-bit loader inside the chroot of tools/wine32-chroot.sh, called like
# wine itself: tools/wine32.sh program.exe [arguments...]
# A PE32 program started so is this very process (the 64-bit loader would
# start it under start.exe as a child, out of reach of the caller's signals).
exec "$(dirname "$0")/wine32-chroot.sh" run /usr/lib/wine/wine "$@"
