#include "HeicImageSource.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

using namespace pravix;
using namespace pravix::test;

namespace
{

using Clock = std::chrono::steady_clock;

// A picture whose decode runs longer than this is taken as stalled: the whole photo decodes in a
// fraction of a second even on a loaded machine or under the sanitizers.
constexpr auto kStallLimit = std::chrono::seconds(20);

// The file with 1 to 8 of its bytes changed, the same for a seed on every run.
std::vector<uint8_t> flipped(const std::vector<uint8_t>& whole, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes = whole;
    const uint32_t flips = 1 + random() % 8;
    for (uint32_t i = 0; i < flips; ++i)
    {
        bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
    }
    return bytes;
}

}  // namespace

// A photo with a few damaged bytes decodes or fails, every time and in good time: the decoder's slice
// threads must never wait for each other for ever. Stalls showed in about one run in thirty, so each
// damaged file is decoded several times; a watchdog ends the test with the seed instead of hanging.
TEST(DamagedPictureTest, SeededByteFlipsNeverStallTheDecoder)
{
    const std::filesystem::path file = std::filesystem::path(PRAVIX_CORPUS_DIR) / "gen_exif_orient6.heic";
    if (!std::filesystem::exists(file))
    {
        GTEST_SKIP() << "corpus file absent";
    }
    const std::vector<uint8_t> whole = readBytes(file.string());
    ASSERT_FALSE(whole.empty());
    ASSERT_TRUE(test::heicSourceOver(std::make_shared<std::vector<uint8_t>>(whole))->imageAtIndex(0));

    // PRAVIX_FLIP_SEEDS runs more (or fewer) damaged files than the suite's default. The stall lies in the
    // decoder library, which the sanitizers do not instrument; there a quarter of the files checks our
    // side of the decode for memory errors in a fraction of the time.
    const char* seedsOverride = std::getenv("PRAVIX_FLIP_SEEDS");
    const uint32_t kSeeds =
        seedsOverride != nullptr ? static_cast<uint32_t>(std::atoi(seedsOverride)) : (kUnderSanitizers ? 250 : 1000);
    constexpr uint32_t kRuns = 3;
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    struct Slot
    {
        std::atomic<int64_t> startedAt{0};  // 0: idle
        std::atomic<uint32_t> seed{0};
    };
    std::vector<Slot> slots(workers);
    std::atomic<uint32_t> next{0};
    std::atomic<uint32_t> decoded{0};
    std::atomic<uint32_t> refused{0};
    std::atomic<bool> finished{false};

    std::thread watchdog(
        [&]
        {
            while (!finished)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const int64_t now = Clock::now().time_since_epoch().count();
                for (const Slot& slot : slots)
                {
                    const int64_t started = slot.startedAt;
                    if (started != 0 && Clock::duration(now - started) > kStallLimit)
                    {
                        std::fprintf(stderr, "decoding the file flipped with seed %u stalled\n",
                                     static_cast<unsigned>(slot.seed));
                        std::fflush(stderr);
                        std::_Exit(EXIT_FAILURE);
                    }
                }
            }
        });
    auto work = [&](Slot& slot)
    {
        for (uint32_t seed = next++; seed < kSeeds; seed = next++)
        {
            auto bytes = std::make_shared<std::vector<uint8_t>>(flipped(whole, seed));
            slot.seed = seed;
            for (uint32_t run = 0; run < kRuns; ++run)
            {
                slot.startedAt = Clock::now().time_since_epoch().count();
                auto source = test::heicSourceOver(bytes);
                const bool ok = source && source->imageAtIndex(0).has_value();
                slot.startedAt = 0;
                ++(ok ? decoded : refused);
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i)
    {
        threads.emplace_back(work, std::ref(slots[i]));
    }
    work(slots[0]);
    for (std::thread& t : threads)
    {
        t.join();
    }
    finished = true;
    watchdog.join();
    EXPECT_EQ(decoded + refused, kSeeds * kRuns);
    // Most flips land in the coded picture; some of them must be refused, or the damage went unseen.
    EXPECT_GT(refused.load(), kSeeds / 10);
    EXPECT_GT(decoded.load(), 0u);
}
