// Graphics memory end to end: the engine drives the fake register through the frame protocol
// on an in-process line, so what ends up in the register's graphics lines is checked, for
// wide line data, barcodes drawn as graphics and pictures loaded from bitmap files.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Code128.h"
#include "engine/FiscalPrinter.h"
#include "engine/MonoBitmap.h"
#include "fakes/FakePorts.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterGraphics.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/TempFolder.h"
#include "fakes/TestBitmaps.h"
#include "link/DriverError.h"
#include "link/PrinterDriver.h"
#include "link/PrinterProtocol.h"
#include "unit/engine/FakeLineDriver.h"

namespace tamok_test {
namespace {

using fakereg::FakeRegister;
using fakereg::FakeRegisterLink;
using fakereg::Graphics;

using GraphicsRegisterDriver = FakeLineDriver;

// ---- Bitmap files ---------------------------------------------------------------------------

using testbmp::ExpectedLine;
using testbmp::MakeBmp;
using testbmp::Pattern;
using testbmp::Pixel;
using testbmp::Put32;

// The engine owns the view the factory returns, so the view reports through pointers into the
// test's own variables, which must outlive the load. It plays a user who presses cancel once,
// after a chosen number of steps.
class ScriptedProgress : public TProgressView {
 public:
  ScriptedProgress(int cancelAt, int* steps, int* clears, std::string* text, int32_t* maximum)
      : cancelAt_(cancelAt), steps_(steps), clears_(clears), text_(text), maximum_(maximum) {}
  void Show(const std::string& text, int32_t maximum) override {
    *text_ = text;
    *maximum_ = maximum;
  }
  void Step() override { ++*steps_; }
  // The step count stays at cancelAt_ until the next row, so without cleared_ a user who declined
  // to stop could be seen as cancelling again at the same step.
  bool Cancelled() override { return !cleared_ && *steps_ == cancelAt_; }
  void ClearCancel() override {
    cleared_ = true;
    ++*clears_;
  }

 private:
  int cancelAt_;
  int* steps_;
  int* clears_;
  std::string* text_;
  int32_t* maximum_;
  bool cleared_ = false;
};

// The register's state is kept in reg, outside the engine, so the tests read the resulting
// graphics lines through Graphics(reg) and the raw commands through reg.Requests().
class GraphicsOnFakeRegister : public ::testing::Test {
 protected:
  GraphicsOnFakeRegister() : line(reg) {
    // The factory may run again for a new connection; the new driver works on the same line, so
    // the register keeps its memory.
    engine.SetDriverFactory([this](TFiscalPrinter&, int32_t) {
      return std::make_unique<GraphicsRegisterDriver>(line);
    });
  }

  // One file name serves all pictures of a test, so write a picture just before the load that is
  // to read it.
  std::string WriteBmp(const std::string& bytes) {
    const auto path = folder / "picture.bmp";
    TempFolder::Write(path, bytes);
    return path.string();
  }

  // Loads the picture, expecting every row in lines 1..height.
  void ExpectPictureLoaded(const std::string& bmp, int width, int height, size_t indent,
                           const Pixel& black) {
    engine.FileName = WriteBmp(bmp);
    // Wipes the lines and the load record of the previous picture, which would otherwise count
    // towards this one.
    Graphics(reg) = fakereg::GraphicsState();
    ASSERT_EQ(engine.LoadImage(), 0) << engine.ResultCodeDescription;
    // A successful load leaves the filled range in these two properties, ready for a draw command
    // to use.
    EXPECT_EQ(engine.FirstLineNumber, 1);
    EXPECT_EQ(engine.LastLineNumber, height);
    const auto& g = Graphics(reg);
    // The loop below indexes Loads up to height - 1, so a wrong count has to end the helper here.
    ASSERT_EQ(g.Loads.size(), size_t(height));
    for (int y = 0; y < height; ++y) {
      EXPECT_EQ(g.Loads[size_t(y)], y + 1);
      EXPECT_EQ(g.Lines.at(y + 1), ExpectedLine(width, y, indent, black)) << "row " << y;
    }
  }

