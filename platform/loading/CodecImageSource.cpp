#include "CodecImageSource.h"

#include "FileReadBuffer.h"
#include "PictureDecoderProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include <openjpeg.h>

namespace pravix
{
namespace
{

// Below this side a JPEG 2000 picture is not asked for again at a smaller size.
constexpr uint32_t kLeastRetriedSide = 256;

// The reason a picture was refused, named by its format once: the decoders' own reasons already begin
// with it, the helper's (its limits, its end) do not.
std::string namedReason(PictureFormat format, const std::string& why)
{
    const std::string prefix = std::string(pictureFormatName(format)) + ": ";
    return why.compare(0, prefix.size(), prefix) == 0 ? why : prefix + why;
}

// A shared-memory file holding the stream's bytes, for a helper to read; -1 with why when it cannot be
// made.
int copiedIntoSharedFile(std::streambuf& file, std::string& why)
{
    const int fd = memfd_create("pravix-picture", MFD_CLOEXEC);
    if (fd < 0)
    {
        why = std::string("cannot hold the picture: ") + std::strerror(errno);
        return -1;
    }
    stream::seek(file, 0);
    char buffer[64 * 1024];
    for (;;)
    {
        const size_t n = stream::read(file, buffer, sizeof buffer);
        if (n == 0)
        {
            return fd;
        }
        size_t done = 0;
        while (done < n)
        {
            const ssize_t w = ::write(fd, buffer + done, n - done);
            if (w < 0 && errno == EINTR)
            {
                continue;
            }
            if (w <= 0)
            {
                why = std::string("cannot hold the picture: ") + std::strerror(errno);
                ::close(fd);
                return -1;
            }
            done += static_cast<size_t>(w);
        }
    }
}

// OpenJPEG's version, in the log once, the first time a JPEG 2000 picture is read: what its decoding
// depends on.
void logOpenJpegVersion()
{
    static std::once_flag once;
    std::call_once(once, [] { std::cout << "【日志】OpenJPEG " << opj_version() << std::endl; });
}

}  // namespace

CodecImageSource::CodecImageSource(std::unique_ptr<std::streambuf> file, PictureFormat format)
    : mFile(std::move(file)), mFormat(format)
{
}

CodecImageSource::~CodecImageSource()
{
    if (mOwnsDescriptor)
    {
        ::close(mDescriptor);
    }
}

std::unique_ptr<CodecImageSource> CodecImageSource::create(std::unique_ptr<std::streambuf> file, PictureFormat format)
{
    if (!file)
    {
        return nullptr;
    }
    std::unique_ptr<CodecImageSource> source(new CodecImageSource(std::move(file), format));
    if (format == PictureFormat::Unknown || format == PictureFormat::Heif)
    {
        source->mError = "neither HEIF nor JPEG, PNG, TIFF, BMP or JPEG 2000";
        return source;
    }
    if (format == PictureFormat::Jpeg2000)
    {
        logOpenJpegVersion();
    }
    if (auto* opened = dynamic_cast<FileReadBuffer*>(source->mFile.get()))
    {
        source->mDescriptor = opened->descriptor();
    }
    else
    {
        source->mDescriptor = copiedIntoSharedFile(*source->mFile, source->mError);
        source->mOwnsDescriptor = source->mDescriptor >= 0;
        if (source->mDescriptor < 0)
        {
            return source;
        }
    }
    std::string whyNot;
    source->mHelper = PictureDecoderProcess::start(source->mDescriptor, format, whyNot);
    if (!source->mHelper)
    {
        source->mError = namedReason(format, whyNot);
        return source;
    }
    // The header without its colour profile, which stays with the helper's until the picture takes it.
    const PictureHeader& header = source->mHelper->header();
    source->mHasIccProfile = !header.iccProfile.empty();
    source->mHeader =
        PictureHeader{header.width, header.height, header.orientation, header.bottomUp, {}, header.exifBlock};
    return source;
}

std::optional<ImageProperties> CodecImageSource::propertiesAtIndex(size_t index) const
{
    if (index != 0 || !mHeader)
    {
        return std::nullopt;
    }
    ImageProperties properties;
    const bool swap = mHeader->orientation >= 5;
    properties.pixelWidth = swap ? mHeader->height : mHeader->width;
    properties.pixelHeight = swap ? mHeader->width : mHeader->height;
    properties.orientation = mHeader->orientation;
    properties.hasIccProfile = mHasIccProfile;
    return properties;
}

std::optional<Bitmap> CodecImageSource::imageAtIndex(size_t index) const
{
    if (index != 0)
    {
        return std::nullopt;
    }
    return decode(false, 0, false);
}

std::optional<Bitmap> CodecImageSource::thumbnailAtIndex(size_t index, const ThumbnailOptions& options) const
{
    if (index != 0)
    {
        return std::nullopt;
    }
    return decode(options.createWithTransform, options.maxPixelSize, options.keepAlpha);
}

std::vector<uint8_t> CodecImageSource::exifBlock() const
{
    return mHeader ? mHeader->exifBlock : std::vector<uint8_t>();
}

std::optional<Bitmap> CodecImageSource::decode(bool upright, uint32_t maxPixelSize, bool keepAlpha) const
{
    if (!mHeader || mDecodeFailed)
    {
        return std::nullopt;
    }
    ++mDecodeCount;
    std::string whyNot;
    // The helper that read the header decodes; a picture asked for again gets a fresh one.
    std::unique_ptr<PictureDecoderProcess> helper = std::move(mHelper);
    if (!helper)
    {
        helper = PictureDecoderProcess::start(mDescriptor, mFormat, whyNot);
    }
    std::optional<Bitmap> picture =
        helper ? helper->decode(DecodeRequest{upright, maxPixelSize, keepAlpha}, whyNot) : std::nullopt;
    // A JPEG 2000 picture decoded at a lower resolution level takes a fraction of the memory (OpenJPEG's
    // own structures are what no header tells): one past the helper's memory is asked again at half the
    // size, in a fresh helper, while the file's deadline lasts; halving starts from the size it reaches.
    const uint32_t longer = std::max(mHeader->width, mHeader->height);
    uint32_t asked = maxPixelSize != 0 ? std::min(maxPixelSize, longer) : longer;
    while (!picture && helper && mFormat == PictureFormat::Jpeg2000 && helper->ranOutOfMemory() &&
           asked / 2 >= kLeastRetriedSide)
    {
        asked /= 2;
        const auto spent = helper->timeSpent();
        helper = PictureDecoderProcess::start(mDescriptor, mFormat, whyNot, spent);
        picture = helper ? helper->decode(DecodeRequest{upright, asked, keepAlpha}, whyNot) : std::nullopt;
        if (picture)
        {
            std::cout << "【日志】JPEG 2000: too large to decode within the memory limit at the size asked, decoded at "
                      << picture->width << "x" << picture->height << std::endl;
        }
    }
    if (!picture)
    {
        mError = namedReason(mFormat, whyNot);
        mDecodeFailed = true;
        return std::nullopt;
    }
    // The profile as the helper read it: the one copy of it.
    picture->iccProfile = std::move(helper->header().iccProfile);
    return picture;
}

}  // namespace pravix
