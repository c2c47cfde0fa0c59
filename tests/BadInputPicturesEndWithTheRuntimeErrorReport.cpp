// The program on broken picture files: a picture it cannot read ends the run with the runtime
// error report on the console (with the host's line ends), a line on stderr naming the file and
// why, and the DOS error code (or 100 for a short file) as exit code,
// whether it is the first picture, read at set-up, or one of the slideshow's; a picture file
// that is whole loads and reaches the screen, whatever its header says and whatever follows it.
#include <functional>

#include "host/core/FrameColours.h"
#include "tests/BadInputRun.h"

namespace {

using namespace badinput;

constexpr size_t PictureBytes = 54 + 1024 + 64000;

// A picture unlike the bundled ones: colour table entry i is blue i, green 255 - i, red
// 37i mod 256; file row k (the bottom row first) holds colour (x + 3k) mod 256 at column x.
std::string TestPicture() {
    std::string file(PictureBytes, '\0');
    auto put16 = [&](size_t at, uint32_t v) { file[at] = char(v & 0xFF), file[at + 1] = char(v >> 8 & 0xFF); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    file[0] = 'B', file[1] = 'M';
    put32(2, PictureBytes);
    put32(10, 1078);
    put32(14, 40);
    put32(18, 320);
    put32(22, 200);
    put16(26, 1);
    put16(28, 8);
    put32(46, 256);
    for (int i = 0; i < 256; ++i) {
        file[size_t(54 + 4 * i)] = char(i);
        file[size_t(54 + 4 * i + 1)] = char(255 - i);
        file[size_t(54 + 4 * i + 2)] = char(i * 37 & 0xFF);
        file[size_t(54 + 4 * i + 3)] = char(0x5A);
    }
    for (int k = 0; k < 200; ++k) {
        for (int x = 0; x < 320; ++x) file[size_t(1078 + k * 320 + x)] = char((x + 3 * k) & 0xFF);
    }
    return file;
}

// Every header field claims something else: no signature, another size and depth, upside down,
// compressed, the pixels elsewhere.
std::string WithLyingHeader(std::string file) {
    const uint8_t lies[54] = {'X', 'Y', 1, 0, 0, 0, 7, 7, 7, 7, 0x0F, 0x27, 0, 0,   // size 1, offset 9999
                              12, 0, 0, 0, 0x80, 2, 0, 0, 0x20, 0xFE, 0xFF, 0xFF,  // header 12, 640 x -480
                              3, 0, 24, 0, 1, 0, 0, 0, 5, 0, 0, 0,                   // 3 planes, 24 bits, RLE8
                              0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0};
    for (size_t i = 0; i < sizeof lies; ++i) file[i] = char(lies[i]);
    return file;
}

// The screen as the test picture shows it: 320 x 200 RGB, through the DAC's six bits.
std::vector<uint8_t> TestPictureOnScreen() {
    std::vector<uint8_t> rgb(320 * 200 * 3);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int colour = (x + 3 * (199 - y)) & 0xFF;
            const uint8_t table[3] = {uint8_t(colour * 37 & 0xFF), uint8_t(255 - colour), uint8_t(colour)};
            for (int c = 0; c < 3; ++c) rgb[size_t((y * 320 + x) * 3 + c)] = DacComponentTo8Bits(uint8_t(table[c] >> 2));
        }
    }
    return rgb;
}

struct BrokenPicture {
    const char* what;
    std::function<void(const ShowFolder&)> breakIt;
    bool unprivileged;  // run as a user the file permissions hold for
    std::string report;
    int exitCode;
    std::string err;
};
void PrintTo(const BrokenPicture& c, std::ostream* os) { *os << c.what; }

