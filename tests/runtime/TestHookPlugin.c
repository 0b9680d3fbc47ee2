/* A video hook plug-in for the tests. Configure takes one argument, a number
   added to every byte of the first plane by Process ("fail" makes Configure
   fail). Counters let the test see the calls. Built without Process or
   without Configure when QV_HOOK_NO_PROCESS / QV_HOOK_NO_CONFIGURE is set. */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "engine/runtime/FrameHookPlugin.h"

typedef struct {
  int add;
} HookContext;

QV_HOOK_EXPORT int qv_test_configured = 0;
QV_HOOK_EXPORT int qv_test_processed = 0;
QV_HOOK_EXPORT int qv_test_released = 0;
QV_HOOK_EXPORT int64_t qv_test_last_pts = 0;

#ifndef QV_HOOK_NO_CONFIGURE
QV_HOOK_EXPORT int Configure(void** context, int argc, char* argv[]) {
  if (argc < 2 || strcmp(argv[1], "fail") == 0) return -1;
  HookContext* c = (HookContext*)malloc(sizeof *c);
  if (!c) return -1;
  c->add = atoi(argv[1]);
  *context = c;
  ++qv_test_configured;
  return 0;
}
#endif

#ifndef QV_HOOK_NO_PROCESS
QV_HOOK_EXPORT void Process(void* context, QvHookPicture* picture, int pixelFormat, int width, int height,
                            int64_t pts) {
  (void)pixelFormat;
  int add = context ? ((HookContext*)context)->add : 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture->data[0] + (ptrdiff_t)y * picture->linesize[0];
    for (int x = 0; x < width; ++x) row[x] = (uint8_t)(row[x] + add);
  }
  qv_test_last_pts = pts;
  ++qv_test_processed;
}
#endif

QV_HOOK_EXPORT void Release(void* context) {
  free(context);
  ++qv_test_released;
}
