// What gpasm teaches of the configuration bits of a J part: its listing read, a program that
// hangs or floods cut short, a device name that could be more than a name refused, and the cache
// that keeps the answers, which a garbled or hand-edited file costs only the devices it garbles.
#include "pic/devicedata.h"
#include "pic/gpasmconfig.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kalvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class GpasmConfig : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("kalvo-gpasmconfig-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(GpasmConfig, ReadsGpasmsListingOfAConfigurationWord) {
    const std::string listing = "Config Range   : 0x00FFF8 - 0x00FFFF\n"
                                "  Config Word  : address = 0x00FFF8, mask = 0xEF, default = 0xEF\n"
                                "      Directive: WDTEN\n"
                                "         Option:   OFF        = 0x00\n"
                                "         Option:   ON         = 0x01 (default)\n"
                                "      Directive: PLLDIV\n"
                                "         Option:   12         = 0x00\n"
                                "         Option:   1          = 0x0E (default)\n"
                                "  Config Word  : address = 0x00FFF9, mask = 0x07, default = 0xF7\n"
                                "      Directive: CPUDIV\n"
                                "         Option:   OSC1       = 0x03 (default)\n";
    const auto words = ParseGpasmConfigListing(listing);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].address, 0xFFF8u);
    EXPECT_EQ(words[0].mask, 0xEFu);
    EXPECT_EQ(words[1].defaultValue, 0xF7u);
    ASSERT_EQ(words[0].settings.size(), 2u);
    EXPECT_EQ(words[0].settings[1].name, "PLLDIV");
    EXPECT_EQ(words[0].settings[1].options,
              (std::vector<std::pair<std::string, std::uint32_t>>{{"12", 0}, {"1", 0x0E}}));
    // Anything else where an option should be: the listing is not understood at all.
    EXPECT_TRUE(ParseGpasmConfigListing(listing + "         Option:   $(rm) = 0x1\n").empty());
}

TEST_F(GpasmConfig, AProgramThatHangsOrFloodsIsCutShort) {
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun hung = RunProgram("/bin/sleep", {"30"}, m_dir.string(), 300ms);
    EXPECT_TRUE(hung.started);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    const ProgramRun flood = RunProgram("/bin/cat", {"/dev/zero"}, m_dir.string(), 10s, 1 << 16);
    EXPECT_EQ(flood.status, -1);
    EXPECT_LE(flood.out.size(), (1u << 16) + 8192);

    const ProgramRun missing = RunProgram((m_dir / "none").string(), {}, m_dir.string(), 1s);
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error, ENOENT);

    // Arguments go as they are, without a shell; the program runs in the folder given.
    const ProgramRun said = RunProgram("/bin/sh", {"-c", "pwd; echo \"$0\" >&2", "a b;c"},
                                       m_dir.string(), 10s);
    EXPECT_EQ(said.status, 0);
    EXPECT_EQ(said.out, fs::canonical(m_dir).string() + "\n");
    EXPECT_EQ(said.err, "a b;c\n");
}

TEST_F(GpasmConfig, ANameThatIsNoDeviceKeyNeverReachesGpasm) {
    // A "gpasm" that leaves a mark when it runs at all.
    const fs::path fake = m_dir / "gpasm";
    std::ofstream(fake) << "#!/bin/sh\ntouch '" << (m_dir / "ran").string() << "'\n";
    fs::permissions(fake, fs::perms::owner_all);
    const GpasmTool gpasm(fake.string());
    ASSERT_EQ(gpasm.path(), fake.string());
    for (const char* key : {"18f46j50; rm -rf x", "18f46j50\n config", "../18f46j50", ""}) {
        std::string error;
        bool lasting = false;
        EXPECT_FALSE(LearnConfigFromGpasm(gpasm, key, "", 0xFFF8, 0xFFFF, error, lasting));
        EXPECT_EQ(error, GpasmText::kNoData) << key;
        EXPECT_TRUE(lasting);
    }
    EXPECT_FALSE(fs::exists(m_dir / "ran"));

    const GpasmTool none((m_dir / "no-gpasm").string());
    std::string error;
    bool lasting = true;
    EXPECT_FALSE(LearnConfigFromGpasm(none, "18f46j50", "", 0xFFF8, 0xFFFF, error, lasting));
    EXPECT_EQ(error, GpasmText::kNotFound);
    EXPECT_FALSE(lasting) << "installing gputils later is worth another try";
}

