/* guest-clock [label]: writes "halvoric-guest: [label ]clock <seconds.micro>"
 * with the guest's wall time, read just before one write() to the console,
 * so the host's stamp on the line's arrival relates the two clocks. busybox
 * has no sub-second date, and a shell pipeline would add its own delay. */
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *label = argc > 1 ? argv[1] : "";
    char line[256];
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    int length = snprintf(line, sizeof line, "halvoric-guest: %s%sclock %lld.%06ld\n", label, *label ? " " : "",
                          (long long)now.tv_sec, now.tv_nsec / 1000);
    if (length < 0 || (size_t)length >= sizeof line)
        return 2;
    return write(STDOUT_FILENO, line, (size_t)length) == length ? 0 : 1;
}
