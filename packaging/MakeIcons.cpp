// qv_make_icons DIR SIZE...: writes the application icon, painted by the
// same code as the windows' icon, as DIR/quorvex.svg and DIR/quorvex-SIZE.png.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>
#include <cstdlib>

#include "widgets/Icons.h"

namespace {

bool WriteSvg(const QString& file) {
  QSvgGenerator svg;
  svg.setFileName(file);
  svg.setSize(QSize(100, 100));
  svg.setViewBox(QRect(0, 0, 100, 100));
  svg.setTitle(QStringLiteral("Quorvex Video Converter"));
  QPainter p;
  if (!p.begin(&svg)) return false;
  p.setRenderHint(QPainter::Antialiasing);
  qv::ui::PaintIcon(p, qv::ui::TIcon::App);
  return p.end();
}

bool WritePng(const QString& file, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 100.0, size / 100.0);
  qv::ui::PaintIcon(p, qv::ui::TIcon::App);
  p.end();
  return image.save(file, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR SIZE...\n", argv[0]);
    return 2;
  }
  // Painting needs no display; the offscreen platform keeps a build machine
  // without one working.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  if (!WriteSvg(dir + QStringLiteral("quorvex.svg"))) {
    std::fprintf(stderr, "%s: cannot write %squorvex.svg\n", argv[0], argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QString file = dir + QStringLiteral("quorvex-%1.png").arg(size);
    if (size < 16 || size > 1024 || !WritePng(file, size)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
      return 1;
    }
  }
  return 0;
}