  // Order matters: line is constructed from reg, and the engine's drivers use line. Members are
  // destroyed in reverse, so the engine goes before the line and the line before the register.
  FakeRegister reg;
  FakeRegisterLink line;
  TFiscalPrinter engine;
  TempFolder folder;
};

TEST_F(GraphicsOnFakeRegister, WideLoadLineDataFillsConsecutiveLinesAndRestoresTheInputs) {
  std::string data;
  // The bytes 1..85 are all different and none is zero, so a shifted chunk or a misplaced padding
  // byte shows up.
  for (int i = 0; i < 85; ++i) data += char(i + 1);
  engine.LineData = data;
  engine.LineNumber = 5;
  EXPECT_EQ(engine.WideLoadLineData(), 0);
  const auto& g = Graphics(reg);
  EXPECT_EQ(g.Loads, (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(g.Lines.at(5), data.substr(0, 40));
  EXPECT_EQ(g.Lines.at(6), data.substr(40, 40));
  // 85 bytes split into 40 + 40 + 5, and the last line is filled up with 35 zeros.
  EXPECT_EQ(g.Lines.at(7), data.substr(80) + std::string(35, '\0'));
  EXPECT_EQ(engine.LineNumber, 5);
  EXPECT_EQ(engine.LineData, data);
}

TEST_F(GraphicsOnFakeRegister, WideLoadLineDataStopsAtTheFirstFailingLine) {
  engine.LineData = std::string(120, '\x11');
  engine.LineNumber = 1199;  // the fake holds lines 0..1199
  EXPECT_EQ(engine.WideLoadLineData(), 0x33);
  EXPECT_EQ(Graphics(reg).Loads, std::vector<int>{1199});
  EXPECT_EQ(engine.LineNumber, 1199);

  // Empty data still loads one line, all zeros, rather than none.
  engine.LineData.clear();
  engine.LineNumber = 2;
  EXPECT_EQ(engine.WideLoadLineData(), 0);
  EXPECT_EQ(Graphics(reg).Lines.at(2), std::string(40, '\0'));
}

TEST_F(GraphicsOnFakeRegister, PrintBarcodeGraphLoadsAndDrawsTheSameLines) {
  engine.BarCode = "TAMOK-128";
  engine.SetBarcodeType(1);
  engine.SetBarWidth(2);
  engine.LineNumber = 30;
  EXPECT_EQ(engine.PrintBarcodeGraph(), 0);
  // An independent rendering to compare with. It sets neither bar width nor alignment and so
  // relies on the renderer's defaults; the width of 2 set on the engine above is that default. 320
  // dots are the 40 bytes of a line.
  TBarcodeRender expected;
  expected.Text = "TAMOK-128";
  expected.BarcodeType = 1;
  expected.PrintWidth = 320;
  expected.Render();
  const auto& g = Graphics(reg);
  ASSERT_EQ(g.Loads.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    // The same rendered row is loaded into all 30 lines, which gives the bars their height; a
    // single draw of 1..30 then prints them.
    EXPECT_EQ(g.Loads[size_t(i)], i + 1);
    EXPECT_EQ(g.Lines.at(i + 1), expected.Data);
  }
  EXPECT_EQ(g.Draws, (std::vector<std::pair<int, int>>{{1, 30}}));
  EXPECT_EQ(engine.FirstLineNumber, 1);
  EXPECT_EQ(engine.LastLineNumber, 30);
}

TEST_F(GraphicsOnFakeRegister, PrintBarcodeGraphEndsWithAFailingLoad) {
  // 0xC0 is the one-byte line load. Its error becomes the result, and no draw follows that would
  // print stale lines.
  reg.ForceError(0xC0, 0x4F);
  engine.BarCode = "1";
  engine.LineNumber = 3;
  EXPECT_EQ(engine.PrintBarcodeGraph(), 0x4F);
  EXPECT_TRUE(Graphics(reg).Draws.empty());
}

// The fourth argument of ExpectPictureLoaded is the left margin in whole bytes: (320 - width) div
// 16 when centring, so 200 dots give 7 and 64 dots give 16. Pictures wider than 320 dots get 0.
TEST_F(GraphicsOnFakeRegister, PicturesLoadRowByRowWithTheirDarkPixelsBlack) {
  engine.CenterImage = true;
  // 200 dots centred: 7 zero bytes, 25 picture bytes, 8 zero bytes.
  ExpectPictureLoaded(MakeBmp(200, 100, 1, Pattern), 200, 100, 7, Pattern);
  EXPECT_EQ(Graphics(reg).Lines.at(1).substr(0, 7), std::string(7, '\0'));
  // Wider than the line: its first 320 dots.
  ExpectPictureLoaded(MakeBmp(330, 4, 1, Pattern), 330, 4, 0, Pattern);
  // Seven dots: the partial byte is sent, (320 - 7) div 16 = 19 bytes in.
  ExpectPictureLoaded(MakeBmp(7, 3, 1, Pattern), 7, 3, 19, Pattern);
  // The palette order, the colour depth and the row order do not change the picture.
  ExpectPictureLoaded(MakeBmp(64, 5, 1, Pattern, false, true), 64, 5, 16, Pattern);
  ExpectPictureLoaded(MakeBmp(64, 5, 24, Pattern), 64, 5, 16, Pattern);
  ExpectPictureLoaded(MakeBmp(64, 5, 24, Pattern, true), 64, 5, 16, Pattern);
  // Without centring the same 64-dot picture starts at byte 0 of the line.
  engine.CenterImage = false;
  ExpectPictureLoaded(MakeBmp(64, 5, 1, Pattern, true), 64, 5, 0, Pattern);
  EXPECT_TRUE(Graphics(reg).Draws.empty());  // loading prints nothing
}

TEST_F(GraphicsOnFakeRegister, DamagedOrMissingPicturesGiveAClearErrorAndSendNothing) {
  const std::string good = MakeBmp(16, 4, 1, Pattern);
  std::vector<std::string> bad = {
      "",
      "BM",
      good.substr(0, 40),               // header cut short
      good.substr(0, good.size() - 1),  // pixels cut short
      "XY" + good.substr(2),
  };
  // The patched offsets are those of the BMP header: 10 is the start of the pixels, 18 the width,
  // 22 the height, 30 the compression and 46 the number of palette colours.
  std::string zeroWidth = good;
  Put32(zeroWidth, 18, 0);
  bad.push_back(zeroWidth);
  std::string hugeHeight = good;
  // The height is the largest 32-bit signed value, so a size computed from it in 32 bits would
  // overflow.
  Put32(hugeHeight, 22, 0x7FFFFFFF);
  bad.push_back(hugeHeight);
  std::string offBits = good;
  // An offset just below 2^32: adding the pixel size in 32 bits would wrap to a small number and
  // seem to lie within the file.
  Put32(offBits, 10, 0xFFFFFFF0u);
  bad.push_back(offBits);
  std::string rle = good;
  Put32(rle, 30, 1);
  bad.push_back(rle);
  std::string palette = good;
  Put32(palette, 46, 1);  // one colour, yet pixels use index 1
  bad.push_back(palette);
  for (size_t i = 0; i < bad.size(); ++i) {
    engine.FileName = WriteBmp(bad[i]);
    EXPECT_EQ(engine.LoadImage(), -8) << i;
    EXPECT_NE(engine.ResultCodeDescription.find("Ошибка загрузки картинки"), std::string::npos) << i;
  }
  engine.FileName = (folder / "missing.bmp").string();
  EXPECT_EQ(engine.LoadImage(), -8);
  // The picture is decoded in full before the first row is sent, so a bad file leaves the
  // register's lines as they were.
  EXPECT_TRUE(reg.Requests().empty());
}

// A picture comes from anywhere: a file too large to be a picture the register can hold, or
// a header that asks for too many pixels, is refused before anything is read into memory.
TEST_F(GraphicsOnFakeRegister, OversizedPicturesAreRefused) {
  std::string big = MakeBmp(16, 4, 1, Pattern);
  // The header and pixels stay valid and just the length is one byte over the limit, so the size
  // check alone can refuse this file.
  big.resize(kMaxMonoBitmapFileSize + 1, '\0');
  engine.FileName = WriteBmp(big);
  EXPECT_EQ(engine.LoadImage(), -8);
  EXPECT_NE(engine.ResultCodeDescription.find("слишком велик"), std::string::npos);
  std::string many = MakeBmp(16, 4, 1, Pattern);
  // The opposite case: a tiny file whose header claims 8192 * 8192 = 67108864 pixels. The file
  // size check lets it pass, so the pixel count needs a limit of its own.
  Put32(many, 18, 8192);
  Put32(many, 22, 8192);
  engine.FileName = WriteBmp(many);
  EXPECT_EQ(engine.LoadImage(), -8);
  EXPECT_NE(engine.ResultCodeDescription.find("рисунок слишком велик"), std::string::npos);
  // The decoder keeps the size limit too when handed the bytes directly, and reports it by
  // throwing instead of by a result code.
  EXPECT_THROW(DecodeMonoBitmap(big), EDriverError);
  EXPECT_TRUE(reg.Requests().empty());
}

TEST_F(GraphicsOnFakeRegister, AFailingRowEndsThePictureLoad) {
  reg.ForceError(0xC4, 0x33);
  engine.FileName = WriteBmp(MakeBmp(8, 3, 1, Pattern));
  EXPECT_EQ(engine.LoadImage(), 0x33);
  // Pictures go through 0xC4, the two-byte line load. One request for three rows shows that the
  // load ends at the first error.
  EXPECT_EQ(reg.Requests().size(), 1u);
}

struct ProgressCase {
  bool answerYes;
  int32_t result;
  size_t loaded;
  int clears;
};

TEST_F(GraphicsOnFakeRegister, CancellingThePictureLoadAsksFirst) {
  // The picture has 10 rows and the view cancels at step 4. Answering yes ends with -30 and 4 rows
  // loaded; answering no clears the cancel once and loads all 10.
  for (const ProgressCase c : {ProgressCase{true, -30, 4, 0}, ProgressCase{false, 0, 10, 1}}) {
    int steps = 0, clears = 0;
    int32_t maximum = 0;
    std::string text;
    std::vector<std::string> questions;
    engine.ShowProgress = true;
    engine.FProgressFactory = [&] {
      return std::make_unique<ScriptedProgress>(4, &steps, &clears, &text, &maximum);
    };
    engine.FYesNoPrompt = [&](const std::string& q, const std::string& caption) {
      questions.push_back(q + "|" + caption);
      return c.answerYes;
    };
    engine.FileName = WriteBmp(MakeBmp(16, 10, 1, Pattern));
    Graphics(reg) = fakereg::GraphicsState();
    EXPECT_EQ(engine.LoadImage(), c.result);
    if (c.result == -30) {
      EXPECT_EQ(engine.ResultCodeDescription, "Прервано пользователем");
    }
    EXPECT_EQ(Graphics(reg).Loads.size(), c.loaded);
    // One question in both cases: after a no, the user is not asked again for the remaining rows.
    EXPECT_EQ(questions, std::vector<std::string>{"Прервать выполнение ?|Тамок"});
    EXPECT_EQ(text, "Загрузка картинки");
    EXPECT_EQ(maximum, 10);
    EXPECT_EQ(clears, c.clears);
  }
}

TEST_F(GraphicsOnFakeRegister, WithoutShowProgressNoWindowIsMade) {
  bool made = false;
  engine.ShowProgress = false;
  // Returns no view at all, which is harmless here because the factory must not be called while
  // ShowProgress is off.
  engine.FProgressFactory = [&]() -> std::unique_ptr<TProgressView> {
    made = true;
    return nullptr;
  };
  engine.FileName = WriteBmp(MakeBmp(8, 2, 1, Pattern));
  EXPECT_EQ(engine.LoadImage(), 0);
  EXPECT_FALSE(made);
}

}  // namespace
}  // namespace tamok_test
