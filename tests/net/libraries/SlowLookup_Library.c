// Loaded ahead of the system's libraries (LD_PRELOAD) by the network tests: a look-up of the name
// "unanswered.test" takes 30 s, as with a name server that never answers, and then fails;
// "counted.test" is 127.0.0.1 and "missing.test" does not exist, both answered at once; every
// other name is looked up as usual. Each look-up of these three adds a line ("slow", "counted",
// "missing") to the file named by KORVANE_TEST_LOOKUP_MARK, so that a test can tell it took place.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*LookUp)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

static void Mark(const char* line) {
    const char* mark = getenv("KORVANE_TEST_LOOKUP_MARK");
    const int fd = mark != NULL ? open(mark, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    if (fd >= 0) {
        (void)!write(fd, line, strlen(line));
        close(fd);
    }
}

__attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                       const struct addrinfo* hints, struct addrinfo** res) {
    LookUp next = (LookUp)dlsym(RTLD_NEXT, "getaddrinfo");
    if (node != NULL && strcmp(node, "unanswered.test") == 0) {
        Mark("slow\n");
        sleep(30);
        return EAI_AGAIN;
    }
    if (node != NULL && strcmp(node, "missing.test") == 0) {
        Mark("missing\n");
        return EAI_NONAME;
    }
    if (node != NULL && strcmp(node, "counted.test") == 0) {
        Mark("counted\n");
        node = "127.0.0.1";
    }
    return next != NULL ? next(node, service, hints, res) : EAI_FAIL;
}
