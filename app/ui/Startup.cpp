#include "app/ui/Startup.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cstdio>
#include <functional>

#include "app/core/GlobalObject.h"
#include "app/joblist/JobList.h"
#include "app/qtsupport/QtDispatcher.h"
#include "app/ui/AboutDialog.h"
#include "app/ui/Application.h"
#include "app/ui/CoverWindow.h"
#include "app/ui/DirectoryDialog.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PreferenceDialog.h"
#include "editing/ui/CropDialog.h"
#include "editing/ui/TrimDialog.h"
#include "editing/ui/WaterMarkDialog.h"
#include "editing/ui/WatermarkView.h"
#include "presets/ui/FormatListBox.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Style.h"
#include "widgets/TrackBar2.h"

namespace qv::ui {
namespace {

constexpr QLatin1String kFileInfoPrefix("fileinfo=");

// Runs act once the files of the arguments are in the list: at once when
// they are, else after the adding that is under way ends.
void WhenFilesListed(TfrmMain& main, std::function<void()> act) {
  if (main.jobList->IsAdding() || main.jobList->RowCount() == 0)
    QObject::connect(
        main.jobList, &TJobList::addingFinished, &main, [&main, act] { QTimer::singleShot(0, &main, act); },
        Qt::SingleShotConnection);
  else
    act();
}

// The watermark editor for the list's first file with a text and a
// picture layer over its first picture.
void OpenWatermarkSample(TfrmMain& main) {
  if (main.jobList->RowCount() == 0) return;
  main.jobList->SelectRow(0);
  auto* sample = new QTimer(&main);
  QObject::connect(sample, &QTimer::timeout, &main, [&main, sample] {
    TfrmWaterMark* dialog = main.WaterMarkDialog();
    if (!dialog || !dialog->FileOpened() || dialog->FramesShown() == 0) return;
    sample->deleteLater();
    QImage logo(96, 96, QImage::Format_RGB888);
    logo.fill(Qt::white);
    {
      QPainter p(&logo);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(0.96, 0.96);
      PaintIcon(p, TIcon::App);
    }
    const QString file = QDir::temp().filePath(QStringLiteral("quorvex-watermark-sample.bmp"));
    if (logo.save(file, "BMP") && dialog->AddPicture(file)) {
      const QSize frame = dialog->View()->FrameSize();
      dialog->trcTextHoriz->SetPositionL(frame.width() - 110);
      dialog->trcTextVert->SetPositionL(12);
    }
    dialog->btnAddTextClick();
    if (const int font = dialog->suiFontCmb->findText(QStringLiteral("DejaVu Sans")); font >= 0) {
      dialog->suiFontCmb->setCurrentIndex(font);
      dialog->suiFontCmbChange();
    }
    // Typed into the row's in-place edit.
    if (auto* edit = qobject_cast<QLineEdit*>(dialog->lsbox->indexWidget(dialog->lsbox->currentIndex())))
      edit->setText(QStringLiteral("Summer 2026"));
    dialog->trcTextHoriz->SetPositionL(16);
    dialog->trcTextVert->SetPositionL(dialog->View()->FrameSize().height() - 60);
  });
  sample->start(50);
  main.mnuEditWaterMarkClick();
}

void OpenStartWindow(TfrmMain& main, const QString& name) {
  if (name == QLatin1String("formats")) {
    main.fmtOutput->ArrowClick();
  } else if (name == QLatin1String("preferences")) {
    main.btnPreferenceClick();
  } else if (name == QLatin1String("folders")) {
    main.btnBrowseClick();
  } else if (name == QLatin1String("about")) {
    main.mnuHelpAboutClick();
  } else if (name == QLatin1String("settings")) {
    main.ShowSettings();
  } else if (name == QLatin1String("progress")) {
    // Converts the files of the arguments once they are in the list.
    WhenFilesListed(main, [&main] { main.StartBatch(); });
  } else if (name == QLatin1String("playing")) {
    // Plays the first file of the arguments once it is in the list, and
    // pauses once its position label reads two seconds.
    auto play = [&main] {
      main.jobList->SelectRow(0);
      main.btnPlayClick();
      auto* watch = new QTimer(&main);
      QObject::connect(watch, &QTimer::timeout, &main, [&main, watch] {
        if (main.lblPosition->text() != QLatin1String("0:00:02")) return;
        main.btnPauseClick();
        watch->deleteLater();
      });
      watch->start(20);
    };
    WhenFilesListed(main, play);
  } else if (name == QLatin1String("crop")) {
    // The crop dialog for the first file once it is in the list, with a
    // sample crop and brightness as soon as a picture shows.
    auto open = [&main] {
      if (main.jobList->RowCount() == 0) return;
      main.jobList->SelectRow(0);
      auto* sample = new QTimer(&main);
      QObject::connect(sample, &QTimer::timeout, &main, [&main, sample] {
        TfrmCrop* dialog = main.CropDialog();
        if (!dialog || !dialog->CroppingReady()) return;
        const TPictureArea area = dialog->PictureArea();
        dialog->spedUp->setValue(area.height / 8);
        dialog->spedDown->setValue(area.height / 8);
        dialog->spedLeft->setValue(area.width / 8);
        dialog->spedRight->setValue(area.width / 8);
        dialog->trcBrightness->setValue(340);
        sample->deleteLater();
      });
      sample->start(50);
      main.mnuEditCropClick();
    };
    WhenFilesListed(main, open);
  } else if (name == QLatin1String("trim")) {
    // The trim dialog for the first file once it is in the list, with a
    // range from a fifth to seven tenths of the bar chosen as by two
    // presses, the preview sent to the start of it and paused there.
    auto open = [&main] {
      if (main.jobList->RowCount() == 0) return;
      main.jobList->SelectRow(0);
      auto* sample = new QTimer(&main);
      QObject::connect(sample, &QTimer::timeout, &main, [&main, sample] {
        TfrmTrim& dialog = main.TrimDialog();
        if (!dialog.isVisible() || !dialog.Range().Loaded() || !dialog.Range().HasDuration()) return;
        sample->deleteLater();
        const int width = dialog.trcPosition->width();
        for (int x : {width * 7 / 10, width / 5}) dialog.trcPositionMouseDown(Qt::LeftButton, QPoint(x, 0));
        dialog.LeftButtonReleased();
        QTimer::singleShot(800, &dialog, [&dialog] {
          if (dialog.imgbtnpause->isEnabled()) dialog.imgbtnpauseClick();
        });
      });
      sample->start(50);
      main.mnuEditTrimClick();
    };
    WhenFilesListed(main, open);
  } else if (name == QLatin1String("watermark")) {
    auto open = [&main] { OpenWatermarkSample(main); };
    WhenFilesListed(main, open);
  } else if (name.startsWith(kFileInfoPrefix)) {
    main.ShowFileInformation(name.mid(kFileInfoPrefix.size()).toStdString());
  }
}

}  // namespace

bool IsKnownStartWindow(const QString& name) {
  return name == QLatin1String("formats") || name == QLatin1String("preferences") ||
         name == QLatin1String("folders") || name == QLatin1String("about") ||
         name == QLatin1String("settings") || name == QLatin1String("progress") ||
         name == QLatin1String("crop") || name == QLatin1String("playing") || name == QLatin1String("trim") ||
         name == QLatin1String("watermark") ||
         (name.startsWith(kFileInfoPrefix) && name.size() > kFileInfoPrefix.size());
}

QStringList FilesFromArguments(const QStringList& arguments) {
  QStringList files;
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (!optionsEnded) {
      if (arg == QLatin1String("--")) {
        optionsEnded = true;
        continue;
      }
      if (arg == QLatin1String("--show")) {
        ++i;
        continue;
      }
      if (arg.startsWith(QLatin1Char('-'))) continue;
    }
    if (arg.isEmpty()) continue;
    const QString path = arg.startsWith(QLatin1String("file:")) ? QUrl(arg).toLocalFile() : arg;
    if (!path.isEmpty()) files << QFileInfo(path).absoluteFilePath();
  }
  return files;
}

