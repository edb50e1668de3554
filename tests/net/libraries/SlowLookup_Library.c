// Loaded ahead of the system's libraries (LD_PRELOAD) by the HTTP tests: a look-up of the name
// "unanswered.test" takes 30 s, as with a name server that never answers, and then fails; every
// other name is looked up as usual. Each slow look-up adds a line to the file named by
// KORVANE_TEST_LOOKUP_MARK, so that a test can tell it took place.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*LookUp)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

__attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                       const struct addrinfo* hints, struct addrinfo** res) {
    if (node != NULL && strcmp(node, "unanswered.test") == 0) {
        const char* mark = getenv("KORVANE_TEST_LOOKUP_MARK");
        const int fd = mark != NULL ? open(mark, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
        if (fd >= 0) {
            (void)!write(fd, "slow\n", 5);
            close(fd);
        }
        sleep(30);
        return EAI_AGAIN;
    }
    LookUp next = (LookUp)dlsym(RTLD_NEXT, "getaddrinfo");
    return next != NULL ? next(node, service, hints, res) : EAI_FAIL;
}
