// The services' own behaviour: which addresses the system opener starts and how (one argument, no
// shell), local rewarded videos, and sound handles.

#include "test_support.hpp"

#include "platform/core/components.hpp"
#include "platform/core/services.hpp"

#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

namespace vantor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

struct UrlCase {
    std::string url;
    bool opens;
};

std::vector<UrlCase> url_cases() {
    return {
        {"http://example.org", true},
        {"https://example.org/path?q=1&r=2#top", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"hTtP://example.org", true},
        {"https://example.org/a;b|c`id`$HOME&&d>e<f*'g'\"h\"", true}, // shell metacharacters stay text
        {"https://example.org/" + std::string(UrlOpener::max_length - 20, 'a'), true},
        {"https://example.org/" + std::string(UrlOpener::max_length - 19, 'a'), false},
        {"", false},
        {"example.org", false},
        {"ftp://example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert('http://x')", false},
        {"mailto:someone@example.org", false},
        {"xhttp://example.org", false},
        {"https:example.org", false},
        {"http://", false},
        {"https:///etc/passwd", false},
        {"https://exa mple.org", false},
        {" https://example.org", false},
        {"https://example.org/$(touch pwned)", false}, // the space
        {"https://example.org\n", false},
        {"https://example.org\tx", false},
        {"\"https://example.org\"", false},
        {"'https://example.org'", false},
        {"--help https://example.org", false},
    };
}

TEST(UrlOpenerTest, OnlyPlainHttpAndHttpsAddressesAreAcceptable) {
    for (const auto& c : url_cases())
        EXPECT_EQ(UrlOpener::acceptable(c.url), c.opens) << c.url.substr(0, 60);
}

