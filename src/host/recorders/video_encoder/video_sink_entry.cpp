// SPDX-License-Identifier: MIT
// The entry point of kelmori-video.so, the only symbol the module exports.
#include "host/recorders/video_encoder/video_encoder.h"

extern "C" __attribute__((visibility("default"))) kelmori::VideoSink* kelmori_create_video_sink_v3(
    const char* path, const kelmori::VideoSettings* settings) {
  return new kelmori::VideoEncoder(path, *settings);
}