TEST_F(GpasmConfig, TheCacheKeepsWhatItCanReadAndIsWrittenWhole) {
    using Entry = LearnedConfigCache::Entry;
    std::map<std::string, Entry, std::less<>> entries;
    entries["18f46j50"] = Entry{
        "1:2 3:4",
        {ConfigWord{"CONFIG1L",
                    0xFFF8,
                    {ConfigSetting{"WDTEN",
                                   0x01,
                                   {ConfigOption{"OFF", 0xFE, "Disabled - by SWDTEN"},
                                    ConfigOption{"ON", 0xFF, ""}}}}}},
        {}};
    entries["18f64j15"] = Entry{"5:6 7:8", {}, "у gpasm нет данных"};
    const std::string text = LearnedConfigCache::format(entries);
    const auto back = LearnedConfigCache::parse(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(LearnedConfigCache::format(back), text);
    const ConfigOption& off = back.at("18f46j50").words.at(0).settings.at(0).options.at(0);
    EXPECT_EQ(off.comment, "Disabled - by SWDTEN");
    EXPECT_EQ(back.at("18f64j15").failure, "у gpasm нет данных");

    // A hand edit garbles one device: the other stays.
    std::string edited = text;
    edited.replace(edited.find("setting=WDTEN 1"), 15, "setting=WDTEN zz");
    const auto kept = LearnedConfigCache::parse(edited);
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept.contains("18f64j15"));
    EXPECT_TRUE(LearnedConfigCache::parse(std::string("\0\xff\n[", 4)).empty());

    // Written whole, in a folder of the user's own made on the way; found again by its stamp.
    const std::string path = (m_dir / "kalvo" / "gpasm-config.ini").string();
    LearnedConfigCache cache(path);
    ASSERT_TRUE(cache.put("18f46j50", entries["18f46j50"]));
    EXPECT_EQ(fs::status(m_dir / "kalvo").permissions() & fs::perms::all, fs::perms::owner_all);
    LearnedConfigCache again(path);
    EXPECT_TRUE(again.find("18f46j50", "1:2 3:4"));
    EXPECT_FALSE(again.find("18f46j50", "1:2 3:5")) << "made from other gputils data";

    // A folder that cannot be written: nothing kept, nothing broken.
    fs::permissions(m_dir / "kalvo", fs::perms::owner_read | fs::perms::owner_exec);
    fs::remove(path);
    LearnedConfigCache readOnly(path);
    if (::geteuid() != 0) { // root writes anywhere
        EXPECT_FALSE(readOnly.put("18f46j50", entries["18f46j50"]));
    }
    fs::permissions(m_dir / "kalvo", fs::perms::owner_all);
}

// The settings of a J part, learnt from the installed gpasm, replace the bare words of the
// linker script's configuration region, and the library says so by its revision.
TEST_F(GpasmConfig, ALibraryLearnsAJPartsSettingsFromGpasm) {
    auto learning = std::make_shared<const ConfigLearning>(ConfigLearning{
        GpasmTool(), std::make_shared<LearnedConfigCache>((m_dir / "cache.ini").string())});
    if (learning->gpasm.path().empty())
        GTEST_SKIP() << "gpasm (Debian gputils) is not installed: scripts/install-deps";
    const DeviceLibrary library(std::string(DeviceText::kDefaultFolder), learning);
    std::string error;
    const auto bare = library.load("18F46J50", error);
    ASSERT_TRUE(bare) << error;
    EXPECT_TRUE(bare->configToLearn);
    ASSERT_EQ(bare->config.size(), 8u);
    EXPECT_EQ(bare->config[0].name, "CONFIG1L");
    EXPECT_EQ(bare->config[7].name, "CONFIG4H");
    EXPECT_EQ(bare->config[7].address, 0xFFFFu);
    EXPECT_TRUE(bare->config[0].settings.empty());

    const unsigned revision = library.revision();
    const auto learnt = library.learnConfig("18F46J50", error);
    ASSERT_TRUE(learnt);
    EXPECT_FALSE(learnt->configToLearn);
    EXPECT_TRUE(learnt->configProblem.empty()) << learnt->configProblem;
    EXPECT_GT(library.revision(), revision);
    EXPECT_EQ(library.load("18F46J50", error), learnt);
    ASSERT_FALSE(learnt->config[0].settings.empty());
    EXPECT_EQ(learnt->config[0].settings[0].name, "WDTEN");
    EXPECT_EQ(learnt->config[0].settings[0].options[0].comment,
              "Disabled - Controlled by SWDTEN bit");

    // Another library over the same cache takes the answer without asking gpasm.
    const DeviceLibrary next(std::string(DeviceText::kDefaultFolder), learning);
    const auto cached = next.load("18F46J50", error);
    ASSERT_TRUE(cached);
    EXPECT_FALSE(cached->configToLearn);
    EXPECT_EQ(cached->config[0].settings.size(), learnt->config[0].settings.size());
}

} // namespace
} // namespace kalvo