int RunWindows(int& argc, char** argv, const TWindowOptions& options) {
  TApplication app(argc, argv);
  // Ties the windows to the installed desktop entry (its icon and name in
  // the desktop's task list).
  QGuiApplication::setDesktopFileName(QStringLiteral("quorvex"));
  ApplyApplicationLook(app);
  qv::TQtDispatcher dispatcher;
  qv::SetMainThreadDispatcher(&dispatcher);

  SetApplicationTitle(QString::fromLatin1(qv::kApplicationTitle));
  int rc = 0;
  {
    TfrmMain main;
    TfrmCover cover(&main, QString::fromStdString(main.Global().ProductName()),
                    QString::fromStdString(TGlobalObject::ExeVersionText()));
    cover.show();
    cover.repaint();
    QCoreApplication::processEvents();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      main.move(screen->availableGeometry().center() - main.rect().center());
    main.show();
    // The splash stays in front until its timer closes it.
    cover.raise();
    if (const QStringList files = FilesFromArguments(QCoreApplication::arguments()); !files.isEmpty())
      QTimer::singleShot(0, &main, [&main, files] { main.jobList->AddPaths(files, true); });
    if (!options.showOnStart.isEmpty())
      QTimer::singleShot(300, &main, [&main, name = options.showOnStart] { OpenStartWindow(main, name); });
    rc = app.exec();
  }
  qv::SetMainThreadDispatcher(nullptr);
  return rc;
}

}  // namespace qv::ui
