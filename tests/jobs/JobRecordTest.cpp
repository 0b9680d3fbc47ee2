// The job record: defaults of a new row and when conversion needs the
// drawing hook.
#include <gtest/gtest.h>

#include "app/jobs/JobRecord.h"

namespace {

// Checks a fresh record from NewJobRecord: trim start and length of 0, no crop, no watermark
// items, and brightness and saturation of 255, which count as unedited because NeedsCustomHook
// stays false.
TEST(JobRecord, NewRecordHasNeutralEdits) {
  const TlvFilesRecord r = NewJobRecord(2, "/v/a.mov", "/out/a_(new).mp4", 125'900'000, "pan");
  EXPECT_EQ(r.Slot, 2);
  // The duration argument is in microseconds: 125'900'000 gives 125 whole seconds, so the fraction
  // is cut off rather than rounded up to 126.
  EXPECT_EQ(r.DurationSeconds, 125);
  EXPECT_EQ(r.ZoomMode, "pan");
  EXPECT_EQ(r.TrimStart, 0);
  EXPECT_EQ(r.TrimLength, 0);
  EXPECT_FALSE(r.HasCrop());
  EXPECT_TRUE(r.WaterMarks.empty());
  EXPECT_EQ(r.Brightness, 255);
  EXPECT_EQ(r.Saturation, 255);
  EXPECT_FALSE(r.NeedsCustomHook());
  // A duration of -1 marks an unknown length and becomes 0 seconds, not a negative count.
  EXPECT_EQ(NewJobRecord(0, "x", "y", -1, "lbox").DurationSeconds, 0);  // unknown duration
}

// Each case starts from a default record, applies one edit and compares NeedsCustomHook. A crop
// alone needs no hook. A watermark list needs one only if at least one of its items has content,
// whatever its position in the list.
TEST(JobRecord, CustomHookOnlyForRealEdits) {
  struct Case {
    const char* name;
    void (*edit)(TlvFilesRecord&);
    bool hook;
  };
  const Case cases[] = {
      {"neutral", [](TlvFilesRecord&) {}, false},
      {"brightness", [](TlvFilesRecord& r) { r.Brightness = 300; }, true},
      {"contrast", [](TlvFilesRecord& r) { r.Contrast = -1; }, true},
      {"saturation", [](TlvFilesRecord& r) { r.Saturation = 0; }, true},
      {"exposure", [](TlvFilesRecord& r) { r.Exposure = 10; }, true},
      {"crop alone", [](TlvFilesRecord& r) { r.CropTop = 8; }, false},
      {"text item",
       [](TlvFilesRecord& r) { r.WaterMarks.push_back(std::make_unique<TWmRec>(TWmRec::NewText(9))); }, true},
      {"picture item",
       [](TlvFilesRecord& r) {
         r.WaterMarks.push_back(std::make_unique<TWmRec>(TWmRec::NewImage("/l.bmp", 9, 80)));
       },
       true},
      {"empty first item, full second",
       [](TlvFilesRecord& r) {
         r.WaterMarks.push_back(std::make_unique<TWmRec>());
         r.WaterMarks.push_back(std::make_unique<TWmRec>(TWmRec::NewText(9)));
       },
       true},
      {"only empty items",
       [](TlvFilesRecord& r) {
         r.WaterMarks.push_back(std::make_unique<TWmRec>());
         // An image item with an empty path has no content, as the last test in this file also
         // checks, so this list holds no real edit.
         r.WaterMarks.push_back(std::make_unique<TWmRec>(TWmRec::NewImage("", 9, 80)));
       },
       false},
  };
  for (const Case& c : cases) {
    TlvFilesRecord r;
    c.edit(r);
    EXPECT_EQ(r.NeedsCustomHook(), c.hook) << c.name;
  }
}

TEST(WaterMarkItem, ShowsWithinItsWholeSeconds) {
  // With start and end both at second 7, the item shows from 7'000'000 µs up to but not including
  // 8'000'000 µs, so the end second counts in full.
  TWmRec item = TWmRec::NewText(30);
  item.StartSecond = item.EndSecond = 7;
  EXPECT_FALSE(item.ShowsAt(6'999'999));
  EXPECT_TRUE(item.ShowsAt(7'000'000));
  EXPECT_TRUE(item.ShowsAt(7'999'999));
  EXPECT_FALSE(item.ShowsAt(8'000'000));
  // NewText fills in placeholder text, font size 26 and text opacity 125.
  EXPECT_EQ(item.Text, "Add Text");
  EXPECT_EQ(item.Font.Size, 26);
  EXPECT_EQ(item.TextOpacity, 125);
  TWmRec emptyText;
  EXPECT_FALSE(emptyText.HasContent());
  EXPECT_FALSE(TWmRec::NewImage("", 5, 255).HasContent());
}

}  // namespace
