#pragma once

#include "PictureDecodeError.h"
#include "PictureStreamDecoder.h"

#include <cstdint>
#include <vector>

namespace pravix::test
{

// Keeps the RGB rows a stream decoder hands out, packed; a decoder that offers other than three
// channels is refused, as a caller asking for RGB would refuse it.
class RgbRowCollector : public PictureRowSink
{
public:
    void begin(uint32_t w, uint32_t h, uint32_t channels) override
    {
        if (channels != 3)
        {
            throw PictureDecodeError("RGB rows asked for");
        }
        width = w;
        height = h;
        rgb.reserve(size_t(w) * h * 3);
    }
    void rows(const uint8_t* pixels, size_t stride, uint32_t count) override
    {
        for (uint32_t r = 0; r < count; ++r)
        {
            rgb.insert(rgb.end(), pixels + r * stride, pixels + r * stride + size_t(width) * 3);
        }
    }

    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

}  // namespace pravix::test
