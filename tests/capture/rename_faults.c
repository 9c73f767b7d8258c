/* Faults for the stems' all-or-nothing test, loaded into intro-capture with
 * LD_PRELOAD: a rename (renameat, renameat2) onto a name that ends in
 * $RENAME_FAULT_NAME (as given to the call, relative to its folder) fails with EACCES, as a permission taken away at that
 * moment would make it; or, when $RENAME_FAULT_SIGNAL is set, that signal
 * is raised just before the rename, as a user's Ctrl-C or SIGTERM between
 * two renames. Every other rename goes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Returns -1 (errno set) when the rename onto `name` is to fail. */
static int fault(const char *name) {
    const char *wanted = getenv("RENAME_FAULT_NAME");
    if (wanted == NULL || name == NULL) return 0;
    const size_t length = strlen(name);
    const size_t wanted_length = strlen(wanted);
    if (length < wanted_length || strcmp(name + length - wanted_length, wanted) != 0) return 0;
    const char *signal_number = getenv("RENAME_FAULT_SIGNAL");
    if (signal_number != NULL) {
        raise(atoi(signal_number));
        return 0;
    }
    errno = EACCES;
    return -1;
}

/* The C library's call of that name. dlsym answers an object pointer; the
 * copy makes it a function pointer, as POSIX allows. */
static void (*next_call(const char *name))(void) {
    void *found = dlsym(RTLD_NEXT, name);
    void (*call)(void) = NULL;
    memcpy(&call, &found, sizeof call);
    return call;
}

int renameat2(int old_folder, const char *old_name, int new_folder, const char *new_name, unsigned int flags) {
    typedef int (*Call)(int, const char *, int, const char *, unsigned int);
    static Call next = NULL;
    if (next == NULL) next = (Call)next_call("renameat2");
    if (fault(new_name) != 0) return -1;
    return next(old_folder, old_name, new_folder, new_name, flags);
}

int renameat(int old_folder, const char *old_name, int new_folder, const char *new_name) {
    typedef int (*Call)(int, const char *, int, const char *);
    static Call next = NULL;
    if (next == NULL) next = (Call)next_call("renameat");
    if (fault(new_name) != 0) return -1;
    return next(old_folder, old_name, new_folder, new_name);
}
