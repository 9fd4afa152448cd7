/* Helpers of the fake client libraries. Each fake exports the entry points that its
   tests need; entry points that the tests only look up, never call, are exported as
   dummies with no parameters. */
#ifndef ZEMFA_FAKE_COMMON_H
#define ZEMFA_FAKE_COMMON_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Keeps the version state of a fake client library and exports the functions that report and
   change it. A fake expands FAKE_VERSION_EXPORTS with its default text and numbers, and the
   expansion calls fake_reset_more, so that function must be declared before it. The state is
   static, so each source file that includes this header has its own copy. A constructor runs
   fake_reset at load time, which puts the defaults in place before a test can call an entry point;
   a test calls fake_reset again to get back to them. */
#define FAKE_EXPORT __attribute__((visibility("default")))
/* State and helpers that only some fakes use. */
#define FAKE_MAYBE_UNUSED __attribute__((unused))

/* An entry point that is present but never called by the tests. */
#define FAKE_DUMMY(name)                                                                           \
    FAKE_EXPORT void name(void);                                                                   \
    void name(void) {}

/* As wide as a pointer, because a status vector also carries message texts as pointers cast to
   this type. */
typedef intptr_t ISC_STATUS;

/* Version text and numbers, settable by the tests through the exported setters. */
FAKE_MAYBE_UNUSED static char FakeVersionText[128];
/* Set apart from the version text: fake_set_version leaves the numbers alone, so a test can make
   text and numbers disagree. */
FAKE_MAYBE_UNUSED static int FakeMajor;
FAKE_MAYBE_UNUSED static int FakeMinor;
/* Counts calls of isc_get_client_version only; the major and minor functions leave it unchanged.
   The increment is atomic, so calls from several threads are not lost. */
FAKE_MAYBE_UNUSED static int FakeVersionCalls;
/* Milliseconds that isc_get_client_version sleeps, 0 for no sleep; 250 becomes usleep(250000). The
   call is counted before the sleep, so another thread can see that it has begun while it still
   waits. */
FAKE_MAYBE_UNUSED static int FakeVersionDelayMs;

/* The text is cut to 127 characters plus the terminator, so a buffer of 128 bytes holds whatever
   isc_get_client_version copies. That function is given no buffer size and relies on the caller
   for the room. In fake_reset the call of fake_reset_more comes last, so a value that it sets
   replaces the default instead of being overwritten by it. */
#define FAKE_VERSION_EXPORTS(defaultText, defaultMajor, defaultMinor)                              \
    FAKE_EXPORT void fake_set_version(const char* text);                                           \
    void fake_set_version(const char* text) {                                                      \
        snprintf(FakeVersionText, sizeof FakeVersionText, "%s", text);                             \
    }                                                                                              \
    FAKE_EXPORT void fake_set_major_minor(int major, int minor);                                   \
    void fake_set_major_minor(int major, int minor) {                                              \
        FakeMajor = major;                                                                         \
        FakeMinor = minor;                                                                         \
    }                                                                                              \
    FAKE_EXPORT void fake_set_version_delay_ms(int ms);                                            \
    void fake_set_version_delay_ms(int ms) {                                                       \
        FakeVersionDelayMs = ms;                                                                   \
    }                                                                                              \
    FAKE_EXPORT int fake_version_calls(void);                                                      \
    int fake_version_calls(void) {                                                                 \
        return FakeVersionCalls;                                                                   \
    }                                                                                              \
    FAKE_EXPORT void fake_reset(void);                                                             \
    void fake_reset(void) {                                                                        \
        snprintf(FakeVersionText, sizeof FakeVersionText, "%s", defaultText);                      \
        FakeMajor = defaultMajor;                                                                  \
        FakeMinor = defaultMinor;                                                                  \
        FakeVersionCalls = 0;                                                                      \
        FakeVersionDelayMs = 0;                                                                    \
        fake_reset_more();                                                                         \
    }                                                                                              \
    __attribute__((constructor)) static void fake_init(void) {                                     \
        fake_reset();                                                                              \
    }                                                                                              \
    FAKE_EXPORT void isc_get_client_version(char* buffer);                                         \
    void isc_get_client_version(char* buffer) {                                                    \
        __atomic_add_fetch(&FakeVersionCalls, 1, __ATOMIC_SEQ_CST);                                \
        if (FakeVersionDelayMs > 0) usleep((useconds_t)FakeVersionDelayMs * 1000u);                \
        strcpy(buffer, FakeVersionText);                                                           \
    }                                                                                              \
    FAKE_EXPORT int isc_get_client_major_version(void);                                            \
    int isc_get_client_major_version(void) {                                                       \
        return FakeMajor;                                                                          \
    }                                                                                              \
    FAKE_EXPORT int isc_get_client_minor_version(void);                                            \
    int isc_get_client_minor_version(void) {                                                       \
        return FakeMinor;                                                                          \
    }

#endif
