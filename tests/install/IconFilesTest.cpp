// The icon files made at build time show the picture the windows draw as
// the application icon.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>

#include "widgets/Icons.h"

namespace {

const QString kIconFolder = QStringLiteral(QV_ICON_FOLDER "/");

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "icon_files_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

QImage Normalized(const QImage& image) {
  return image.convertToFormat(QImage::Format_ARGB32);
}

// The share of pixels where some channel (alpha included) differs by more
// than tolerance.
double ShareDiffering(const QImage& a, const QImage& b, int tolerance) {
  const QImage x = Normalized(a), y = Normalized(b);
  if (x.size() != y.size()) return 1.0;
  int differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int d =
          std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                    std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
      if (d > tolerance) ++differing;
    }
  }
  return double(differing) / (x.width() * x.height());
}

QImage WindowsIcon(int size) {
  return qv::ui::DrawIcon(qv::ui::TIcon::App, size).toImage();
}

TEST(IconFiles, PngFilesAreTheWindowsIcon) {
  EnsureApplication();
  for (int size : {48, 128, 256}) {
    const QImage png(kIconFolder + QStringLiteral("quorvex-%1.png").arg(size));
    ASSERT_FALSE(png.isNull()) << size;
    EXPECT_EQ(png.size(), QSize(size, size));
    EXPECT_TRUE(png.hasAlphaChannel()) << size;
    EXPECT_EQ(ShareDiffering(png, WindowsIcon(size), 1), 0.0) << size;
    // Another of the windows' icons is told apart.
    EXPECT_GT(ShareDiffering(png, qv::ui::DrawIcon(qv::ui::TIcon::Add, size).toImage(), 1), 0.3) << size;
  }
}

TEST(IconFiles, SvgDrawsTheSamePicture) {
  EnsureApplication();
  QSvgRenderer svg(kIconFolder + QStringLiteral("quorvex.svg"));
  ASSERT_TRUE(svg.isValid());
  EXPECT_EQ(svg.viewBox(), QRect(0, 0, 100, 100));
  for (int size : {48, 256}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    svg.render(&p);
    p.end();
    // Edges are anti-aliased a little differently; the picture is the same.
    EXPECT_LT(ShareDiffering(image, WindowsIcon(size), 24), 0.02) << size;
  }
}

}  // namespace
