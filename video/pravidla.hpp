// Pure rules of the screen-video component: sizes, frame rate, the shaping of
// encoder output into Annex-B access units and the stream-information record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tv::video {

struct Velkost {
  int64_t w = 0;
  int64_t h = 0;
};

// Output size for a source of sw x sh pixels: scaled down (never up) so the
// longer side is at most maxStrana, then each side made even (at least 2).
Velkost velkost_vystupu(int64_t sw, int64_t sh, int64_t maxStrana);

// Frame rate clamped to 5..60.
int64_t fps_obmedz(int32_t fps);

// Appends 00 00 00 01 + each NAL unit of length-prefixed data (4-byte big-endian
// lengths). A zero length ends the conversion; so does a length running past the
// end. Units before either point are kept.
void annexb_pripoj(std::span<const uint8_t> dlzkove, std::vector<uint8_t>& von);

// Appends 00 00 00 01 + the parameter set.
void sada_pripoj(std::span<const uint8_t> sada, std::vector<uint8_t>& von);

// {"kodek":"avc1.PPCCLL","w":W,"h":H} from the sequence parameter set's bytes 1..3.
// The set must hold at least 4 bytes.
std::string info_zostav(std::span<const uint8_t> sps, int64_t w, int64_t h);

}  // namespace tv::video
