/* Interface of video hook plug-ins: shared libraries that the converter
   loads for the "vhook" option and calls for every decoded picture.

   A plug-in exports, with C linkage:
     int  Configure(void** context, int argc, char* argv[]);   optional
     void Process(void* context, QvHookPicture* picture, int pixelFormat,
                  int width, int height, int64_t pts);          required
     void Release(void* context);                               optional

   Configure receives the plug-in's own path in argv[0] and its arguments
   after it, may store a context pointer in *context, and returns 0 on
   success. Configure is required when arguments are given. Process may change
   the picture's pixels in place; pixelFormat is the libraries' pixel format
   number (AVPixelFormat) and pts the picture's time in microseconds. Release
   frees the context when the conversion ends. The argument strings stay valid
   until Release. */
#ifndef QV_FRAME_HOOK_PLUGIN_H
#define QV_FRAME_HOOK_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One picture: up to four planes (unused ones are null) and, for each, the
   number of bytes from one row to the next. */
typedef struct QvHookPicture {
  uint8_t* data[4];
  int linesize[4];
} QvHookPicture;

typedef int (*QvHookConfigureFunc)(void** context, int argc, char* argv[]);
typedef void (*QvHookProcessFunc)(void* context, QvHookPicture* picture, int pixelFormat, int width, int height,
                                  int64_t pts);
typedef void (*QvHookReleaseFunc)(void* context);

/* Put in front of the three entry points of a plug-in. */
#ifdef __cplusplus
#define QV_HOOK_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define QV_HOOK_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
}
#endif

#endif
