/* Screen video: one display captured and encoded as low-latency H.264.
 *
 * Everything the component produces comes back through one plain C callback,
 * always on the component's own serial video thread, one call at a time:
 *
 *   kind 1  delta frame: one Annex-B access unit (every NAL unit after 00 00 00 01),
 *           ts = microseconds since the session started, at hand-over to the encoder
 *   kind 2  key frame: SPS and PPS, each after 00 00 00 01, then the access unit
 *   kind 3  stream information: {"kodek":"avc1.PPCCLL","w":W,"h":H}, ts 0, once per
 *           session, immediately before its first key frame
 *   kind 4  error: one Slovak sentence (UTF-8, no terminator), ts 0
 *
 * The bytes belong to the component and are valid only during the call.
 *
 * Displays are the X server's RandR monitors; a display identifier is the
 * monitor's name atom (XRRMonitorInfo.name). 0 means the primary monitor.
 */
#ifndef TV_VIDEO_H
#define TV_VIDEO_H

#include <stdbool.h>
#include <stdint.h>

/* No entry point lets an exception out: each catches everything itself. */
#ifdef __cplusplus
#define TV_VIDEO_NOEXCEPT noexcept
extern "C" {
#else
#define TV_VIDEO_NOEXCEPT
#endif

typedef void (*tv_video_vystup)(const uint8_t* data, intptr_t len, int32_t kind, uint64_t ts);

/* Starts a session (stopping a running one first) and waits until the start
 * work has run. fps is clamped to 5..60; bitrate is in bits per second; vzor
 * replaces the screen by a moving test pattern. Always returns 0.
 * Must not be called from the callback. A null vystup runs a session that
 * delivers nothing. */
int32_t tv_video_start(int32_t maxStrana, int32_t fps, int32_t bitrate, bool vzor,
                       uint32_t displejId, tv_video_vystup vystup) TV_VIDEO_NOEXCEPT;

/* Stops the current session and waits for it: after the return nothing of it
 * reaches the callback. Must not be called from the callback. */
void tv_video_stop(void) TV_VIDEO_NOEXCEPT;

/* Asks for a key frame as soon as possible. Returns at once; may be called from
 * any thread, the callback included. */
void tv_video_klucovy(void) TV_VIDEO_NOEXCEPT;

int32_t tvVideoStart(int32_t maxStrana, int32_t fps, int32_t bitrate, bool vzor,
                     uint32_t displejId, tv_video_vystup vystup) TV_VIDEO_NOEXCEPT;
void tvVideoStop(void) TV_VIDEO_NOEXCEPT;
void tvVideoKlucovy(void) TV_VIDEO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
