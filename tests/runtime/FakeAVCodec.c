/* A stand-in libavcodec for the loader tests: exports every name of the
   avcodec table as a function that returns QV_FAKE_MAJOR << 16 (so its
   avcodec_version reports that major), except QV_FAKE_HIDDEN when defined. */
#include "engine/runtime/FFApiList.h"

#ifdef QV_FAKE_HIDDEN
__attribute__((visibility("hidden"))) unsigned QV_FAKE_HIDDEN(void);
#endif

#define QV_FAKE_ENTRY(name) \
  unsigned name(void) { return (unsigned)QV_FAKE_MAJOR << 16; }
QV_AVCODEC_FUNCS(QV_FAKE_ENTRY)