// The opener program is a script that writes down how many arguments it got and the first one; a
// shell between us and it would have split or run the metacharacters. The opener starts each program
// without waiting for it, so they run side by side: each writes a file of its own (a new name,
// put in place whole by a rename), since lines appended to one shared file can mix.
TEST(UrlOpenerTest, SystemOpenerStartsTheProgramWithTheAddressAsItsOneArgument) {
    const auto dir = temp_dir("url-opener");
    const auto opened = dir / "opened";
    std::filesystem::create_directory(opened);
    const auto program = dir / "opener";
    const std::string into = opened.string();
    std::ofstream(program) << "#!/bin/sh\nf=$(mktemp '" << into << "/.XXXXXX') || exit 1\n"
                           << "printf '%s|%s\\n' \"$#\" \"$1\" > \"$f\" && mv \"$f\" '" << into << "'/\"${f##*/.}\"\n";
    ::chmod(program.c_str(), 0755);

    SystemUrlOpener opener(program.string());
    std::vector<std::string> expected;
    for (const auto& c : url_cases()) {
        EXPECT_EQ(opener.open(c.url), c.opens) << c.url.substr(0, 60);
        if (c.opens) expected.push_back("1|" + c.url);
    }
    std::vector<std::string> lines;
    for (int tries = 0; tries < 500 && lines.size() < expected.size(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines.clear();
        for (const auto& entry : std::filesystem::directory_iterator(opened)) {
            if (entry.path().filename().string().front() == '.') continue; // still being written
            std::ifstream in(entry.path(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!text.empty() && text.back() == '\n') text.pop_back();
            lines.push_back(text);
        }
    }
    EXPECT_THAT(lines, UnorderedElementsAreArray(expected));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
    remove_temp_dir(dir);
}

TEST(LocalAdServiceTest, RewardedVideosEndAtTheNextPollAsSet) {
    LocalAdService ads;
    std::vector<std::string> ends;
    auto note = [&](bool completed, const std::string& who) {
        ends.push_back((completed ? "done " : "skip ") + who);
    };
    ads.show_rewarded(note);
    EXPECT_TRUE(ends.empty());
    ads.poll();
    ads.set_rewarded_completes(false);
    ads.show_rewarded(note);
    ads.poll();
    ads.poll();
    EXPECT_THAT(ends, ElementsAre("done local", "skip local"));
}

// What a desktop mixer would be told.
class MixerProbe : public AudioBackend {
public:
    explicit MixerProbe(std::vector<std::string>& calls) : calls_(calls) {}
    void play(SoundHandle s, const std::string& clip, float, bool loop) override {
        calls_.push_back("play " + std::to_string(s) + " " + clip + (loop ? " loop" : ""));
    }
    void stop(SoundHandle s) override { calls_.push_back("stop " + std::to_string(s)); }
    void set_master_volume(float) override {}

private:
    std::vector<std::string>& calls_;
};

class SoundTest : public EngineTest {};

TEST_F(SoundTest, EachPlayHasAHandleAndLoopsEndWhenStoppedOrWithTheirScene) {
    std::vector<std::string> calls;
    Services services;
    services.audio = std::make_unique<MixerProbe>(calls);
    engine.install(std::move(services));
    const std::string source =
        R"({"name": "Siren", "components": [{"type": "AudioSource", "clip": "siren", "loop": true}]})";
    run_scene("Street", source);
    auto& siren = component<AudioSource>("/Siren");

    const SoundHandle first = siren.play();
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(siren.playing());
    const SoundHandle shot = siren.play_one_shot("horn", 0.5f);
    const SoundHandle second = siren.play(); // a second play ends the first
    EXPECT_NE(second, first);
    siren.stop();
    EXPECT_FALSE(siren.playing());
    siren.play();
    run_scene("Street", source); // a new scene: the old one's loops end
    EXPECT_FALSE(engine.audio().playing(second + 1));

    EXPECT_THAT(calls, ElementsAre("play " + std::to_string(first) + " siren loop",
                                   "play " + std::to_string(shot) + " horn", "stop " + std::to_string(first),
                                   "play " + std::to_string(second) + " siren loop",
                                   "stop " + std::to_string(second),
                                   "play " + std::to_string(second + 1) + " siren loop",
                                   "stop " + std::to_string(second + 1)));
    ASSERT_EQ(engine.audio().plays().size(), 4u);
    EXPECT_TRUE(engine.audio().plays()[0].stopped);
    EXPECT_FALSE(engine.audio().plays()[1].loop);
    EXPECT_EQ(engine.audio().plays()[3].object, "/Siren");
}

// A long session's record of plays stays bounded: a full record drops its older half, keeps the
// newest plays in order and takes no heap block once it has its room; a script keeps every play.
TEST_F(SoundTest, TheRecordOfPlaysKeepsTheNewestWithinItsLimit) {
    run_scene("Street", R"({"name": "Horn", "components": [{"type": "AudioSource", "clip": "horn"}]})");
    auto& horn = component<AudioSource>("/Horn");
    AudioSystem& audio = engine.audio();
    const std::size_t limit = audio.play_limit();
    SoundHandle last = 0;
    for (std::size_t i = 0; i < limit; ++i)
        last = horn.play_one_shot("horn", 1.0f);
    ASSERT_EQ(audio.plays().size(), limit);
    const std::size_t room = audio.plays().capacity();
    for (std::size_t i = 0; i < 3 * limit + 7; ++i) {
        last = horn.play_one_shot("horn", 1.0f);
        ASSERT_LE(audio.plays().size(), limit);
        ASSERT_EQ(audio.plays().back().sound, last);
    }
    EXPECT_EQ(audio.plays().capacity(), room); // no new room asked for
    for (std::size_t i = 1; i < audio.plays().size(); ++i)
        ASSERT_EQ(audio.plays()[i].sound, audio.plays()[i - 1].sound + 1);
    EXPECT_EQ(audio.plays().back().object, "/Horn");

    audio.reset_record();
    audio.keep_every_play();
    for (std::size_t i = 0; i < limit + 10; ++i)
        horn.play_one_shot("horn", 1.0f);
    EXPECT_EQ(audio.plays().size(), limit + 10);
}

} // namespace
} // namespace vantor::test