const BrokenPicture BrokenPictures[] = {
    {"Missing001", [](const ShowFolder& f) { fs::remove(f / "001.bmp"); }, false,
     "Runtime error 002 at LoadPicture open.\n", 2, "demo: 001.bmp: no such file\n"},
    {"FolderNamed005",
     [](const ShowFolder& f) {
         fs::remove(f / "005.bmp");
         fs::create_directory(f / "005.bmp");
     },
     false, "Runtime error 005 at LoadPicture open.\n", 5, "demo: 005.bmp: is a folder\n"},
    {"Unreadable003", [](const ShowFolder& f) { fs::permissions(f / "003.bmp", fs::perms::none); }, true,
     "Runtime error 005 at LoadPicture open.\n", 5, "demo: 003.bmp: cannot be opened: Permission denied\n"},
    {"LinkOutOf004",
     [](const ShowFolder& f) {
         fs::remove(f / "004.bmp");
         fs::create_symlink(fs::path(DEMO_DATA_DIR) / "004.bmp", f / "004.bmp");  // a whole picture, elsewhere
     },
     false, "Runtime error 005 at LoadPicture open.\n", 5, "demo: 004.bmp: is outside the show's folder\n"},
    {"Empty002", [](const ShowFolder& f) { f.Write("002.bmp", ""); }, false,
     "Runtime error 100 at LoadPicture read header.\n", 100, "demo: 002.bmp: is too short: it ends after 0 bytes\n"},
    {"OneByteShort001", [](const ShowFolder& f) { f.Write("001.bmp", f.Read("001.bmp").substr(0, PictureBytes - 1)); },
     false, "Runtime error 100 at LoadPicture read pixels.\n", 100, "demo: 001.bmp: is too short: it ends after 65077 bytes\n"},
    {"OneByteShort006", [](const ShowFolder& f) { f.Write("006.bmp", f.Read("006.bmp").substr(0, PictureBytes - 1)); },
     false, "Runtime error 100 at LoadPicture read pixels.\n", 100, "demo: 006.bmp: is too short: it ends after 65077 bytes\n"},
};

class PictureThatCannotBeRead : public ::testing::TestWithParam<BrokenPicture> {};

// A key at the first frame makes the show pass its scenes quickly, still loading every picture.
TEST_P(PictureThatCannotBeRead, EndsTheRunWithTheReportAndItsCode) {
    const BrokenPicture& c = GetParam();
    ShowFolder folder;
    c.breakIt(folder);
    const Ran ran = RunDemo({"--headless", "--dir", folder.str(), "--key-at-frame", "0"}, c.unprivileged);
    EXPECT_EQ(ran.exitCode, c.exitCode);
    EXPECT_EQ(ran.out, c.report);
    EXPECT_EQ(ran.err, c.err);
}

TEST_P(PictureThatCannotBeRead, LeavesNoHalfWrittenOutput) {
    const BrokenPicture& c = GetParam();
    ShowFolder folder;
    c.breakIt(folder);
    Outputs outputs;
    std::vector<std::string> args = {"--headless", "--dir", folder.str(), "--key-at-frame", "0"};
    for (const std::string& a : outputs.Args()) args.push_back(a);
    const Ran ran = RunDemo(args, c.unprivileged);
    EXPECT_EQ(ran.exitCode, c.exitCode) << ran.err;
    ExpectNothingHalfDone(outputs, false);
}

INSTANTIATE_TEST_SUITE_P(Files, PictureThatCannotBeRead, ::testing::ValuesIn(BrokenPictures),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

struct WholePicture {
    const char* what;
    std::string file;
};
void PrintTo(const WholePicture& c, std::ostream* os) { *os << c.what; }

class PictureThatIsWhole : public ::testing::TestWithParam<WholePicture> {};

TEST_P(PictureThatIsWhole, LoadsAndReachesTheScreen) {
    ShowFolder folder;
    folder.Write("004.bmp", GetParam().file);
    Outputs outputs;
    const Ran ran = RunDemo({"--headless", "--dir", folder.str(), "--key-at-frame", "0", "--frames", (outputs.folder / "frames").string()});
    ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "");
    const std::vector<uint8_t> expected = TestPictureOnScreen();
    int shown = 0;
    for (const auto& entry : fs::directory_iterator(outputs.folder / "frames")) shown += ReadPngRgb(entry.path()) == expected;
    EXPECT_GT(shown, 0) << "no displayed frame shows the picture";
}

INSTANTIATE_TEST_SUITE_P(Files, PictureThatIsWhole,
                         ::testing::Values(WholePicture{"Exactly65078Bytes", TestPicture()},
                                           WholePicture{"MuchLonger", TestPicture() + std::string(1 << 20, '\x77')},
                                           WholePicture{"HeaderFieldsThatLie", WithLyingHeader(TestPicture())}),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

}  // namespace
